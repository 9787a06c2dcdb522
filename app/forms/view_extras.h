#pragma once
// The frame pictures the application gives a thumbnail view. The view paints its own copy of
// each; the application keeps the bitmaps it made (tinted from a preset) so that the forms can
// show and reuse them. Everything else the forms set lives on the view itself.
#include "model/bitmap.h"
#include "mview/qt/qt_mview.h"

#include <QObject>
#include <memory>

class TLXViewExtras : public QObject {
  Q_OBJECT
public:
  explicit TLXViewExtras(QObject* parent) : QObject(parent) {}
  std::unique_ptr<TLXBitmap> Frame, FrameSelected;
};

// The extras of a view widget (created on first use, freed with the widget).
TLXViewExtras& LXExtras(TLXQtMView& view);

// Sets both frame pictures of the view (null clears them); the bitmaps stay the application's.
void LXSetThumbnailFrames(TLXQtMView& w, std::unique_ptr<TLXBitmap> normal, std::unique_ptr<TLXBitmap> selected);
inline TLXBitmap* LXThumbnailFrame(TLXQtMView& w) { return LXExtras(w).Frame.get(); }
inline TLXBitmap* LXThumbnailFrameSelected(TLXQtMView& w) { return LXExtras(w).FrameSelected.get(); }
