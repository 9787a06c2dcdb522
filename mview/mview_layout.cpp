// Grid geometry and the layout pass.
#include "mview/mview.h"
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// NaN gives 0, because clamp would pass it through and its conversion to int is undefined. The
// clamp to plus or minus 1e9 keeps other values, infinities included, within int.
int Trunc(double v) {
  if (!(v == v)) return 0;
  return (int)std::trunc(std::clamp(v, -1e9, 1e9));
}
// Under the default rounding mode a half goes to the even neighbour: 37.5 gives 38 and 112.5 gives
// 112.
int RoundEven(double v) { return (int)std::nearbyint(std::clamp(v, -1e9, 1e9)); }
}  // namespace

// A nonzero outer margin counts for both axes; at 0 the borders between cells serve as the margin.
TLXPoint TLXCustomMView::MarginPoint() const {
  return fOuterMargin ? TLXPoint{fOuterMargin, fOuterMargin} : TLXPoint{fHorizBorder, fVertBorder};
}

// A set width is returned as it is. Otherwise the control's width is shared among the columns: 800
// wide, margin 10, 4 columns and a 16 pixel scroll bar give 194 without the bar and 190 with it.
int TLXCustomMView::EffectiveDesignWidth() const {
  if (fThumbWidth > 0) return fThumbWidth;
  const int cols = fGridWidth > 0 ? fGridWidth : 1;
  const TLXPoint m = MarginPoint();
  const int cw = fHost.ControlWidth();
  const int wide = (cw - 2 * m.X - 4) / cols;
  const int narrow = (cw - 2 * m.X - fHost.ScrollBarExtent() - 4) / cols;
  // Rounds up to whole rows. The 64-bit type carries over to the product with the row height
  // below, which could pass the int range in a long list.
  const int64_t rows = (fFilteredCount + cols - 1) / cols;
  const int th = fThumbHeight > 0 ? fThumbHeight : RoundEven(wide * 0.75);
  // The narrow width is taken when the rows would reach the bottom of the control, since a
  // vertical scroll bar then takes its share, or when bars always show.
  int w = (rows * (th + fVertBorder) >= fHost.ControlHeight() - m.Y - 4 || fScrollBarsAlwaysVisible) ? narrow : wide;
  w = std::max(w, 50);
  // Takes the zoom out again, because ThumbSizeInfo multiplies the design width by it. The lower
  // limit of 50 above therefore holds for zoomed pixels, not for design pixels.
  return std::max(1, Trunc(w / fZoom * 100.0));
}

// Without a set height the thumbnail is three quarters as high as it is wide, so an automatic
// width makes the height follow the control too.
int TLXCustomMView::EffectiveDesignHeight() const {
  return fThumbHeight > 0 ? fThumbHeight : std::max(1, RoundEven(EffectiveDesignWidth() * 0.75));
}

// A negative gap means "not set" and borrows the first set one from the others, or 0 when none is
// set. Left -1 with upper 6 gives 6.
int TLXCustomMView::ResolveGap(int g, bool horizontal) const {
  if (g >= 0) return g;
  // Only a horizontal gap prefers the left one. For a vertical gap the -1 in the first slot never
  // matches, so the search starts at the upper gap.
  const int order[5] = {horizontal ? fLeftGap : -1, fUpperGap, fLeftGap, fBottomGap, fRightGap};
  for (int v : order)
    if (v >= 0) return v;
  return 0;
}

// Stores the height of one caption row: the font's text height, plus the text margin and 2 pixels
// except for the info row (2). A row that nobody uses is stored as 0 and takes no room.
void TLXCustomMView::MeasureRow(int pos, bool clearIfNone) const {
  if (clearIfNone && fDefaultText[pos] == lxdtNone) {
    fRowHeight[pos] = 0;
    return;
  }
  fRowHeight[pos] = fHost.TextHeight(fFonts[pos]) + (pos != 2 ? fTextMargin + 2 : 0);
}

