// What is drawn over the cells: the rubber-band rectangle of a drag selection and the drop
// marker of a drag over the view.
#include "mview/mview.h"
#include <algorithm>

namespace {
constexpr TColor kRubberBand = 0xCEA27D;
}

void TLXCustomMView::SetRubberBand(const TLXRect& r) {
  auto grown = [](const TLXRect& x) { return LXRect(x.Left - 1, x.Top - 1, x.Right + 1, x.Bottom + 1); };
  if (!LXRectEmpty(fRubberBand)) fHost.Invalidate(grown(fRubberBand));
  // Normalised, so that a drag up or to the left gives the same rectangle.
  fRubberBand = LXRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                       std::max(r.Top, r.Bottom));
  if (!LXRectEmpty(fRubberBand)) fHost.Invalidate(grown(fRubberBand));
}

void TLXCustomMView::DrawRubberBand(Canvas& canvas) {
  if (LXRectEmpty(fRubberBand)) return;
  canvas.AlphaFill(fRubberBand, kRubberBand, 128);
  canvas.Frame(fRubberBand, kRubberBand);
}

void TLXCustomMView::SetDropMarker(int insertingPoint) {
  if (insertingPoint == fDropMarker) return;
  fDropMarker = insertingPoint;
  fHost.InvalidateAll();
}

// Two parallel lines at the inserting point: above the target cell in a one-column layout,
// else left of it; past the last cell when the point is the end of the list.
void TLXCustomMView::DrawDropMarker(Canvas& canvas) {
  if (fDropMarker < 0 || !HasOption(lxtxShowInsertPointWhileDragging) || fVisible.empty()) return;
  const int n = ImageCount();
  const bool atEnd = fDropMarker >= n;
  const int target = atEnd ? fVisible.back() : fDropMarker;
  if (!Entry(target)) return;
  const TLXRect c = CellRect(target);
  const TColor hc = Resolve(HighlightColor);
  if (CalcGridWidth() <= 1) {
    const int gap = std::max(2, fVertBorder);
    const int y = atEnd ? c.Bottom + gap / 2 : c.Top - gap / 2 - 1;
    const int x1 = c.Left + 10, x2 = c.Left + fThumbWidth - 10;
    if (x2 <= x1) return;
    canvas.Line(x1, y, x2, y, hc);
    canvas.Line(x1, y + 1, x2, y + 1, hc);
  } else {
    const int gap = std::max(2, EffectiveHorizBorder());
    const int x = atEnd ? c.Right + gap / 2 : c.Left - gap / 2 - 1;
    const int y1 = c.Top + 10, y2 = c.Top + fThumbHeight - 10;
    if (y2 <= y1) return;
    canvas.Line(x, y1, x, y2, hc);
    canvas.Line(x + 1, y1, x + 1, y2, hc);
  }
}
