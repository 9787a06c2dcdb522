/*
 * Shows one bitmap in a scrolling viewport: Update turns the bitmap and its layers into a cached
 * QImage, and paintEvent draws that image scaled into the rectangle ImageRect works out. Zoom,
 * viewport size and scroll values together decide that rectangle, so a change of zoom or size goes
 * through UpdateScrollBars. Pixels changed in the bitmap stay unseen until Update runs. A mouse
 * press is offered to the layer and selection tools first and starts panning only when they
 * decline it.
 */
#include "pack/imageview.h"

#include "model/bitmap.h"
#include "model/mask.h"
#include "pack/qimage_convert.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinZoom = 1, kMaxZoom = 5000;
}

TLumivexView::TLumivexView(QWidget* parent) : QAbstractScrollArea(parent), fBitmap(std::make_unique<TLXBitmap>()) {
  setFrameShape(QFrame::StyledPanel);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

TLumivexView::~TLumivexView() = default;

bool TLumivexView::IsEmpty() const { return fImage.isNull(); }

// Composing comes first because FitZoom reads the size of the composed image. The scroll bars are
// set even after Fit, since SetZoom returns early when the zoom stays the same although the image
// size may have changed.
void TLumivexView::Update() {
  ComposeLayers();
  if (fAutoShrink) Fit();
  UpdateScrollBars();
  viewport()->update();
}

void TLumivexView::Blank() {
  fBitmap->FreeImage(true);
  fImage = QImage();
  fLayers.clear();
  fLayersCurrent = 0;
  fSelMask.reset();
  fSelPath = QPainterPath();
  UpdateScrollBars();
  viewport()->update();
}

void TLumivexView::SetZoom(double percent) {
  if (!std::isfinite(percent)) return;
  percent = std::clamp(percent, kMinZoom, kMaxZoom);
  if (percent == fZoom) return;
  fZoom = percent;
  UpdateScrollBars();
  viewport()->update();
  emit ViewChange();
}

// The tighter of the two ratios wins: an 800 x 400 image in a 400 x 300 view gives 50 and 75, so
// 50.
double TLumivexView::FitZoom() const {
  if (fImage.isNull()) return 100;
  const QSize vp = viewport()->size();
  double z = std::min(vp.width() * 100.0 / fImage.width(), vp.height() * 100.0 / fImage.height());
  if (fAutoShrink) z = std::min(z, 100.0);
  return std::max(z, kMinZoom);
}

void TLumivexView::Fit() { SetZoom(FitZoom()); }

void TLumivexView::SetAutoShrink(bool on) {
  fAutoShrink = on;
  if (on) Fit();
}

void TLumivexView::SetBackground(const QColor& c) {
  fBackground = c;
  viewport()->update();
}

void TLumivexView::SetEnableAlphaChannel(bool on) {
  if (on == fEnableAlpha) return;
  fEnableAlpha = on;
  if (!fImage.isNull()) Update();
}

// A view 300 wide showing 1000 pixels at 50 percent gets a width of 500 and an x between 0 and
// -200. The lower limit of 1 keeps a tiny image from rounding away to nothing.
QRect TLumivexView::ImageRect() const {
  if (fImage.isNull()) return {};
  const int w = std::max(1, int(std::lround(fImage.width() * fZoom / 100))),
            h = std::max(1, int(std::lround(fImage.height() * fZoom / 100)));
  const QSize vp = viewport()->size();
  // Centred when smaller than the view, else placed by the scroll bars.
  const int x = w < vp.width() ? (vp.width() - w) / 2 : -horizontalScrollBar()->value();
  const int y = h < vp.height() ? (vp.height() - h) / 2 : -verticalScrollBar()->value();
  return {x, y, w, h};
}

void TLumivexView::UpdateScrollBars() {
  const QSize vp = viewport()->size();
  const QRect r = ImageRect();
  horizontalScrollBar()->setRange(0, std::max(0, r.width() - vp.width()));
  horizontalScrollBar()->setPageStep(vp.width());
  verticalScrollBar()->setRange(0, std::max(0, r.height() - vp.height()));
  verticalScrollBar()->setPageStep(vp.height());
}

void TLumivexView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), fBackground);
  if (fImage.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform, fZoom < 100);
  p.drawImage(ImageRect(), fImage);
  PaintSelection(p);
}

void TLumivexView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (fAutoShrink && !fImage.isNull()) Fit();
  UpdateScrollBars();
}

void TLumivexView::wheelEvent(QWheelEvent* e) {
  if (fMouseInteract == lxmiZoom && !fImage.isNull()) {
    // Only whole notches of 120 count: a delta of 240 gives two steps, a factor of 1.5625.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) SetZoom(fZoom * std::pow(1.25, steps));
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

void TLumivexView::mousePressEvent(QMouseEvent* e) {
  if (LayerPress(e) || SelectPress(e)) return;
  if (e->button() == Qt::LeftButton && fMouseInteract != lxmiNone) {
    fDragging = true;
    fDragStart = e->position().toPoint();
    // Moves are measured from these values, not from the previous move: a press at x 100 with
    // scroll 40, dragged to 70, scrolls to 70.
    fDragScroll = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  QAbstractScrollArea::mousePressEvent(e);
}

void TLumivexView::mouseMoveEvent(QMouseEvent* e) {
  if (SelectMove(e)) return;
  if (fDragging) {
    const QPoint d = e->position().toPoint() - fDragStart;
    horizontalScrollBar()->setValue(fDragScroll.x() - d.x());
    verticalScrollBar()->setValue(fDragScroll.y() - d.y());
    return;
  }
  QAbstractScrollArea::mouseMoveEvent(e);
}

void TLumivexView::mouseReleaseEvent(QMouseEvent* e) {
  if (SelectRelease(e)) return;
  if (fDragging && e->button() == Qt::LeftButton) {
    fDragging = false;
    viewport()->unsetCursor();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void TLumivexView::scrollContentsBy(int, int) {
  viewport()->update();
  emit ViewChange();
}