int TLXCustomMView::CaptionRowHeight(int pos) const {
  // -13 marks a height not measured yet. The walk over the entries can visit the whole list, so
  // its result is kept until something puts the marker back, as DpiChangeTick does.
  if (fRowHeight[pos] == -13) {
    // A default text settles the question at once; otherwise a single entry with its own text for
    // this row is enough to give every cell the row.
    bool any = fDefaultText[pos] != lxdtNone;
    for (int i = 0, n = ImageCount(); i < n && !any; ++i) {
      TLXImageInfo* e = Entry(i);
      any = !(pos == 0 ? e->TopText : pos == 1 ? e->BottomText : e->InfoText).empty();
    }
    MeasureRow(pos, !any);
  }
  return fRowHeight[pos];
}

// Gives the space between the cell's edges and its picture, caption rows included. ThumbSizeInfo
// subtracts it to get the image box.
TLXRect TLXCustomMView::GapRect() const {
  TLXRect g{ResolveGap(fLeftGap, true), ResolveGap(fUpperGap, false), ResolveGap(fRightGap, true),
            ResolveGap(fBottomGap, false)};
  if (SideTextBlockWidth() > 0) {
    // With the text beside the picture no caption rows are added, and both vertical gaps become
    // their mean so that the picture sits in the middle: 7 and 4 give 5 each.
    g.Top = g.Bottom = (g.Top + g.Bottom) / 2;
  } else if (ShowText) {
    // A set gap above 12 is not widened for its caption row. The raw setting is tested, so an
    // unset, negative gap counts as small; the info row is added regardless.
    if (fUpperGap <= 12) g.Top += CaptionRowHeight(0);
    g.Bottom += CaptionRowHeight(2);
    if (fBottomGap <= 12) g.Bottom += CaptionRowHeight(1);
  }
  return g;
}

// Width of the text beside the thumbnail, 0 in styles that have none. A set width wins, then the
// column sum, then the whole rest of a single-column grid, then a multiple of the thumbnail's
// size.
int TLXCustomMView::SideTextBlockWidth() const {
  if (fStyle != lxmsFlatAndWide && fStyle != lxmsColumns && fStyle != lxmsFilenames) return 0;
  const TLXPoint m = MarginPoint();
  const int client = fHost.HasWindow() ? fHost.ClientWidth() : fHost.ControlWidth();
  const int ew = Trunc(EffectiveDesignWidth() * fZoom / 100);
  // This is the upper limit for each choice below. Client 400, margin 10 and thumbnail 100 leave
  // 280, so a wanted 300 is cut to 280.
  const int avail = client - ew - 2 * m.X;
  int wanted;
  if (fTextBlockWidth >= 0) wanted = fTextBlockWidth;
  else if (fStyle == lxmsColumns) wanted = TextColumnWidthInForce(0) + TextColumnWidthInForce(1) + TextColumnWidthInForce(2);
  else if (fCurrentGridWidth == 1) wanted = avail;
  else if (fStyle == lxmsFilenames) wanted = Trunc(EffectiveDesignHeight() * fZoom / 100) * 12;
  else wanted = ew * 3;
  // A control narrower than its thumbnail gives no text block rather than a negative one.
  return std::max(0, std::min(avail, wanted));
}

