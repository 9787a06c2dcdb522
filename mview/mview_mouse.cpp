// The mouse: press, move and release (click, Ctrl and Shift selection, drag ranges, the rubber
// band with auto-scroll, panning), check-box clicks, hover tracking and hints.
#include "mview/mview.h"
#include <algorithm>
#include <cstdlib>

namespace {
// Turns mouse events into selection, check-box, button, scrolling and hover actions. A press
// records its point, the view offset and the entry under it; moves and the release work from that
// record while fMDown is set. Selection normally happens on the press through PressLeft, or waits
// for ReleaseLeft with lxmoSelectOnMouseUp, and both use ClickAt, which hands a region drag to
// RegionSelect. While auto-scroll runs, its timer feeds the pointer position back into MouseMove,
// so the selection keeps growing under a still pointer.
constexpr int kAutoScrollRepeatMs = 40;  // fixed rate: the speed does not depend on the machine

// Restores a flag when the scope ends.
struct FlagSaver {
  bool& ref;
  // Also read in mid-scope by PressLeft and DragRange, which put the flag back before calling
  // ClickAt.
  bool old;
  explicit FlagSaver(bool& r) : ref(r), old(r) {}
  ~FlagSaver() { ref = old; }
};
}  // namespace

// Every hit test here goes through this method, so the OnImageAtPos handler takes part in clicks,
// hover and hints alike.
int TLXCustomMView::HitEntry(int x, int y, bool checkBounds) const {
  int idx = ImageAtPos(x, y, checkBounds);
  if (OnImageAtPos) OnImageAtPos(const_cast<TLXCustomMView*>(this), idx, x, y);
  return idx;
}

