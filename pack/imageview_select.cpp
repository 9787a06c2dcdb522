// TLumivexView's selection tools: rectangle, ellipse, polygon, lasso and magic wand.
#include "model/bitmap.h"
#include "model/mask.h"
#include "pack/imageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
bool selecting(TLXMouseInteractGeneral m) {
  return m & (miSelect | miSelectPolygon | miSelectCircle | miSelectMagicWand | miSelectLasso);
}
}  // namespace

// Replaces the whole interaction set, so any selection tool in it is switched off.
void TLumivexView::SetMouseInteract(TLXMouseInteract m) {
  fMouseInteract = m;
  fInteract = m == lxmiZoom ? unsigned(miZoom) : m == lxmiScroll ? unsigned(miScroll) : 0u;
}

// Zoom wins when both zoom and scroll are present, and a set of selection tools alone gives
// lxmiNone, which turns panning off. A half-drawn outline is dropped, while a finished mask stays.
void TLumivexView::SetMouseInteractGeneral(TLXMouseInteractGeneral m) {
  fInteract = m;
  fMouseInteract = (m & miZoom) ? lxmiZoom : (m & miScroll) ? lxmiScroll : lxmiNone;
  fSelecting = false;
  fSelPoints.clear();
}

void TLumivexView::SetCursorId(int id) {
  fCursorId = id;
  viewport()->setCursor(id == LX_CURSOR_CROSS ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Rounding down matters left of and above the image: at 200 percent, one view pixel outside is
// -0.5, which becomes -1, where truncation would give pixel 0. The result is not limited to the
// image, so callers check or clamp it.
QPoint TLumivexView::ViewToImage(const QPoint& v) const {
  const QRect r = ImageRect();
  if (r.isEmpty() || fImage.isNull()) return {};
  return {int(std::floor((v.x() - r.x()) * 100.0 / fZoom)), int(std::floor((v.y() - r.y()) * 100.0 / fZoom))};
}

QPointF TLumivexView::ImageToView(const QPointF& i) const {
  const QRect r = ImageRect();
  return {r.x() + i.x() * fZoom / 100.0, r.y() + i.y() * fZoom / 100.0};
}

bool TLumivexView::HasSelection() const { return fSelMask && !fSelMask->IsEmpty(); }

QRect TLumivexView::SelectionRect() const {
  if (!HasSelection()) return {};
  return QRect(QPoint(fSelMask->X1(), fSelMask->Y1()), QPoint(fSelMask->X2(), fSelMask->Y2()));
}

void TLumivexView::Deselect() {
  // Read before the mask goes, so that the signal is sent only when a selection really existed.
  const bool had = HasSelection();
  fSelMask.reset();
  fSelPath = QPainterPath();
  fSelecting = false;
  fSelPoints.clear();
  viewport()->update();
  if (had) emit SelectionChanged();
}

// The mask is rasterised from the outline at the image's size: a pixel is selected when its
// centre lies inside.
void TLumivexView::SetSelectionPath(const QPainterPath& path) {
  const int w = fBitmap->Width(), h = fBitmap->Height();
  // The old selection goes first, so an empty path, or one that covers no pixel centre, ends with
  // no selection. The signal is sent in either case.
  fSelMask.reset();
  fSelPath = QPainterPath();
  if (w > 0 && h > 0 && !path.isEmpty()) {
    QImage m(w, h, QImage::Format_Grayscale8);
    m.fill(0);
    {
      QPainter p(&m);
      // Without antialiasing a pixel is either filled or untouched, so testing for non-zero below
      // is enough.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.fillPath(path, Qt::white);
    }
    auto mask = std::make_unique<TLXMask>(w, h, 8, 0);
    for (int y = 0; y < h; ++y) {
      const uchar* row = m.constScanLine(y);
      for (int x = 0; x < w; ++x)
        if (row[x]) mask->SetPixel(x, y, 255);
    }
    if (!mask->IsEmpty()) {
      fSelMask = std::move(mask);
      fSelPath = path;
    }
  }
  viewport()->update();
  emit SelectionChanged();
}

// Corners may come in any order. The added 1 takes in the far pixels: 2 to 4 becomes a path from 2
// to 5, three pixels wide.
void TLumivexView::SelectRect(int x1, int y1, int x2, int y2) {
  QPainterPath p;
  p.addRect(QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2) + 1, std::max(y1, y2) + 1)));
  SetSelectionPath(p);
}