// Works out all three text columns on each call, as they compete for the same room, and returns
// column k. A stored width of -1 asks for an equal share of what the fixed columns leave.
int TLXCustomMView::TextColumnWidthInForce(int k) const {
  if (fStyle != lxmsColumns) return 0;
  const TLXPoint m = MarginPoint();
  const int client = fHost.HasWindow() ? fHost.ClientWidth() : fHost.ControlWidth();
  int avail = client - Trunc(EffectiveDesignWidth() * fZoom / 100) - 2 * m.X;
  // Room kept for the thumb buttons, unless they would take more than a quarter.
  int c = 0;
  // Stacked buttons need the width of one, buttons side by side the width of all, each with its
  // spacing.
  if (fButtons.Count > 0)
    c = fButtons.VertAlignment ? fButtons.Spacing + fButtons.Width : fButtons.Count * (fButtons.Width + fButtons.Spacing);
  if (avail / 4 < c) c = 0;
  // A set block width only narrows the room; one that does not fit is ignored here.
  if (fTextBlockWidth > 0 && avail >= fTextBlockWidth) avail = fTextBlockWidth;
  if (avail < 1) return 0;
  int w[3];
  // A column without a default text gets 0 and drops out of the sharing, whatever its stored
  // width.
  for (int i = 0; i < 3; ++i) w[i] = fDefaultText[i] != lxdtNone ? fTextColumnWidths[i] : 0;
  int g = c, n = 0;
  for (int v : w) {
    if (v != -1) g += v;
    else ++n;
  }
  // Fixed widths that do not fit shrink in proportion: 200, 100 and 100 in 300 pixels, without
  // buttons, become 150, 75 and 75. Setting g to avail then leaves nothing for the -1 columns.
  if (avail < g && g > 0) {
    for (int& v : w)
      if (v > 0) v = Trunc(double(avail) * v / g);
    g = avail;
  }
  // With 300 pixels, no buttons and widths 100, -1 and -1, each open column gets (300 - 100) / 2 =
  // 100. The division drops any remainder.
  int width = w[k] == -1 ? (n ? (avail - g) / n : 0) : w[k];
  // The last column that shows (info, else bottom, else top) takes the buttons' room.
  if (c > 0 && width > 0) {
    // Open columns still hold -1 in w, so the test against 0 counts them as shown.
    const int last = w[2] != 0 ? 2 : w[1] != 0 ? 1 : 0;
    if (k == last) width += c;
  }
  return width;
}

// The header exists only in the columns style and borrows the info row's height. GridOrigin moves
// the cells below it and ImageAtPos finds no entry inside it.
int TLXCustomMView::HeaderHeight() const {
  if (fStyle != lxmsColumns) return 0;
  const int info = CaptionRowHeight(2);
  return info > 0 ? ResolveGap(fUpperGap, false) + info + ResolveGap(fBottomGap, false) + 2 : 0;
}

// itsImage is the cell less its gaps, the cell size adds the side text, and itsOuter adds the
// borders as well. The last is the distance from one cell to the next, by which LayoutPass places
// and ImageAtPos divides.
TLXPoint TLXCustomMView::ThumbSizeInfo(TLXThumbSizeType data, bool checkSoftShadow) const {
  const int ew = EffectiveDesignWidth(), eh = EffectiveDesignHeight();
  int w = Trunc(ew * fZoom / 100), h = Trunc(eh * fZoom / 100);
  if (data == itsImage) {
    const TLXRect g = GapRect();
    w -= g.Left + g.Right;
    h -= g.Top + g.Bottom;
    if (checkSoftShadow && SoftShadow.Enabled) {
      const int s = SoftShadow.Extent();
      // Measured before zoom and without caption rows. Under 50 pixels the shadow is deducted only
      // when it is at most half this height, so it cannot eat up a small picture.
      const int ih = eh - ResolveGap(fUpperGap, false) - ResolveGap(fBottomGap, false);
      if (ih >= 50 || ih / 2 >= s) {
        w -= s;
        h -= s;
      }
    }
  } else {
    w += SideTextBlockWidth();
    if (data == itsOuter) {
      w += EffectiveHorizBorder();
      h += fVertBorder;
    }
  }
  // Never 0: every division by a cell size stays defined.
  return {std::max(1, w), std::max(1, h)};
}

