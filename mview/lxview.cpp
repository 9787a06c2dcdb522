/*
 * Moves the view position and keeps the host's scroll bars in step with it. Scroll commands end in
 * SetViewXY, which clamps the position, shifts the shown pixels and then updates the bars.
 * ApplyScrollBars sets their range and visibility from the limits the derived class gives. Both
 * compare with fBarState, the state last sent, so the host hears only of differences.
 */
#include "mview/lxview.h"
#include <algorithm>

void TLXView::SetScrollBars(TLXScrollStyle s) {
  if (s == fScrollBars) return;
  fScrollBars = s;
  Update();
}

void TLXView::SetScrollBarsAlwaysVisible(bool v) {
  if (v == fScrollBarsAlwaysVisible) return;
  fScrollBarsAlwaysVisible = v;
  Update();
}

int TLXView::UnlockUpdate() {
  // The two counters reach zero separately, so LockCountReachedZero can run while paint is still
  // locked.
  if (fLockUpdate > 0 && --fLockUpdate == 0) LockCountReachedZero();
  return fLockUpdate;
}

int TLXView::UnlockPaint() {
  if (fLockPaint > 0 && --fLockPaint == 0) LockCountReachedZero();
  return fLockPaint;
}

void TLXView::SetViewXY(int x, int y) {
  // Handlers get the requested value before clamping, even when the view then does not move.
  if (x != kKeepViewAxis && OnViewChanging) OnViewChanging(this, 0, x);
  if (y != kKeepViewAxis && OnViewChanging) OnViewChanging(this, 1, y);
  if (!fHost.HasWindow()) return;
  if (x == kKeepViewAxis) x = fViewX;
  if (y == kKeepViewAxis) y = fViewY;
  if (x == fViewX && y == fViewY) return;
  // Runs before clamping, so a request for -20 at position 0 still gets here although nothing
  // scrolls afterwards.
  BeforeViewMove();
  x = std::clamp(x, 0, std::max(0, ScrollLimitX()));
  y = std::clamp(y, 0, std::max(0, ScrollLimitY()));
  // Old minus new: going from 100 to 130 gives -30, which moves the content up or left.
  const int dx = fViewX - x, dy = fViewY - y;
  fViewX = x;
  fViewY = y;
  if (dx || dy) {
    fHost.ScrollPixels(dx, dy);
    AfterViewMove(dx, dy);
  }
  SyncScrollBarPositions();
}

void TLXView::SyncScrollBarPositions() {
  const int pos[2] = {fViewX, fViewY};
  for (int k = 0; k < 2; ++k) {
    // A hidden bar is skipped; ApplyScrollBars gives it the current position when it is shown.
    if (!fBarState[k].Visible || fBarState[k].Position == pos[k]) continue;
    fBarState[k].Position = pos[k];
    fHost.SetScrollBar(TLXScrollBarKind(k), fBarState[k]);
  }
}

bool TLXView::ApplyScrollBars(bool hasEntries) {
  bool changed = false;
  const int limit[2] = {ScrollLimitX(), ScrollLimitY()};
  const int client[2] = {fHost.ClientWidth(), fHost.ClientHeight()};
  const int pos[2] = {fViewX, fViewY};
  for (int k = 0; k < 2; ++k) {
    const bool allowed = (fScrollBars & (k == 0 ? ssHorizontal : ssVertical)) != 0;
    TLXScrollBarState s;
    if (allowed && limit[k] > 0 && hasEntries) {
      // Qt bars have 32-bit ranges: positions are pixels, no 16-bit scaling.
      s = {true, true, limit[k], std::max(1, client[k]), pos[k]};
    } else if (allowed && fScrollBarsAlwaysVisible) {
      s = {true, false, 0, std::max(1, client[k]), 0};
    }
    // Only visibility counts as a change for the caller; a new range or position is just sent to
    // the host.
    if (s.Visible != fBarState[k].Visible) changed = true;
    if (!(s == fBarState[k])) {
      fBarState[k] = s;
      fHost.SetScrollBar(TLXScrollBarKind(k), s);
    }
  }
  return changed;
}

void TLXView::ScrollCommand(TLXScrollBarKind bar, TLXScrollCommand cmd, int position) {
  const bool horz = bar == sbHorizontal;
  const TLXScrollBarParams& p = horz ? HorizScrollBarParams : VertScrollBarParams;
  const int line = p.LineStep > 0 ? p.LineStep : LineStep(bar);
  const int page = p.PageStep > 0 ? p.PageStep : (horz ? fHost.ClientWidth() : fHost.ClientHeight());
  const int cur = horz ? fViewX : fViewY;
  int v = cur;
  switch (cmd) {
    case scLineUp: v = cur - line; break;
    case scLineDown: v = cur + line; break;
    case scPageUp: v = cur - page; break;
    case scPageDown: v = cur + page; break;
    case scTop: v = 0; break;
    case scBottom: v = horz ? ScrollLimitX() : ScrollLimitY(); break;
    case scThumbPosition: v = position; break;
    // Without tracking v stays equal to cur, so the view waits for scThumbPosition.
    case scThumbTrack: if (p.Tracking) v = position; break;
    case scEndScroll: break;
  }
  if (v == cur) return;
  fUserAction = true;
  if (horz) SetViewXY(v, kKeepViewAxis);
  else SetViewXY(kKeepViewAxis, v);
  fUserAction = false;
  // Compares the position after clamping: a page down at the limit moves nothing and fires no
  // event.
  if ((horz ? fViewX : fViewY) != cur) {
    if (OnViewChange) OnViewChange(this, 0);
    if (OnAfterEvent) OnAfterEvent(this, lxaeScroll);
  }
}