void TLumivexView::SelectEllipse(int x1, int y1, int x2, int y2) {
  QPainterPath p;
  p.addEllipse(QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2) + 1, std::max(y1, y2) + 1)));
  SetSelectionPath(p);
}

// Fewer than three points enclose no area and clear the selection. The path keeps Qt's odd-even
// fill, so where an outline crosses itself, areas enclosed twice are left out.
void TLumivexView::SelectPolygon(const QPolygonF& points) {
  if (points.size() < 3) { Deselect(); return; }
  QPainterPath p;
  p.addPolygon(points);
  p.closeSubpath();
  SetSelectionPath(p);
}

// Flood fill over the four direct neighbours, with its own stack instead of recursion. Colours are
// compared with the start pixel, not the neighbour, so a gradient cannot drift: from 100 with
// tolerance 15, 115 is taken and 116 refused.
void TLumivexView::SelectMagicWand(int x0, int y0, int tolerance) {
  const int w = fBitmap->Width(), h = fBitmap->Height();
  if (x0 < 0 || y0 < 0 || x0 >= w || y0 >= h) { Deselect(); return; }
  const TRGB seed = fBitmap->GetPixelRGB(x0, y0);
  std::vector<uint8_t> done(size_t(w) * h, 0);
  std::vector<std::pair<int, int>> stack{{x0, y0}};
  auto mask = std::make_unique<TLXMask>(w, h, 8, 0);
  QPainterPath path;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // Neighbours are pushed unchecked, so bounds and repeats are sorted out here. Refused pixels
    // are marked done as well, and no pixel's colour is tested twice.
    if (x < 0 || y < 0 || x >= w || y >= h || done[size_t(y) * w + x]) continue;
    done[size_t(y) * w + x] = 1;
    const TRGB c = fBitmap->GetPixelRGB(x, y);
    if (std::max({std::abs(c.r - seed.r), std::abs(c.g - seed.g), std::abs(c.b - seed.b)}) > tolerance) continue;
    mask->SetPixel(x, y, 255);
    stack.push_back({x + 1, y});
    stack.push_back({x - 1, y});
    stack.push_back({x, y + 1});
    stack.push_back({x, y - 1});
  }
  // The outline drawn is the union of the selected runs of each row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      if (!mask->GetPixel(x, y)) { ++x; continue; }
      int e = x;
      while (e < w && mask->GetPixel(e, y)) ++e;
      path.addRect(x, y, e - x, 1);
      x = e;
    }
  fSelMask = std::move(mask);
  // Merges the touching row rectangles, so that no lines are drawn between rows inside the
  // selection.
  fSelPath = path.simplified();
  viewport()->update();
  emit SelectionChanged();
}

// The wand finishes on the press itself; the other tools only begin here and are completed by a
// release or, for the polygon, a double click.
bool TLumivexView::SelectPress(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !selecting(fInteract) || fBitmap->IsEmpty()) return false;
  const QPoint ip = ViewToImage(e->position().toPoint());
  if (fInteract & miSelectMagicWand) {
    SelectMagicWand(ip.x(), ip.y(), MagicWandTolerance);
    return true;
  }
  if (fInteract & miSelectPolygon) {
    // Clicks add corners; a double click closes the polygon.
    fSelecting = true;
    // Half a pixel puts the corner at the centre of the clicked pixel.
    fSelPoints << QPointF(ip) + QPointF(0.5, 0.5);
    viewport()->update();
    return true;
  }
  fSelecting = true;
  fSelStart = fSelEnd = ip;
  fSelPoints.clear();
  if (fInteract & miSelectLasso) fSelPoints << QPointF(ip) + QPointF(0.5, 0.5);
  return true;
}