// idx is left unset when check boxes are off or the view is not in grid mode, so callers may read
// it only after a true result.
bool TLXCustomMView::CheckboxHit(int x, int y, int& idx) const {
  if (Checkboxes == lxcbNone || fDisplayMode != mdGrid) return false;
  idx = HitEntry(x, y, true);
  TLXImageInfo* e = Entry(idx);
  if (!e) return false;
  // The placement the painter uses.
  const TLXRect r = CheckboxRect(CellRect(idx), SideTextBlockWidth() > 0);
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// Unlike CheckboxHit this writes both outputs on every call; button is -1 when no entry is hit.
bool TLXCustomMView::ButtonHit(int x, int y, int& idx, int& button) const {
  idx = HitEntry(x, y, true);
  button = idx >= 0 ? ThumbButtonAt(idx, x, y) : -1;
  return button >= 0;
}

// The handler is told the proposed state before it is stored.
void TLXCustomMView::CheckboxClick(int idx) {
  bool checked = !Checked(idx);
  if (OnCheckboxClick) OnCheckboxClick(this, idx, checked);
  SetChecked(idx, checked);
}

// ---- the shared click step ----

void TLXCustomMView::ClickAt(int x, int y, int modifiers) {
  const bool shift = modifiers & lxssShift;
  // The flag is raised for this click only and falls back on every way out, including the return
  // after RegionSelect.
  FlagSaver ms(MultiSelecting);
  if ((modifiers & lxssCtrl) || (MultiSelectionOptions & lxmoForceCTRLKey) || shift) MultiSelecting = true;
  // At the exact press point there is no band yet, so the click is handled as a hit on a single
  // entry.
  if ((MultiSelectionOptions & lxmoRegion) && (x != fHSX1 || y != fHSY1)) {
    RegionSelect(x, y, modifiers);
    return;
  }
  const int a = HitEntry(x, y, CheckThumbBoundsOnSelect);
  if (a < 0) return;
  const int cur = fSelectedImage;
  if (EnableMultiSelect && shift && (a != cur || MultiSelecting)) {
    if ((MultiSelectionOptions & lxmoRegionOnShift) && cur >= 0 && Entry(cur) && fCurrentGridWidth != 0) {
      const TLXImageInfo *c = Entry(cur), *t = Entry(a);
      // The two entries are opposite corners in any order: row 1, column 4 and row 3, column 2
      // give rows 1 to 3 and columns 2 to 4.
      const int r0 = std::min(c->row, t->row), r1 = std::max(c->row, t->row);
      const int c0 = std::min(c->col, t->col), c1 = std::max(c->col, t->col);
      for (int r = r0; r <= r1; ++r)
        for (int k = c0; k <= c1; ++k) {
          const int i = ImageAtGridPos(r, k);
          // The rectangle can cover grid places without an entry. The clicked entry is left out
          // here because it is selected after the loops.
          if (i < 0 || i >= ImageCount() || i == cur || i == a) continue;
          if (!IsSelected(i) && !fMBitmap->ImageInfo(i)->Filtered) SelectCore(i, true);
        }
    } else {
      const int step = a > cur ? 1 : -1;
      for (int i = cur + step; i != a; i += step)
        if (i >= 0 && !IsSelected(i) && !fMBitmap->ImageInfo(i)->Filtered) SelectCore(i, true);
    }
  }
  SelectCore(a, true);
  if (OnBitmapChange && !fDestroying) OnBitmapChange(this);
  FireSelectionChanged();
}

// The press point uses the view offset of the press and the pointer the present one, so the band
// stays tied to the content while scrolling. A press at x 100 with offset 0, then the pointer at
// 50 with offset 300, spans 100 to 350.
TLXRect TLXCustomMView::VirtualRubberBand(int x, int y) const {
  const int ax = fHSX1 + fHSVX1, ay = fHSY1 + fHSVY1, bx = x + fViewX, by = y + fViewY;
  return LXRect(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
}

// Selects every entry whose cell meets the band; only the rows and columns the band spans are visited.
void TLXCustomMView::RegionSelect(int x, int y, int modifiers) {
  (void)modifiers;
  // The real event's modifiers are tested, not the argument: DragRange passes lxssShift on each
  // call, which would otherwise keep entries the band has already left.
  if (!(fEventModifiers & lxssShift)) DeselectAll(true);
  TLXRect r = VirtualRubberBand(x, y);
  const int cols = CalcGridWidth(), rows = CalcGridHeight();
  if (cols > 0 && rows > 0 && !fVisible.empty()) {
    const TLXPoint cell = ThumbSizeInfo(itsCell), outer = ThumbSizeInfo(itsOuter);
    const TLXImageInfo* last = fMBitmap->ImageInfo(fVisible.back());
    r.Bottom = std::min(r.Bottom, last->Y + cell.Y);
    const TLXImageInfo* first = fMBitmap->ImageInfo(fVisible.front());
    // A grid width of 0 puts all entries in one row. Right to left, no column is worked out from
    // X: all columns are visited and the cell test below decides.
    const bool oneRow = fCurrentGridWidth == 0, rtl = fDisplayMode == mdGrid && fHost.RightToLeft();
    auto clampi = [](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };
    const int oy = first->Y, ox = rtl ? 0 : first->X;
    // One row more on each side makes up for the rounding; the exact test follows per cell. With a
    // row height of 120, an origin of 10 and a band from 250 to 500, rows 1 to 5 are tried, within
    // the grid.
    int r0 = oneRow ? 0 : clampi((r.Top - oy) / std::max(1, outer.Y) - 1, 0, rows - 1);
    int r1 = oneRow ? 0 : clampi((r.Bottom - oy) / std::max(1, outer.Y) + 1, 0, rows - 1);
    int c0 = rtl ? 0 : clampi((r.Left - ox) / std::max(1, outer.X) - 1, 0, cols - 1);
    int c1 = rtl ? cols - 1 : clampi((r.Right - ox) / std::max(1, outer.X) + 1, 0, cols - 1);
    const FlagSaver ms(MultiSelecting);
    MultiSelecting = true;
    const FlagSaver inc(fSelectInclusive);
    fSelectInclusive = true;
    for (int row = r0; row <= r1; ++row)
      for (int col = c0; col <= c1; ++col) {
        // Computed in 64 bits so that the product cannot overflow; places past the end of a short
        // last row are skipped.
        const int64_t p = oneRow ? col : (int64_t)row * cols + col;
        if (p < 0 || p >= (int64_t)fVisible.size()) continue;
        const int idx = fVisible[(size_t)p];
        const TLXImageInfo* e = fMBitmap->ImageInfo(idx);
        const TLXRect c = LXRect(e->X, e->Y, e->X + cell.X, e->Y + cell.Y);
        // Inclusive band edges: a band touching a cell's first pixel takes it.
        if (c.Left <= r.Right && r.Left < c.Right && c.Top <= r.Bottom && r.Top < c.Bottom && !IsSelected(idx))
          SelectCore(idx, true);
      }
  }
  if (OnBitmapChange && !fDestroying) OnBitmapChange(this);
}

// ---- press ----

void TLXCustomMView::MouseDown(int button, int modifiers, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, modifiers, x, y);
  // Set while handlers and selection code run on behalf of the user, and cleared before
  // OnAfterEvent. The modifiers are kept because RegionSelect reads them later.
  fUserAction = true;
  fEventModifiers = modifiers;
  fPrevSelectedImage = -1;
  // DoubleClick sets this flag before it calls here, so the second press selects nothing and does
  // not set fMDown; its release then does no click either.
  if (fDoubleClicking) {
    fDoubleClicking = false;
  } else if (ColumnResizePress(x)) {
    // A press on a header edge of the columns style resizes that column until the release.
  } else {
    const bool ctrl = modifiers & lxssCtrl, shift = modifiers & lxssShift;
    const bool force = MultiSelectionOptions & lxmoForceCTRLKey;
    // A plain press with a single entry selected remembers it. If it is still the selected one at
    // the release, the caption editor is scheduled.
    if (fMultiSelected.size() == 1 && !ctrl && !shift) fPrevSelectedImage = fSelectedImage;
    if (fDrawMouseSelection) {
      fDrawMouseSelection = false;
      fDrawMouseSelectionRect = {};
      SetRubberBand({});
    }
    HideTextEditor(true);
    fHost.TakeFocus();
    fHSX1 = x;
    fHSY1 = y;
    // Together with the press point, the offset lets the band and the panning be worked out from
    // the start instead of adding up small moves.
    fHSVX1 = fViewX;
    fHSVY1 = fViewY;
    // Two hits are kept: this one follows CheckThumbBoundsOnSelect, the next always checks the
    // bounds.
    fHSIdx = HitEntry(x, y, CheckThumbBoundsOnSelect);
    const int bounded = HitEntry(x, y, true);
    fHSIdxSelected = bounded >= 0 && IsSelected(bounded);
    // Set only by a plain press on a selected entry, which must stay selected until the release in
    // case a drag follows.
    fSelectIdxOnMouseUp = fHSIdx >= 0 && IsSelected(fHSIdx) && !ctrl && !force && !shift ? fHSIdx : -1;
    fLHSIdx = fHSIdx;
    fLastRegionIdx = bounded;
    fHaveMultiselected = false;
    fMDown = true;
    fChangedSel = false;
    // A right press on an unselected entry selects it like a plain left press; on a selected entry
    // the selection stays as it is.
    if ((MultiSelectionOptions & lxmoSelectOnRightClick) && button == lxmbRight && bounded >= 0 && !IsSelected(bounded)) {
      button = lxmbLeft;
      modifiers = 0;
    }
    fMButton = button;
    if (button == lxmbLeft && !(MultiSelectionOptions & lxmoSelectOnMouseUp)) PressLeft(modifiers, x, y);
  }
  fUserAction = false;
  if (OnAfterEvent && !fDestroying) OnAfterEvent(this, lxaeMouseDown);
}

void TLXCustomMView::PressLeft(int modifiers, int x, int y) {
  const bool ctrl = (modifiers & lxssCtrl) || (MultiSelectionOptions & lxmoForceCTRLKey);
  int cb;
  // The check box comes first, then the buttons, then selection. If OnShowCheckbox refuses the
  // box, the press goes on to the later steps.
  if (CheckboxHit(x, y, cb)) {
    bool allow = true;
    if (OnShowCheckbox) OnShowCheckbox(this, cb, allow);
    if (allow) {
      CheckboxClick(cb);
      return;
    }
  }
  int bi, bb;
  if (ButtonHit(x, y, bi, bb)) {
    if (OnButtonClick && !fDestroying) OnButtonClick(this, bi, bb);
    return;
  }
  if (!(MouseInteract & mmiSelect)) return;
  const int idx = fHSIdx;
  if (!AllowSelection(idx)) return;
  if ((modifiers & lxssShift) && EnableMultiSelect) {
    // After keyboard moves the anchor is unset: the range starts at the current entry then.
    const int anchor = fShiftStartIdx >= 0 ? fShiftStartIdx : std::max(0, fSelectedImage);
    const FlagSaver ms(MultiSelecting), inc(fSelectInclusive);
    MultiSelecting = false;
    fSelectInclusive = true;
    DeselectAll(true);
    SelectCore(anchor, true);
    // Off only while the anchor was made the sole selection. ClickAt reads fSelectedImage as the
    // start of its range, so the anchor has to be selected before it is called.
    MultiSelecting = ms.old;
    ClickAt(x, y, lxssShift);
    fHaveMultiselected = true;
  } else if (idx >= 0 && IsSelected(idx)) {
    // A press on a selected entry keeps the selection and only moves the start of a later Shift
    // range.
    fShiftStartIdx = idx;
    if (ctrl && (MultiSelectionOptions & lxmoOptimizeForDragging) && MultiSelectedImagesCount() > 1) {
      Deselect(idx);
      fChangedSel = true;  // the release must not select it again
    }
  } else {
    fShiftStartIdx = idx;
    ClickAt(x, y, modifiers);
  }
}

// ---- move ----

void TLXCustomMView::DragRange(int modifiers, int x, int y) {
  const bool ctrl = (modifiers & lxssCtrl) || (MultiSelectionOptions & lxmoForceCTRLKey);
  // With lxmoOptimizeForDragging, a press on a selected entry is taken as the start of a drag, not
  // of a new range.
  bool allowed = !(fHSIdxSelected && (MultiSelectionOptions & lxmoOptimizeForDragging));
  const int i1 = HitEntry(x, y, false), i2 = HitEntry(x, y, true);
  if (allowed && i1 >= 0 && i1 != fSelectedImage) allowed = AllowSelection(i1);
  const bool region = MultiSelectionOptions & lxmoRegion;
  // Moves within the same entry change nothing. In region mode a pointer over empty ground still
  // counts, since the band can meet new cells without the pointer touching one.
  if ((allowed && i1 != fLHSIdx && i1 != -1) || (region && (i2 != fLastRegionIdx || i2 == -1))) {
    fLHSIdx = i1;
    fLastRegionIdx = i2;
    const FlagSaver ms(MultiSelecting), inc(fSelectInclusive);
    MultiSelecting = ctrl;
    fSelectInclusive = true;
    if (!MultiSelecting) DeselectAll(true);
    // After a press on empty ground fHSIdx is -1, and the range starts at entry 0.
    SelectCore(std::max(0, fHSIdx), true);
    MultiSelecting = ms.old;
    ClickAt(x, y, lxssShift);
    // With lxmoSelectOnMouseUp this keeps the release from clicking again and replacing the
    // dragged range.
    fHaveMultiselected = true;
  }
}

void TLXCustomMView::AutoScroll(int x, int y) {
  const int cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  // The further outside the pointer is, the faster it scrolls: a third of the distance before the
  // near edge, half of it past the far one, and at least 10. With a height of 600, y at 660 and y
  // at -90 both give 30.
  auto stepFor = [](int v, int extent) { return v < 0 ? std::abs(v) / 3 : std::max(0, v - extent) / 2; };
  const int step = std::max({10, stepFor(y, ch), stepFor(x, cw)});
  int nx = fViewX, ny = fViewY;
  // A press close to an edge must not scroll by itself, so the pointer has to travel 11 pixels
  // along the axis first.
  if (std::abs(y - fHSY1) >= 11) {
    if (y < 20 && fViewY > 0) ny -= step;
    else if (y > ch - 20 && fVHeight > ch && fViewY < fVHeight) ny += step;
  }
  if (std::abs(x - fHSX1) >= 11) {
    if (x < 20 && fViewX > 0) nx -= step;
    else if (x > cw - 20 && fVWidth > cw && fViewX < fVWidth) nx += step;
  }
  const int ox = fViewX, oy = fViewY;
  if (nx != ox || ny != oy) SetViewXY(nx, ny);
  // Judged by the offset the view really took, not the one asked for: at the end of the content
  // nothing moves and the timer stops.
  if (fViewX != ox || fViewY != oy) {
    if (OnViewChange) OnViewChange(this, 0);
    if (!fAutoScrolling) {
      fAutoScrolling = true;
      fHost.StartTimer(kTimerAutoScroll, kAutoScrollRepeatMs);
    }
    if (MultiSelectionOptions & lxmoHideSelectionRect) fHost.InvalidateAll();
  } else if (fAutoScrolling) {
    fAutoScrolling = false;
    fHost.KillTimer(kTimerAutoScroll);
  }
}

void TLXCustomMView::UpdateRubberBand() {
  // The press point is moved along with the content: pressed at 200 and scrolled on by 150, it now
  // lies at 50 and may be negative. The far edges get one pixel more because they are exclusive.
  const int px = fHSX1 - (fViewX - fHSVX1), py = fHSY1 - (fViewY - fHSVY1);
  fDrawMouseSelectionRect = LXRect(std::min(px, fLastMouseX), std::min(py, fLastMouseY),
                                   std::max(px, fLastMouseX) + 1, std::max(py, fLastMouseY) + 1);
  fDrawMouseSelection = true;
  SetRubberBand(fDrawMouseSelectionRect);
}

void TLXCustomMView::TrackHover(int x, int y) {
  const bool tracking = Checkboxes == lxcbShowOnHover || (fDisplayMode == mdGrid && ThumbnailsBackgroundHover != clNone);
  if (!tracking || fLockPaint > 0) return;
  // X is -1 after MouseLeave, so the first move after entering only records the position.
  if (fHoverLastPos.X == -1) {
    fHoverLastPos = {x, y};
    fHoverLive = false;
    return;
  }
  // After a keyboard move the pointer must travel a little before the hover follows it again.
  if (!fHoverLive && std::abs(x - fHoverLastPos.X) <= 10 && std::abs(y - fHoverLastPos.Y) <= 10) return;
  fHoverLive = true;
  const int idx = HitEntry(x, y, true);
  if (idx == fHoverImage) return;
  if (Checkboxes != lxcbShowOnHover && std::min(fHorizBorder, fVertBorder) / 2 < SelectionWidth) {
    fHoverImage = idx;
    fHost.InvalidateAll();
  } else {
    SetHoverImage(idx);
  }
}

// Called for real moves and by the auto-scroll timer. With the button down it extends the
// selection or pans; otherwise it looks up the thumbnail hint. Hover, column resizing and
// OnGetHint follow in both cases.
void TLXCustomMView::MouseMove(int modifiers, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, fHost.Buttons(), modifiers, x, y);
  std::string hint = OnGetHint && fShowThumbnailHint ? std::string() : Hint;
  TLXHintSource source = lxhsControl;
  fUserAction = true;
  fEventModifiers = modifiers;
  fLastMouseX = x;
  fLastMouseY = y;
  if (fMDown) {
    const bool away = x != fHSX1 || y != fHSY1;
    if ((MouseInteract & mmiSelect) && EnableMultiSelect && !(MultiSelectionOptions & lxmoPreventRectSelection)) {
      DragRange(modifiers, x, y);
      // Panning and edge scrolling both set the view offset, so auto-scroll runs only without
      // mmiScroll.
      if (!(MouseInteract & mmiScroll)) AutoScroll(x, y);
      if (!(MultiSelectionOptions & lxmoHideSelectionRect) && (MultiSelectionOptions & lxmoRegion) && away)
        UpdateRubberBand();
    }
    if ((MouseInteract & mmiScroll) && away) {
      // The content follows the pointer: pressed at x 300 with offset 100, a move to 260 gives
      // offset 140.
      SetViewXY(fHSVX1 + fHSX1 - x, fHSVY1 + fHSY1 - y);
      if (OnViewChange) OnViewChange(this, 0);
    }
  } else if (fShowThumbnailHint && fDisplayMode != mdSingle) {
    const int idx = HitEntry(x, y, true);
    hint = idx >= 0 ? ThumbnailHint(idx) : std::string();
    source = lxhsThumbnail;
  }
  int cb, bi, buttonIdx = -1;
  if (OnGetHint && CheckboxHit(x, y, cb)) source = lxhsCheckbox;
  else if (OnGetHint && ButtonHit(x, y, bi, buttonIdx)) source = lxhsButton;
  TrackHover(x, y);
  ColumnResizeMove(x, y);
  if (OnGetHint) OnGetHint(this, source, HitEntry(x, y, true), buttonIdx, hint);
  // An unchanged text leaves a hint that is already showing alone.
  if (hint != Hint) {
    fHost.CancelHint();
    Hint = hint;
  }
  fUserAction = false;
}

