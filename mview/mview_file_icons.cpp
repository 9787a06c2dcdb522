// File icons for entries that have no picture yet (or none that can be shown): the host's
// icon for the file, fitted into the image box, given the soft shadow when icons take one,
// and kept in the icon cache by extension (drawn as it is kept).
#include "mview/mview.h"
#include "mview/thumb_fit.h"
#include <algorithm>

int TLXCustomMView::IconRequestSize(int bw, int bh) const {
  const int box = std::max(1, std::min(bw, bh));
  switch (IconSize) {
    case lxicStandardSize: return std::min(box, 32);
    case lxicDoubleSize: return box >= 64 ? 64 : std::min(box, 32);
    default: return std::min(box, 256);  // the host's icons scale; HD and "all" take the box
  }
}

bool TLXCustomMView::DrawFileIcon(Canvas& canvas, int idx, const TLXRect& box) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filename.empty()) return false;
  const bool folder = e->SourceType == lxstFolderIcon;
  const TLXBitmap* cached = fIconCache.Lookup(e->Filename, folder, citFullDraw, SoftShadow.Enabled, SoftShadow.Radius);
  TLXBitmap made;
  if (!cached) {
    const int size = IconRequestSize(box.Width(), box.Height());
    if (!fHost.FileIcon(e->Filename, folder, size, made) || made.IsEmpty()) return false;
    if (OnImageOut) {
      OnImageOut(this, idx, made);
      if (made.IsEmpty()) return false;
    }
    // Fitted into the box less the shadow, never enlarged past what the host gave.
    const int sh = ShadowExtentFor(folder ? lxstFolderIcon : lxstFileIcon, box.Height());
    const int bw = std::max(1, box.Width() - sh), bh = std::max(1, box.Height() - sh);
    if (made.Width() > bw || made.Height() > bh) {
      const TLXFitResult fit = LXThumbnailFit(made.Width(), made.Height(), bw, bh, 0);
      TLXBitmap smaller;
      if (fit.SW > 0 && fit.SH > 0 && LXMakeReducedCopy(made, fit.SW, fit.SH, smaller)) made.Assign(smaller);
    }
    if (sh >= 1) {
      TLXBitmap shadowed;
      if (LXShadowedCopy(made, sh, ShadowLook(1.0), shadowed)) made.Assign(shadowed);
    }
    fIconCache.Save(e->Filename, folder, citFullDraw, made);
    cached = &made;
  }
  TLXLooksPicture pic;
  if (!pic.Set(cached)) return false;
  const int l = box.Left + (box.Width() - pic.Width) / 2, t = box.Top + (box.Height() - pic.Height) / 2;
  canvas.DrawImage(pic.Ref(), LXRect(l, t, l + pic.Width, t + pic.Height), true);
  return true;
}