// Spreads the width left over beside the columns over the borders. One row for everything, a
// single column and the filenames style keep the plain border.
int TLXCustomMView::EffectiveHorizBorder() const {
  if (!HasOption(lxtxAutoPadThumbnailColumns) || fStyle == lxmsFilenames || fCurrentGridWidth == 1 || fGridWidth == 0)
    return fHorizBorder;
  const TLXPoint m = MarginPoint();
  // This has to ask for the cell size: asking for itsOuter would call this method again without
  // end.
  const int cw = ThumbSizeInfo(itsCell).X + fHorizBorder;
  const int client = fHost.ClientWidth();
  int n = fCurrentGridWidth;
  // -1 means as many columns as fit, so they are counted here with the plain border.
  if (n == -1 && fHost.HasWindow()) n = (client - m.X) / cw;
  // A row that the entries cannot fill is not padded, so a few entries stay together instead of
  // drifting apart.
  if (n <= 1 || fFilteredCount < n) return fHorizBorder;
  // Client 1000, margin 10, cell 180 and border 10 fit 5 columns and leave 40; shared by 6 this
  // adds 6, a border of 16. Dividing by n + 1 keeps the padding from costing a column.
  return fHorizBorder + std::max(0, (client - m.X - cw * n) / (n + 1));
}

// fCurrentGridWidth holds a real count, 0 for everything in one row, or -1 for as many as fit.
// LayoutPass must have set it and fFilteredCount for the current list.
int TLXCustomMView::CalcGridWidth() const {
  if (fStyle == lxmsColumns) return 1;
  // With an automatic width the design width is made for GridWidth columns.
  if (fThumbWidth <= 0) return fGridWidth > 0 ? fGridWidth : 1;
  if (fCurrentGridWidth != -1) return fCurrentGridWidth == 0 ? fFilteredCount : fCurrentGridWidth;
  if (!fHost.HasWindow()) return fFilteredCount > 0 ? 1 : 0;
  const int v = (fHost.ClientWidth() - MarginPoint().X) / ThumbSizeInfo(itsOuter).X;
  // Even a client narrower than one cell shows one column as long as there are entries; only an
  // empty list gives 0.
  return std::max(v, fFilteredCount > 0 ? 1 : 0);
}

// Rounds up so that a part-filled last row counts: 11 entries in 4 columns make 3 rows.
int TLXCustomMView::CalcGridHeight() const {
  const int cols = CalcGridWidth();
  if (cols <= 0 || fFilteredCount <= 0) return 0;
  return (fFilteredCount + cols - 1) / cols;
}

// Where the first cell starts on the scrolled plane. LayoutPass and ImageAtPos still raise the
// result to a least margin.
TLXPoint TLXCustomMView::GridOrigin() const {
  const int client = fHost.ClientWidth();
  const TLXPoint outer = ThumbSizeInfo(itsOuter);
  // Relies on the column count of the latest pass, which is why LayoutPass stores
  // fDisplayedColumns before it asks for the origin.
  const int cols = std::max(0, fDisplayedColumns);
  TLXPoint o{fOuterMargin, fOuterMargin};
  if (fDisplayMode == mdGrid && HasOption(lxtxCenterThumbnailColumn)) {
    // Each column's distance includes a border after the cell. For several columns one border is
    // added back so that the visible cells are centred: client 1000, border 10 and 4 columns of
    // 200 start at 105.
    if (fCurrentGridWidth == 1) o.X = (client - outer.X) / 2;
    else if (fCurrentGridWidth != 0) o.X = std::max(0, (client + EffectiveHorizBorder() - outer.X * cols) / 2);
  } else if (fDisplayMode == mdGrid && fHost.RightToLeft()) {
    o.X = std::max(0, client - fOuterMargin - outer.X * cols);
  }
  const int header = HeaderHeight();
  if (header >= 1) o.Y += header + 4;
  // A single centred row is placed by the client height, which replaces the header offset set
  // above.
  if (fDisplayMode == mdGrid && HasOption(lxtxCenterThumbnailColumn) && fCurrentGridWidth == 0)
    o.Y = (fHost.ClientHeight() - ThumbSizeInfo(itsCell).Y) / 2;
  return o;
}

// An empty filter, "*" or no filter field lets everything through; an OnFilter handler makes the
// filter active by itself.
bool TLXCustomMView::FilterActive() const {
  return (!fFilter.empty() && fFilter != "*" && fFilterField != lxsbNone) || OnFilter;
}