// Switching on also turns on ShowHint, but switching off leaves ShowHint as it is and only clears
// the text.
void TLXCustomMView::SetShowThumbnailHint(bool v) {
  fShowThumbnailHint = v;
  if (v) ShowHint = true;
  else Hint.clear();
}

// ---- release ----

void TLXCustomMView::MouseUp(int button, int modifiers, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, modifiers, x, y);
  fUserAction = true;
  fEventModifiers = modifiers;
  // A release that ends a column resize goes no further; it must not count as a click.
  if (ColumnResizeRelease()) {
    fUserAction = false;
    if (OnAfterEvent && !fDestroying) OnAfterEvent(this, lxaeMouseUp);
    return;
  }
  if (fDrawMouseSelection) {
    fDrawMouseSelection = false;
    fDrawMouseSelectionRect = {};
    SetRubberBand({});
  }
  if (fAutoScrolling) {
    fAutoScrolling = false;
    fHost.KillTimer(kTimerAutoScroll);
  }
  if (fMDown) {
    fMDown = false;
    if (!fDragging && !fPlaying) {
      const int bounded = HitEntry(x, y, true);
      // The same right-button rule as in MouseDown, repeated because the release arrives with its
      // own button and modifiers.
      if ((MultiSelectionOptions & lxmoSelectOnRightClick) && button == lxmbRight && bounded >= 0 &&
          !IsSelected(bounded)) {
        button = lxmbLeft;
        modifiers = 0;
      }
      if (button == lxmbLeft) ReleaseLeft(modifiers, x, y);
    }
  }
  fUserAction = false;
  if (OnAfterEvent && !fDestroying) OnAfterEvent(this, lxaeMouseUp);
}

