// Navigation: the nearest-visible search, keyboard moves through the grid (SelectSeek), Seek,
// and the search by first letter.
#include "mview/mview.h"
#include <algorithm>
#include <climits>

// Walks from start in direction dir and returns the entry where count unfiltered ones have been
// passed. A count of 0 accepts start itself, or else the nearest visible entry. An empty list
// gives -1.
int TLXCustomMView::NearestVisible(int start, int dir, int count, bool allowTurn) const {
  const int n = ImageCount();
  if (n == 0) return -1;
  if (start >= n) {
    // INT_MAX stands for the end of the list and forces the walk backward; other values past the
    // end just become the last entry.
    if (start == INT_MAX) dir = -1;
    start = n - 1;
  }
  // Nothing current (-1): stepping forward begins at entry 0.
  if (start < -1 || (start < 0 && count == 0)) start = 0;
  auto visible = [&](int i) { return !fMBitmap->ImageInfo(i)->Filtered; };
  if (count == 0) {
    if (visible(start)) return start;
    count = 1;
    allowTurn = true;
  }
  if (n == 1) return start < 0 && visible(0) && dir > 0 ? 0 : start;
  dir = dir < 0 ? -1 : 1;
  int i = start, counted = 0;
  bool turned = false;
  for (;;) {
    const int next = i + dir;
    if (next < 0 || next >= n) {
      // The turn happens once, and not after a visible entry was counted. With five entries of
      // which 0 and 1 are visible, start 3 and dir 1 pass 4, turn, pass 2 and return 1.
      if (allowTurn && counted == 0 && !turned) {
        // Everything passed so far was hidden: the other way from the start.
        turned = true;
        dir = -dir;
        i = start;
        continue;
      }
      // With too few visible entries on that side the answer is start, not the furthest one
      // reached, so callers see no move.
      return start;
    }
    i = next;
    if (visible(i) && ++counted == count) return i;
  }
}

bool TLXCustomMView::SelectSeek(TLXSeek pos) { return SelectSeekEx(pos, -1); }

// Finds the target first, asks AllowSelection, and changes the selection after that, so a refusal
// leaves everything as it was. An anchor of 0 or more selects the range between it and the target.
bool TLXCustomMView::SelectSeekEx(TLXSeek pos, int anchor) {
  const int n = ImageCount();
  if (n == 0) return false;
  fHoverLastPos = {-1, -1};
  const int cols = std::max(1, CalcGridWidth());
  const TLXPoint m = MarginPoint(), outer = ThumbSizeInfo(itsOuter);
  // At least one row per page, so that Page Up/Down move in a view shorter than one cell.
  const int rows = std::max(1, (fHost.ClientHeight() - 2 * m.Y - fVertBorder) / std::max(1, outer.Y));
  // In a grid that runs from right to left the arrow keys swap, while iskNext and iskPrior keep
  // following the entry order.
  if (fHost.RightToLeft() && fDisplayMode == mdGrid) {
    if (pos == iskLeft) pos = iskRight;
    else if (pos == iskRight) pos = iskLeft;
  }
  const int cur = fSelectedImage;
  const bool oneRow = fCurrentGridWidth == 0;
  int target = -1;
  switch (pos) {
    case iskRight: case iskNext: target = NearestVisible(cur, 1, 1, false); break;
    case iskLeft: case iskPrior: if (cur >= 0) target = NearestVisible(cur, -1, 1, false); break;
    // The guard stops a move from the top row: with 4 columns, entry 3 has nothing above it. The
    // step itself counts visible entries, so filtered ones take up no column.
    case iskUp:
      if (oneRow) { if (cur >= 0) target = NearestVisible(cur, -1, 1, false); }
      else if (cur - cols >= 0) target = NearestVisible(cur, -1, cols, false);
      break;
    case iskDown:
      if (oneRow) target = NearestVisible(cur, 1, 1, false);
      else if (cur + cols < n) target = NearestVisible(cur, 1, cols, false);
      break;
    case iskFirst: target = NearestVisible(0, 1, 0, true); break;
    case iskLast: target = NearestVisible(INT_MAX, -1, 0, true); break;
    case iskPagDown: target = NearestVisible(cur, 1, cols * rows, false); break;
    case iskPagUp: if (cur >= 0) target = NearestVisible(cur, -1, cols * rows, false); break;
  }
  if (target < 0 || !AllowSelection(target)) return false;
  if (anchor >= 0) {
    // The old list goes first, so that a range shrinks as well as grows. The range builds up while
    // MultiSelecting is on; without it SelectCore would empty the list for each entry.
    EmptyList(true);
    for (int i = std::min(anchor, target), e = std::max(anchor, target); i <= e; ++i) ChangeSelection(i, true, true);
  }
  ChangeSelection(target, true, true);
  if (GetImageVisibility(fSelectedImage) != 2) SeekScroll(pos);
  return true;
}