// Rebuilds the list of shown entries and gives each its place on the plane, without painting or
// scrolling. Returns whether the column count changed, which UpdateEx uses to decide on centring
// the selection.
bool TLXCustomMView::LayoutPass() {
  ++fLayoutPasses;
  const int n = ImageCount();
  // The visible entries are counted first, so that "all in one row" knows this pass's count.
  const bool filter = FilterActive();
  if (filter || fFilteredCount != n) fCheckedCount = -1;  // the visible set may change
  if (!filter) {
    fVisible.resize((size_t)n);
    std::iota(fVisible.begin(), fVisible.end(), 0);
  } else {
    fVisible.clear();
    for (int i = 0; i < n; ++i) {
      TLXImageInfo* e = fMBitmap->ImageInfo(i);
      bool show = MatchesFilter(i);
      // The handler runs after the built-in test and show is read only afterwards. With no filter
      // text set, the handler is what makes this branch run.
      if (OnFilter) OnFilter(this, i, e->Filename, show);
      e->Filtered = !show;
      if (show) fVisible.push_back(i);
      else e->row = e->col = -1;
    }
  }
  fFilteredCount = (int)fVisible.size();
  fCurrentGridWidth = fGridWidth;
  // At any zoom but 100, -1 and 0 are replaced by the actual column count, so that the later size
  // calls in this pass work with a fixed number. It needs the new fFilteredCount.
  if (fZoom != 100) fCurrentGridWidth = CalcGridWidth();
  const int cols = CalcGridWidth();
  const int prev = fDisplayedColumns;
  fDisplayedColumns = cols;
  const TLXPoint outer = ThumbSizeInfo(itsOuter), cell = ThumbSizeInfo(itsCell);
  const TLXPoint o = GridOrigin(), m = MarginPoint();
  const bool rtl = fDisplayMode == mdGrid && fHost.RightToLeft();
  // ImageAtPos repeats this start position to turn a point back into a cell; a change to one must
  // be made in the other.
  const int addX = std::max(o.X, HasOption(lxtxCenterThumbnailColumn) ? EffectiveHorizBorder() : m.X);
  const int addY = std::max(o.Y, m.Y);
  const bool single = fDisplayMode == mdSingle;
  const bool centreSingle = single && HasOption(lxtxCenterSingleFrame) && fHost.HasWindow();
  int vw = 0, vh = 0, i = 0, r = 0;
  for (int idx : fVisible) {
    TLXImageInfo* e = fMBitmap->ImageInfo(idx);
    // Right to left, the first entry goes into the rightmost column: with 4 columns, i = 0 lands
    // at 3 cell widths.
    int x = outer.X * (rtl ? cols - i - 1 : i), y = outer.Y * r;
    if (!single) {
      x += addX;
      y += addY;
    } else if (centreSingle) {
      x = std::max(x, (fHost.ClientWidth() - 2 * fOuterMargin - cell.X) / 2);
      y = std::max(y, (fHost.ClientHeight() - 2 * fOuterMargin - cell.Y) / 2);
    }
    e->X = x;
    e->Y = y;
    e->row = r;
    e->col = i;
    e->Filtered = false;
    vw = std::max(vw, x);
    vh = std::max(vh, y);
    // In single mode neither i nor r moves on, so all frames lie on the same spot.
    if (single || i + 1 == cols) {
      i = 0;
      if (!single) ++r;
    } else {
      ++i;
    }
  }
  // The plane ends one full cell step after the furthest cell origin. An empty list still gets the
  // size of one step.
  fVWidth = vw + outer.X;
  fVHeight = vh + outer.Y;
  return prev != cols;
}

int TLXCustomMView::MaximumViewX() const { return std::max(fVWidth - fHost.ClientWidth(), 0); }
int TLXCustomMView::MaximumViewY() const { return std::max(fVHeight - fHost.ClientHeight(), 0); }
// The plane holds the leading margin; the same margin after the last cell keeps it reachable.
int TLXCustomMView::ScrollLimitX() const { return std::max(fVWidth + fOuterMargin - fHost.ClientWidth(), 0); }
int TLXCustomMView::ScrollLimitY() const { return std::max(fVHeight + fOuterMargin - fHost.ClientHeight(), 0); }