void TLXCustomMView::ReleaseLeft(int modifiers, int x, int y) {
  const bool ctrl = modifiers & lxssCtrl, shift = modifiers & lxssShift;
  int cb, bi, bb;
  const bool onCheckbox = CheckboxHit(x, y, cb), onButton = ButtonHit(x, y, bi, bb);
  // In this mode the press did none of its work, so the release takes over the steps of PressLeft,
  // in the same order.
  if (MultiSelectionOptions & lxmoSelectOnMouseUp) {
    if (onCheckbox) {
      bool allow = true;
      if (OnShowCheckbox) OnShowCheckbox(this, cb, allow);
      if (allow) CheckboxClick(cb);
    } else if (onButton) {
      if (OnButtonClick && !fDestroying) OnButtonClick(this, bi, bb);
    } else if (!fHaveMultiselected && (MouseInteract & mmiSelect) &&
               AllowSelection(HitEntry(x, y, CheckThumbBoundsOnSelect))) {
      ClickAt(x, y, modifiers);
    }
  } else if ((MouseInteract & mmiSelect) && !fChangedSel && !onCheckbox && !onButton) {
    // fSelectIdxOnMouseUp is -1 if Ctrl, Shift or a forced Ctrl was in play, which keeps the rest
    // of the selection.
    if (fHSIdxSelected && (MultiSelectionOptions & lxmoOptimizeForDragging) && fSelectIdxOnMouseUp >= 0) {
      // A plain click on one of several selected entries leaves it alone selected.
      DeselectAll(true);
      SetSelectedImage(fSelectIdxOnMouseUp);
    } else if (AllowSelection(HitEntry(x, y, CheckThumbBoundsOnSelect))) {
      ClickAt(x, y, modifiers);
    }
  }
  if (MouseInteract & mmiScroll) SetViewXY(fHSVX1 + fHSX1 - x, fHSVY1 + fHSY1 - y);
  // The wait is no shorter than the double-click interval, so a second click can still cancel the
  // editor.
  if (fPrevSelectedImage >= 0 && fSelectedImage == fPrevSelectedImage && !ctrl && !shift && !ReadOnly)
    fHost.StartTimer(kTimerCaptionEditor, std::max(250, fHost.DoubleClickInterval()));
}

