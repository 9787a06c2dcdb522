// Dragging: starting and ending a drag of the selection, drag-over with the drop marker, and the
// auto-scroll timer that speeds up while the pointer rests near an edge.
#include "mview/mview.h"

namespace {
constexpr int kDragScrollStartMs = 250, kDragScrollEdge = 30;
}

void TLXCustomMView::LXBeginDrag(bool immediate, int threshold) {
  (void)immediate;
  (void)threshold;
  if (fDragging) return;
  fDragging = true;
  fDragScrollInterval = kDragScrollStartMs;
  fDragScrollCount = 0;
  // Started before BeginDrag because that call may not return until the drag is over, and
  // scrolling has to work during it.
  fHost.StartTimer(kTimerDragScroll, fDragScrollInterval);
  // A host may run the whole drag inside this call and report its end through DragEnded.
  if (!fHost.BeginDrag() && fDragging) {
    fDragging = false;
    fHost.KillTimer(kTimerDragScroll);
  }
}

void TLXCustomMView::LXEndDrag() {
  if (!fDragging) return;
  // Cleared before the host is told, so a DragEnded coming back from EndDrag finds no drag and
  // does not fire the event or end it twice.
  fDragging = false;
  fDraggingActive = false;
  fHost.KillTimer(kTimerDragScroll);
  fHost.EndDrag();
  SetDropMarker(-1);
}

void TLXCustomMView::DragEnded() {
  fMDown = false;  // the drag took the button's release
  if (!fDragging) return;
  // The handler runs while the drag still counts as running. If it calls LXEndDrag itself, the
  // call below returns at once.
  if (OnEndDrag && !fDestroying) OnEndDrag(this);
  LXEndDrag();
}

void TLXCustomMView::DragOver(int x, int y, bool fromSelf, bool& accept) {
  // Acceptance starts as true when a handler exists, which may then refuse; without a handler
  // every drag is refused.
  accept = (bool)OnDragOver;
  if (OnDragOver && !fDestroying) OnDragOver(this, fromSelf, x, y, accept);
  fDraggingActive = accept;
  if (accept && HasOption(lxtxShowInsertPointWhileDragging)) {
    fLastMouseX = x;
    fLastMouseY = y;
    SetDropMarker(InsertingPoint(x, y));
  } else {
    SetDropMarker(-1);
  }
}

void TLXCustomMView::DragLeave() {
  if (!fDraggingActive) return;
  fDraggingActive = false;
  SetDropMarker(-1);
}

void TLXCustomMView::DragDrop(int x, int y, bool fromSelf) {
  fDraggingActive = false;
  SetDropMarker(-1);
  if (OnDragDrop && !fDestroying) OnDragDrop(this, fromSelf, x, y);
}

int TLXCustomMView::DropMarkerIndex() const {
  if (!fDraggingActive || !HasOption(lxtxShowInsertPointWhileDragging)) return -1;
  // Worked out anew from the last pointer position, so the index follows the cells when they
  // scroll under a resting pointer.
  return InsertingPoint(fLastMouseX, fLastMouseY);
}

void TLXCustomMView::DragScrollTick() {
  if (!fDragging) {
    fHost.KillTimer(kTimerDragScroll);
    return;
  }
  const TLXPoint p = fHost.CursorPos();
  const int w = fHost.ControlWidth(), h = fHost.ControlHeight();
  // Outside the control the timer keeps running and the speed reached is kept.
  if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) return;
  const TLXPoint outer = ThumbSizeInfo(itsOuter);
  const int cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  const int ox = fViewX, oy = fViewY;
  // Vertical scrolling comes first; the horizontal branch is tried only when this condition fails,
  // never both in one tick.
  if (fCurrentGridWidth != 0 && fVHeight > ch && p.X > 0 && p.X < w) {
    const int line = VertScrollBarParams.LineStep == -1 ? outer.Y - fVertBorder : VertScrollBarParams.LineStep;
    // The control's height includes the scroll bar, so the edge zone starts above it: height 400
    // with a bar of 16 scrolls below 354.
    const int bottom = h - (fBarState[sbHorizontal].Visible ? fHost.ScrollBarExtent() : 0) - kDragScrollEdge;
    if (p.Y < kDragScrollEdge) SetViewY(fViewY - line);
    else if (p.Y > bottom) SetViewY(fViewY + line);
  } else if (fCurrentGridWidth != -1 && fVWidth > cw && p.Y > 0 && p.Y < h) {
    const int line =
        HorizScrollBarParams.LineStep == -1 ? outer.X - EffectiveHorizBorder() : HorizScrollBarParams.LineStep;
    if (p.X < kDragScrollEdge) SetViewX(fViewX - line);
    else if (p.X > w - kDragScrollEdge) SetViewX(fViewX + line);
  }
  // Only a real change of position counts, so reaching the end of the range drops back to the
  // starting speed.
  if (fViewX != ox || fViewY != oy) {
    if (OnViewChange) OnViewChange(this, 0);
    // Faster while the pointer stays at the edge, up to ten steps of 3/4.
    if (fDragScrollCount < 50 && ++fDragScrollCount % 5 == 0) {
      fDragScrollInterval = fDragScrollInterval * 3 / 4;
      fHost.StartTimer(kTimerDragScroll, std::max(1, fDragScrollInterval));
    }
  } else if (fDragScrollInterval != kDragScrollStartMs || fDragScrollCount != 0) {
    fDragScrollInterval = kDragScrollStartMs;
    fDragScrollCount = 0;
    fHost.StartTimer(kTimerDragScroll, fDragScrollInterval);
  }
}