int TLXCustomMView::LineStep(TLXScrollBarKind bar) const {
  const TLXPoint o = ThumbSizeInfo(itsOuter);
  return bar == sbHorizontal ? o.X : o.Y;
}

// Lays out again and settles scroll bars, view position and selection. While updates or painting
// are locked it does nothing, and fInPass turns away calls that handlers make during the pass.
void TLXCustomMView::UpdateEx(bool updateCache, bool repositionSelection) {
  if (fLockUpdate > 0 || fLockPaint > 0 || fInPass || fDestroying || !fHost.HasWindow()) return;
  fInPass = true;
  if (updateCache) ClearAllDisplayThumbnails();
  // Cleared caches and a moved selection leave the caption editor over stale text: it closes.
  if (updateCache || repositionSelection) HideTextEditor(false);
  bool colsChanged = LayoutPass();
  // Scroll bars change the client area, which can change the layout, which can change the bars
  // again. The limit of 9 rounds ends a case where the two would keep flipping.
  for (int round = 0; round < 9; ++round) {
    const int lx = ScrollLimitX(), ly = ScrollLimitY();
    // A plane that shrank can leave the view beyond its end, so the view is pulled back before the
    // bars are set from it.
    if (fViewX > lx || fViewY > ly) {
      fViewX = std::min(fViewX, lx);
      fViewY = std::min(fViewY, ly);
      if (OnViewChange) OnViewChange(this, 0);
    }
    if (!ApplyScrollBars(ImageCount() > 0)) break;
    colsChanged |= LayoutPass();
  }
  SyncScrollBarPositions();
  fLastDpr = fHost.DevicePixelRatio();
  // Cleared before the steps below, so that an update they lead to is not turned away.
  fInPass = false;
  // A new column count moves entries to other rows, so the old view position says nothing; the
  // selection is centred whether or not the caller asked for it.
  if (colsChanged) CenterSelected();
  else if (repositionSelection) ScrollSelectionIntoView();
  // A selected entry hidden by the filter gives way to the nearest shown one.
  fHost.InvalidateAll();
  ReselectNearest();
  FollowTextEditor();
  RefreshAttachedView();
}

// Converts the place given by the latest LayoutPass to client coordinates. Right and Bottom lie
// one past the last pixel; an unknown index gives an empty rectangle.
TLXRect TLXCustomMView::CellRect(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return {};
  const TLXPoint c = ThumbSizeInfo(itsCell);
  return LXRect(e->X - fViewX, e->Y - fViewY, e->X - fViewX + c.X, e->Y - fViewY + c.Y);
}

int TLXCustomMView::ImageAtGridPos(int row, int col) const {
  const int p = row * CalcGridWidth() + col;
  if (p < 0) return -1;
  // A place past the last shown entry returns the place number itself. With 10 unfiltered entries
  // in 4 columns, row 2 column 3 gives 11, which ImageAtPos recognises as too large.
  return p < (int)fVisible.size() ? fVisible[(size_t)p] : p;
}