// Brings the current entry to the edge the move is heading for: the near edge going back, the far
// edge going forward. A cell at Y 500 with height 120 in a view of 400 sets the view to 220.
void TLXCustomMView::SeekScroll(TLXSeek pos) {
  TLXImageInfo* e = Entry(fSelectedImage);
  if (!e) return;
  const TLXPoint outer = ThumbSizeInfo(itsOuter);
  const int X = e->X, Y = e->Y, cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  switch (pos) {
    case iskLeft: case iskPrior: SetViewXY(X - EffectiveHorizBorder(), Y - fVertBorder); break;
    case iskRight: case iskNext: SetViewXY(X + outer.X - cw, Y + outer.Y - ch); break;
    case iskUp: case iskPagUp:
      SetViewY(Y - fVertBorder);
      // The vertical move may already be enough, so the sideways one is made just if the cell is
      // still not fully reported as visible.
      if (GetImageVisibility(fSelectedImage) != 2) SetViewX(X - EffectiveHorizBorder());
      break;
    case iskFirst: SetViewXY(0, 0); break;
    case iskDown: case iskLast: case iskPagDown:
      SetViewY(Y + outer.Y - ch);
      if (GetImageVisibility(fSelectedImage) != 2) SetViewX(X + outer.X - cw);
      break;
  }
}

int TLXCustomMView::Seek(TLXSeekDestination destination) {
  if (ImageCount() == 0) return -1;
  // In mdSingle the shown frame is the position to move from, not the selection.
  const int cur = fDisplayMode == mdSingle ? fVisibleFrame : fSelectedImage;
  int target = -1;
  switch (destination) {
    case lxioSeekFirst: target = NearestVisible(0, 1, 0, true); break;
    case lxioSeekPrior: target = NearestVisible(cur, -1, 1, false); break;
    case lxioSeekNext: target = NearestVisible(cur, 1, 1, false); break;
    case lxioSeekLast: target = NearestVisible(INT_MAX, -1, 0, true); break;
  }
  if (target < 0 || !AllowSelection(target)) return -1;
  if (fDisplayMode == mdSingle) {
    SetVisibleFrame(target);
  } else {
    ChangeSelection(target, true, true);
    ScrollSelectionIntoView();
  }
  return target;
}

bool TLXCustomMView::SelectByLetter(char32_t c) {
  const int n = ImageCount();
  if (n == 0) return false;
  fHoverLastPos = {-1, -1};
  std::string letter;
  // The character is written as UTF-8 to match the file names: U+00E9 becomes the bytes C3 A9.
  if (c < 0x80) letter = (char)c;
  else if (c < 0x800) letter = {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
  else if (c < 0x10000) letter = {(char)(0xE0 | (c >> 12)), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
  else letter = {(char)(0xF0 | (c >> 18)), (char)(0x80 | ((c >> 12) & 0x3F)), (char)(0x80 | ((c >> 6) & 0x3F)),
                 (char)(0x80 | (c & 0x3F))};
  const std::string want = fHost.UpperCase(letter);
  // Searching begins after the current entry and wraps, so the same key pressed again goes on to
  // the next match. With 5 entries and 3 selected the order is 4, 0, 1, 2.
  const int start = fSelectedImage < 0 ? 0 : fSelectedImage + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (i == fSelectedImage) continue;
    TLXImageInfo* e = fMBitmap->ImageInfo(i);
    if (e->Filtered) continue;
    const size_t p = e->Filename.find_last_of("/\\");
    const std::string name = p == std::string::npos ? e->Filename : e->Filename.substr(p + 1);
    if (name.empty()) continue;
    // Both sides go through the host's upper case, and the comparison takes the length of the
    // wanted text, as one letter can be several bytes.
    if (fHost.UpperCase(name).compare(0, want.size(), want) == 0) {
      ChangeSelection(i, true, true);
      ScrollSelectionIntoView();
      return true;
    }
  }
  return false;
}