void TLXCustomMView::DoubleClick(int button, int modifiers, int x, int y) {
  fDoubleClicking = true;
  MouseDown(button, modifiers, x, y);
  fDoubleClicking = false;
  if (OnDblClick && !fDestroying) OnDblClick(this);
  // A pending caption editor gives way to the double click.
  fPrevSelectedImage = -1;
  fHost.KillTimer(kTimerCaptionEditor);
}

void TLXCustomMView::MouseLeave() {
  // Clearing the last position makes TrackHover start afresh when the pointer returns.
  if (fHoverImage >= 0 && fLockPaint == 0) SetHoverImage(-1);
  fHoverLastPos = {-1, -1};
}

void TLXCustomMView::FocusChanged() {
  // The fill and border colours in DrawCell depend on the focus only with this option.
  if (HideSelectionOnDefocus) fHost.InvalidateAll();
}

void TLXCustomMView::TimerTick(int id) {
  switch (id) {
    case kTimerAutoScroll: {
      // The release may never reach the view, so each tick checks the button itself and ends the
      // scrolling.
      if (!fMDown || !(fHost.Buttons() & lxmbLeft)) {
        fAutoScrolling = false;
        fHost.KillTimer(kTimerAutoScroll);
        return;
      }
      TLXPoint p = fHost.CursorPos();
      if (p.X == -1 && p.Y == -1) p = {fLastMouseX, fLastMouseY};
      MouseMove(0, p.X, p.Y);
      fHost.InvalidateAll();
      break;
    }
    case kTimerCaptionEditor:
      // Stopped first, so that the timer acts only once.
      fHost.KillTimer(kTimerCaptionEditor);
      // The state may have changed while waiting: decide on what holds now.
      if (fPrevSelectedImage >= 0 && fPrevSelectedImage == fSelectedImage && !fDestroying) ShowTextEditor(true);
      break;
    case kTimerDragScroll: DragScrollTick(); break;
    case kTimerAttachedRefresh: RefreshAttachedViewNow(); break;
    case kTimerDpiChange: DpiChangeTick(); break;
    default: break;
  }
}