// The inverse of LayoutPass: adds the scroll position, takes off the start offset and divides by
// the cell step. Returns -1 where there is no shown entry.
int TLXCustomMView::ImageAtPos(int x, int y, bool checkBounds) const {
  if (fDisplayMode == mdSingle) return fVisibleFrame < ImageCount() ? fVisibleFrame : -1;
  // The header does not scroll, so the point is compared before the view offset is added.
  if (y < HeaderHeight()) return -1;
  const int cols = CalcGridWidth(), rows = CalcGridHeight();
  if (cols <= 0 || rows <= 0) return -1;
  const TLXPoint outer = ThumbSizeInfo(itsOuter);
  const TLXPoint o = GridOrigin(), m = MarginPoint();
  const int ox = std::max(o.X, HasOption(lxtxCenterThumbnailColumn) ? EffectiveHorizBorder() : m.X);
  const int oy = std::max(o.Y, m.Y);
  const int vx = x + fViewX - ox, vy = y + fViewY - oy;
  if (vx < 0 || vy < 0) return -1;
  // Points beyond the last column or row are pulled into it; only checkBounds below turns them
  // away.
  int col = std::min(vx / outer.X, cols - 1);
  const int row = std::min(vy / outer.Y, rows - 1);
  if (fDisplayMode == mdGrid && fHost.RightToLeft()) col = cols - col - 1;
  int idx = ImageAtGridPos(fCurrentGridWidth == 0 ? 0 : row, col);
  // With lxmoRegion a place after the end counts as the last entry instead of a miss.
  if (idx >= ImageCount()) idx = (MultiSelectionOptions & lxmoRegion) ? ImageCount() - 1 : -1;
  if (idx < 0) return -1;
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filtered) return -1;
  if (checkBounds) {
    const TLXRect c = CellRect(idx);
    if (x < c.Left || x > c.Right || y < c.Top || y > c.Bottom) return -1;
  }
  return idx;
}

// Gives the index at which a dropped item would go. The column may equal cols, the place after a
// row's last cell: column 4 of 4 in row 1 gives 8, the start of row 2.
int TLXCustomMView::InsertingPoint(int x, int y) const {
  const int cols = CalcGridWidth();
  const TLXPoint outer = ThumbSizeInfo(itsOuter), o = GridOrigin();
  int col = std::max(0, (x + fViewX - o.X) / outer.X);
  if (cols > 0) col = std::min(col, cols);
  int row = std::max(0, (y + fViewY - o.Y) / outer.Y);
  const int rows = CalcGridHeight();
  if (rows > 0) row = std::min(row, rows);
  return std::min(col + row * cols, ImageCount());
}

bool TLXCustomMView::IsVisibleInRect(int idx, const TLXRect& r) const {
  if (!Entry(idx)) throw ELXException("Index out of bounds");
  const TLXRect c = CellRect(idx);
  // Inclusive rectangles, as the edge tests count the last pixel.
  return c.Left <= r.Right && r.Left <= c.Right - 1 && c.Top <= r.Bottom && r.Top <= c.Bottom - 1;
}

bool TLXCustomMView::IsVisible(int idx) const {
  if (!Entry(idx)) return false;
  // Tests against the whole control, whereas GetImageVisibility uses the client area. The index is
  // checked first, so the exception in IsVisibleInRect is not reached from here.
  return IsVisibleInRect(idx, LXRect(0, 0, fHost.ControlWidth() - 1, fHost.ControlHeight() - 1));
}

// Returns 2 for a cell wholly inside the client area, 1 for one that is partly inside and 0 for
// one outside or filtered out. A cell larger than the client can reach only 1.
int TLXCustomMView::GetImageVisibility(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filtered) return 0;
  const TLXRect c = CellRect(idx);
  const int cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  const int l = c.Left, r = c.Right - 1, t = c.Top, b = c.Bottom - 1;
  auto inX = [&](int v) { return v >= 0 && v < cw; };
  auto inY = [&](int v) { return v >= 0 && v < ch; };
  if (inX(l) && inX(r) && inY(t) && inY(b)) return 2;
  const bool crossX = l < cw && r >= 0, crossY = t < ch && b >= 0;
  return crossX && crossY ? 1 : 0;
}

void TLXCustomMView::CenterSelected() {
  TLXImageInfo* e = Entry(fSelectedImage);
  if (!e || !fHost.HasWindow()) return;
  const TLXPoint c = ThumbSizeInfo(itsCell);
  // An entry at 1000 with a cell of 200 in a client of 600 asks for view position 800, which shows
  // the cell from 200 to 400.
  SetViewXY(e->X - (fHost.ClientWidth() - c.X) / 2, e->Y - (fHost.ClientHeight() - c.Y) / 2);
}

