#pragma once
// Members of the thumbnail view that the option forms and the tour read and write but that the
// view core does not have yet (frame pictures, the two thumbnail filters, the mouse-interaction
// set). Each accessor uses the view's own member as soon as it exists; until then the value is
// kept beside the view, in an object owned by its widget, so forms can still take values back
// and forth. What is kept beside the view is not painted.
#include "model/bitmap.h"
#include "mview/qt/qt_mview.h"
#include "platform/proc/resample_filter.h"

#include <QObject>
#include <memory>

// The mouse-interaction set as bits (scroll, select), until the view has its own set type.
using TLXMMouseInteractSet = uint32_t;
constexpr TLXMMouseInteractSet kLXMouseScroll = 1, kLXMouseSelect = 2;

class TLXViewExtras : public QObject {
  Q_OBJECT
public:
  explicit TLXViewExtras(QObject* parent) : QObject(parent) {}
  TResampleFilter DisplayFilter = rfFastLinear;
  TResampleFilter ResampleFilter = rfNone;
  TLXRect FrameRect{};
  std::unique_ptr<TLXBitmap> Frame, FrameSelected;  // owned by the application, as the frames are
  TLXMMouseInteractSet MouseInteract = kLXMouseSelect;
  bool Dragging = false;
};

// The extras of a view widget (created on first use, freed with the widget).
TLXViewExtras& LXExtras(TLXQtMView& view);

template <class V>
TLXRect LXThumbnailFrameRect(V& core, TLXQtMView& w) {
  if constexpr (requires { core.ThumbnailFrameRect(); }) return core.ThumbnailFrameRect();
  else if constexpr (requires { TLXRect(core.ThumbnailFrameRect); }) return core.ThumbnailFrameRect;
  else return LXExtras(w).FrameRect;
}
template <class V>
void LXSetThumbnailFrameRect(V& core, TLXQtMView& w, const TLXRect& r) {
  if constexpr (requires { core.SetThumbnailFrameRect(r); }) core.SetThumbnailFrameRect(r);
  else if constexpr (requires { core.ThumbnailFrameRect = r; }) core.ThumbnailFrameRect = r;
  LXExtras(w).FrameRect = r;
}
template <class V>
TResampleFilter LXDisplayFilter(V& core, TLXQtMView& w) {
  if constexpr (requires { TResampleFilter(core.ThumbnailDisplayFilter()); }) return core.ThumbnailDisplayFilter();
  else if constexpr (requires { TResampleFilter(core.ThumbnailDisplayFilter); }) return core.ThumbnailDisplayFilter;
  else return LXExtras(w).DisplayFilter;
}
template <class V>
void LXSetDisplayFilter(V& core, TLXQtMView& w, TResampleFilter f) {
  if constexpr (requires { core.SetThumbnailDisplayFilter(f); }) core.SetThumbnailDisplayFilter(f);
  else if constexpr (requires { core.ThumbnailDisplayFilter = f; }) core.ThumbnailDisplayFilter = f;
  LXExtras(w).DisplayFilter = f;
}
template <class V>
TResampleFilter LXResampleFilter(V& core, TLXQtMView& w) {
  if constexpr (requires { TResampleFilter(core.ThumbnailResampleFilter()); }) return core.ThumbnailResampleFilter();
  else if constexpr (requires { TResampleFilter(core.ThumbnailResampleFilter); }) return core.ThumbnailResampleFilter;
  else return LXExtras(w).ResampleFilter;
}
template <class V>
void LXSetResampleFilter(V& core, TLXQtMView& w, TResampleFilter f) {
  if constexpr (requires { core.SetThumbnailResampleFilter(f); }) core.SetThumbnailResampleFilter(f);
  else if constexpr (requires { core.ThumbnailResampleFilter = f; }) core.ThumbnailResampleFilter = f;
  LXExtras(w).ResampleFilter = f;
}
// The frame pictures; the view only borrows them (null clears).
template <class V>
void LXSetThumbnailFrames(V& core, TLXQtMView& w, std::unique_ptr<TLXBitmap> normal,
                          std::unique_ptr<TLXBitmap> selected) {
  TLXViewExtras& x = LXExtras(w);
  if constexpr (requires { core.ThumbnailFrame = (TLXBitmap*)nullptr; core.ThumbnailFrameSelected = (TLXBitmap*)nullptr; }) {
    core.ThumbnailFrame = normal.get();
    core.ThumbnailFrameSelected = selected.get();
  } else if constexpr (requires { core.SetThumbnailFrame((TLXBitmap*)nullptr); core.SetThumbnailFrameSelected((TLXBitmap*)nullptr); }) {
    core.SetThumbnailFrame(normal.get());
    core.SetThumbnailFrameSelected(selected.get());
  }
  x.Frame = std::move(normal);
  x.FrameSelected = std::move(selected);
}
inline TLXBitmap* LXThumbnailFrame(TLXQtMView& w) { return LXExtras(w).Frame.get(); }
inline TLXBitmap* LXThumbnailFrameSelected(TLXQtMView& w) { return LXExtras(w).FrameSelected.get(); }

template <class V>
void LXSetMouseInteract(V& core, TLXQtMView& w, TLXMMouseInteractSet s) {
  if constexpr (requires { core.SetMouseInteract(s); }) core.SetMouseInteract(s);
  else if constexpr (requires { core.MouseInteract = s; }) core.MouseInteract = s;
  LXExtras(w).MouseInteract = s;
}