bool TLumivexView::SelectMove(QMouseEvent* e) {
  if (fMovingLayer) {
    const QPoint ip = ViewToImage(e->position().toPoint());
    if (TLXViewLayer* l = Layer(fLayersCurrent)) {
      // Worked out from the start of the drag: a layer at 10, grabbed at 30 with the mouse now at
      // 45, goes to 25.
      l->PosX = fLayerStartPos.x() + ip.x() - fLayerGrab.x();
      l->PosY = fLayerStartPos.y() + ip.y() - fLayerGrab.y();
      Update();
    }
    return true;
  }
  if (!fSelecting || (fInteract & miSelectPolygon)) return false;
  fSelEnd = ViewToImage(e->position().toPoint());
  if (fInteract & miSelectLasso) fSelPoints << QPointF(fSelEnd) + QPointF(0.5, 0.5);
  viewport()->update();
  return true;
}

bool TLumivexView::SelectRelease(QMouseEvent* e) {
  if (fMovingLayer && e->button() == Qt::LeftButton) {
    fMovingLayer = false;
    // Sent once at the end of the drag; the moves before it only call Update.
    emit LayersChanged();
    return true;
  }
  if (!fSelecting || e->button() != Qt::LeftButton || (fInteract & miSelectPolygon)) return false;
  fSelecting = false;
  fSelEnd = ViewToImage(e->position().toPoint());
  const int w = fBitmap->Width(), h = fBitmap->Height();
  // Cuts a drag that left the image back to its edge: in an image 100 wide, x 130 becomes 99. The
  // bitmap must not be empty here, or the upper limit would be below 0.
  auto clampPt = [&](QPoint p) { return QPoint(std::clamp(p.x(), 0, w - 1), std::clamp(p.y(), 0, h - 1)); };
  const QPoint a = clampPt(fSelStart), b = clampPt(fSelEnd);
  if (fInteract & miSelectLasso) {
    SelectPolygon(fSelPoints);
  } else if (fSelStart == fSelEnd) {
    Deselect();  // a click without a drag takes the selection away
  } else if (fInteract & miSelectCircle) {
    SelectEllipse(a.x(), a.y(), b.x(), b.y());
  } else {
    SelectRect(a.x(), a.y(), b.x(), b.y());
  }
  fSelPoints.clear();
  return true;
}

void TLumivexView::mouseDoubleClickEvent(QMouseEvent* e) {
  if ((fInteract & miSelectPolygon) && fSelecting) {
    fSelecting = false;
    // A copy, because the stored points are cleared before the selection is made. Qt delivers the
    // second press as this event, so it adds no further corner.
    QPolygonF pts = fSelPoints;
    fSelPoints.clear();
    SelectPolygon(pts);
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(e);
}

// The path is mapped to view coordinates before it is drawn, which keeps the pen one pixel wide at
// any zoom. At 200 percent with the image at x 5, image x 10 lands on 25.
void TLumivexView::PaintSelection(QPainter& p) {
  QTransform t;
  const QRect r = ImageRect();
  t.translate(r.x(), r.y());
  t.scale(fZoom / 100.0, fZoom / 100.0);
  QPainterPath shown;
  if (fSelecting) {
    if (fInteract & (miSelectPolygon | miSelectLasso)) {
      shown.addPolygon(fSelPoints);
    } else {
      // Takes in the end pixel as SelectRect does, so the preview matches the final selection.
      QRectF rr = QRectF(QPointF(fSelStart), QPointF(fSelEnd)).normalized().adjusted(0, 0, 1, 1);
      if (fInteract & miSelectCircle) shown.addEllipse(rr);
      else shown.addRect(rr);
    }
  } else if (HasSelection()) {
    shown = fSelPath;
  }
  if (shown.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPainterPath v = t.map(shown);
  // A solid white line under black dashes stays visible on both dark and light images.
  p.setPen(QPen(Qt::white, 1));
  p.drawPath(v);
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  p.drawPath(v);
  p.restore();
}