void TLXCustomMView::CenterFrame() {
  if (fSelectedImage < 0) return;
  TLXImageInfo* e = Entry(fVisibleFrame);
  if (!e) return;
  const TLXPoint c = ThumbSizeInfo(itsCell);
  SetViewXY(e->X - (fHost.ClientWidth() - c.X) / 2, e->Y - (fHost.ClientHeight() - c.Y) / 2);
}

// The offset is added to the view position, so a positive x or y pushes the entry's corner past
// the left or top edge.
void TLXCustomMView::DisplayImageAt(int idx, int x, int y) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filtered) return;
  SetViewXY(e->X + x, e->Y + y);
}

void TLXCustomMView::ScrollSelectionIntoView() {
  if (fLockUpdate > 0 || !fHost.HasWindow() || fSelectedImage < 0 || ImageCount() == 0) return;
  // A selection left beyond the end of a shortened list moves to the last shown entry, or to none.
  if (fSelectedImage >= ImageCount()) fSelectedImage = fVisible.empty() ? -1 : fVisible.back();
  TLXImageInfo* e = Entry(fSelectedImage);
  if (!e || e->Filtered) return;
  const TLXPoint c = ThumbSizeInfo(itsCell);
  const int cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  // Moves each axis as little as possible. The first row or column goes back to 0 so that the
  // margin shows again; a cell at 900, 200 long, in a client of 600 at view 0 gives 500.
  auto axis = [](int first, int pos, int size, int view, int client) {
    if (first == 0) return 0;
    if (pos < view) return pos;
    if (pos + size > view + client) return pos + size - client;
    return view;
  };
  SetViewXY(axis(e->col, e->X, c.X, fViewX, cw), axis(e->row, e->Y, c.Y, fViewY, ch));
}

void TLXCustomMView::SetVisibleFrame(int idx) {
  if (idx == fVisibleFrame || idx < 0 || idx >= ImageCount()) return;
  fVisibleFrame = idx;
  UpdateEx(false, false);
}

void TLXCustomMView::Resize() {
  if (fHost.DevicePixelRatio() != fLastDpr && !fDestroying) {
    // A move between screens of other densities brings a burst of resizes: the view stays locked
    // and re-lays out once, when they have stopped for twice the processing delay. Its caption
    // editor closes now: its font and place belong to the old density.
    HideTextEditor(false);
    // Locked only by the first resize of a burst, because DpiChangeTick unlocks once. Later ones
    // just restart the wait.
    if (fDpiChangeStart < 0) LockUpdate();
    fDpiChangeStart = fHost.NowMs();
    fHost.StartTimer(kTimerDpiChange, DpiChangeWait());
    return;
  }
  // Only an automatic thumbnail width follows the control's size, so only then do the display
  // thumbnails have to be made again.
  UpdateEx(fThumbWidth <= 0, false);
}

int TLXCustomMView::DpiChangeWait() const { return std::max(1, 2 * std::max(0, LXMViewSettings().ProcessingDelay)); }

void TLXCustomMView::DpiChangeTick() {
  if (fDpiChangeStart < 0) {
    fHost.KillTimer(kTimerDpiChange);
    return;
  }
  const int64_t waited = fHost.NowMs() - fDpiChangeStart;
  const int wait = DpiChangeWait();
  // A negative time means that the clock was set back; it counts as waited long enough, so the
  // view cannot stay locked.
  if (waited >= 0 && waited < wait) {
    fHost.StartTimer(kTimerDpiChange, (int)(wait - waited));  // ticks early on some hosts: wait the rest
    return;
  }
  fHost.KillTimer(kTimerDpiChange);
  // Reset before the unlock, so that a density change noticed while laying out starts a new wait
  // with its own lock.
  fDpiChangeStart = -1;
  // Display thumbnails, caption heights and check boxes are all made at the device density.
  for (int& h : fRowHeight)
    if (h > 0) h = -13;
  UnlockUpdate();  // the last unlock re-lays out and makes the display thumbnails again
  ScrollSelectionIntoView();
}
