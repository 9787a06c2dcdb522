#include "app/forms/view_extras.h"

TLXViewExtras& LXExtras(TLXQtMView& view) {
  if (auto* x = view.findChild<TLXViewExtras*>(QString(), Qt::FindDirectChildrenOnly)) return *x;
  return *new TLXViewExtras(&view);
}

void LXSetThumbnailFrames(TLXQtMView& w, std::unique_ptr<TLXBitmap> normal, std::unique_ptr<TLXBitmap> selected) {
  TLumivexMView& v = w.MView();
  // The view copies the pictures; painting waits until both are in place.
  v.LockUpdate();
  v.SetThumbnailFrame(normal.get());
  v.SetThumbnailFrameSelected(selected.get());
  v.UnlockUpdate();
  TLXViewExtras& x = LXExtras(w);
  x.Frame = std::move(normal);
  x.FrameSelected = std::move(selected);
}
