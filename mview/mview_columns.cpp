// The columns style: one entry per row, its captions in text columns beside the image, a
// header naming the columns over them, and resizing a column by dragging its right edge in
// the header.
#include "mview/mview.h"
#include <algorithm>

namespace {
// Variants of one kind share a title, so a name shows "Name" with or without its extension. A kind
// not listed gets an empty title, and the header then draws that column's divider without text.
const char* KindTitle(TLXLumivexMViewDefaultText t) {
  switch (t) {
    case lxdtFilename: case lxdtFilenameNoExt: return "Name";
    case lxdtFilePath: return "Folder";
    case lxdtImageDimensions: return "Dimensions";
    case lxdtImageDimAndSize: return "Dimensions, size";
    case lxdtFileSize: return "Size";
    case lxdtFileCreateDate: case lxdtFileCreateDateTime: return "Created";
    case lxdtFileCreateDateAndSize: return "Created, size";
    case lxdtFileEditDate: case lxdtFileEditDateTime: return "Modified";
    case lxdtFileEditDateAndSize: return "Modified, size";
    case lxdtFileType: return "Type";
    case lxdtFileExt: return "Extension";
    case lxdtLayerName: return "Layer";
    case lxdtLayerCount: return "Layers";
    case lxdtLayerWidth: return "Layer width";
    case lxdtLayerHeight: return "Layer height";
    case lxdtLayerSize: return "Layer size";
    case lxdtLayerPos: return "Layer position";
    case lxdtLayerSizeAndSize: return "Layer size, size";
    case lxdtLayerSizeAndPos: return "Layer size, position";
    default: return "";
  }
}
constexpr int kEdgeGrip = 5;  // pixels either side of a column edge that take the split cursor
}  // namespace

std::string TLXCustomMView::TextColumnTitle(int k) const {
  if (k < 0 || k > 2) return "";
  return KindTitle(fDefaultText[k]);
}

// Gives the client x where the first text column starts: the grid's left edge less the horizontal
// scroll, plus the part of the cell that is not text, plus the checkbox offset. With an edge of
// 10, no scroll, a cell of 400, a text block of 300 and no checkbox offset this is 110. It must
// agree with the start that DrawColumnCaptions works out per cell, or titles and captions drift
// apart. Scrolled far right, it can be negative.
int TLXCustomMView::TextColumnsLeft() const {
  const TLXPoint o = GridOrigin(), m = MarginPoint();
  const int ox = std::max(o.X, HasOption(lxtxCenterThumbnailColumn) ? EffectiveHorizBorder() : m.X);
  return ox - fViewX + ThumbSizeInfo(itsCell).X - SideTextBlockWidth() + CheckboxOffset(true);
}

// Sums the widths up to and including column k. From a left of 110 with widths 100, 80 and 60, k =
// 1 gives 290; a k past 2 stops at the third column.
int TLXCustomMView::TextColumnRight(int k) const {
  int x = TextColumnsLeft();
  for (int i = 0; i <= k && i < 3; ++i) x += TextColumnWidthInForce(i);
  return x;
}

void TLXCustomMView::DrawColumnsHeader(Canvas& canvas, const TLXRect& paint) {
  const int hh = HeaderHeight();
  if (hh < 1 || fDisplayMode != mdGrid) return;
  const TLXRect strip = LXRect(0, 0, fHost.ClientWidth(), hh);
  if (!LXRectsMeet(strip, paint)) return;
  // Limits drawing to the header's share of the painted area; the full paint clip is put back at
  // the end for whatever is drawn next.
  canvas.SetClip(LXIntersect(strip, paint));
  const TColor face = Resolve(clBtnFace), edge = Resolve(clBtnShadow), light = Resolve(clBtnHighlight);
  canvas.FillRect(strip, face);
  canvas.Line(0, 0, strip.Right, 0, light);
  canvas.Line(0, hh - 1, strip.Right, hh - 1, edge);
  const TLXFont& f = fFonts[2];
  const TColor textColour = fHost.IsEnabled() ? Resolve(f.Color) : Resolve(clGrayText);
  const int th = fHost.TextHeight(f);
  int x = TextColumnsLeft();
  if (x > 0) canvas.Line(x - 1, 3, x - 1, hh - 3, edge);
  for (int k = 0; k < 3; ++k) {
    const int w = TextColumnWidthInForce(k);
    if (w <= 0) continue;
    // The 2 pixels beyond the margins are the one the title is shifted right by and the one the
    // divider takes. A column of 100 with a margin of 4 leaves 90 for the title.
    const std::string title = TruncateText(TextColumnTitle(k), f, w - 2 * fTextMargin - 2, lxmtsLeft);
    if (!title.empty()) canvas.DrawText(x + fTextMargin + 1, (hh - th) / 2, title, f, textColour);
    // The divider a drag moves: the column's right edge.
    canvas.Line(x + w - 1, 3, x + w - 1, hh - 3, edge);
    x += w;
  }
  canvas.SetClip(paint);
}

void TLXCustomMView::DrawColumnCaptions(Canvas& canvas, int idx, int L, int T, int W, int H, int TB,
                                        const std::string (&texts)[3], bool selected, int checkOff, int& widest) {
  int x = L + checkOff + (W - TB);
  for (int pos = 0; pos < 3; ++pos) {
    const int cw = TextColumnWidthInForce(pos);
    const int left = x;
    // The position moves on before any skip below, so an empty caption still keeps its column and
    // the later ones stay under their titles.
    x += std::max(0, cw);
    if (cw <= 0 || texts[pos].empty()) continue;
    std::string text = texts[pos];
    TLXFont f = fFonts[pos];
    TLXBackgroundStyle bgStyle = TextBackgroundStyle;
    TColor bgColor = TextBackgroundColor;
    TLXMTruncSide side = TextTruncSide;
    // The handler works on copies made for this one caption, so its changes last for this drawing
    // only. Emptying the text drops the caption and its background.
    if (OnGetTextEx) OnGetTextEx(this, idx, pos, text, f, bgStyle, bgColor, side);
    if (text.empty()) continue;
    const std::string s = TruncateText(text, f, cw - 2 * fTextMargin, side);
    if (s.empty()) continue;
    const int tw = fHost.TextWidth(f, s), th = fHost.TextHeight(f);
    const int tx = left + fTextMargin, ty = T + (H - th) / 2;
    if (bgStyle != lxbsClear) {
      const TLXRect bg = HasOption(lxtxDrawTextFullWidth) ? LXRect(left, ty, left + cw, ty + th) : LXRect(tx, ty, tx + tw, ty + th);
      if (bgStyle == lxbsSolid) canvas.FillRect(bg, Resolve(bgColor));
      else PaintStyle(canvas, bg, bg, bgStyle, bgColor, BackgroundColor2);
    }
    TColor c = Resolve(f.Color);
    // Grey for a disabled control wins over the selection colour, which wins over the caption's
    // own font colour.
    if (!fHost.IsEnabled()) c = Resolve(clGrayText);
    else if (selected && SelectedFontColor != clNone) c = Resolve(SelectedFontColor);
    canvas.DrawText(tx, ty, s, f, c);
    // Stored relative to the cell's top left corner, not to the client. A skipped caption leaves
    // its entry as it was.
    fCaptionRects[pos] = LXRect(tx - L, ty - T, tx - L + tw, ty - T + th);
    widest = std::max(widest, tw);
  }
}

// The header stays at the top of the client while the rows scroll under it: after the shown
// pixels moved, it and the rows its moved copy covers are drawn again.
void TLXCustomMView::AfterViewMove(int dx, int dy) {
  const int hh = HeaderHeight();
  if (hh < 1 || fDisplayMode != mdGrid) return;
  // With a header of 24 and a vertical move of 20 the top 44 pixels are redrawn; the absolute
  // value serves both directions.
  fHost.Invalidate(LXRect(0, 0, fHost.ClientWidth(), hh + std::abs(dy)));
  (void)dx;
}

// ---- resizing ----

bool TLXCustomMView::ColumnResizePress(int x) {
  // A press starts a resize only if an earlier ColumnResizeMove found an edge under the pointer.
  // From here a click x of 0 or more marks the drag as running.
  if (fResizingTextColIdx < 0) return false;
  fResizingTextColClickX = x;
  fResizingTextColWidth = TextColumnWidthInForce(fResizingTextColIdx);
  return true;
}

// Serves two phases: while a drag runs it sets the new width and returns, otherwise it looks for
// an edge under the pointer.
void TLXCustomMView::ColumnResizeMove(int x, int y) {
  if (fResizingTextColIdx >= 0 && fResizingTextColClickX >= 0) {
    const int k = fResizingTextColIdx;
    // Room for the text columns: client 600, less 100 of the cell outside the text and two borders
    // of 10, gives 480. A first column of 100 leaves the second at most 380.
    int avail = fHost.ClientWidth() - (ThumbSizeInfo(itsCell).X - SideTextBlockWidth()) - 2 * EffectiveHorizBorder();
    int fixed[3];
    for (int i = 0; i < 3; ++i) fixed[i] = TextColumnWidthInForce(i);
    for (int i = 0; i < k; ++i) avail -= fixed[i];
    // Measured from the press, not from the last move, so rounding or clamping never builds up:
    // width 100 pressed at 200 and moved to 230 gives 130. If no room is left the width is 0.
    const int w = std::max(0, std::min(fResizingTextColWidth + x - fResizingTextColClickX, avail));
    // Columns left of it keep the widths they show; those right of it share what is left.
    for (int i = 0; i < k; ++i) fTextColumnWidths[i] = fixed[i];
    fTextColumnWidths[k] = w;
    for (int i = k + 1; i < 3; ++i) fTextColumnWidths[i] = -1;
    UpdateEx(false, false);
    fHost.InvalidateAll();
    return;
  }
  // Forgotten on every move without a drag, so leaving the edge disarms the next press.
  fResizingTextColIdx = -1;
  if (fStyle == lxmsColumns && fDisplayMode == mdGrid && y >= 0 && y < HeaderHeight()) {
    const int cellRight = TextColumnsLeft() + SideTextBlockWidth();
    if (x < cellRight || fTextBlockWidth >= 0 || TextColumnWidthInForce(2) == 0) {
      for (int k = 0; k < 3; ++k) {
        const int right = TextColumnRight(k);
        // Where two edges are within reach the left one wins: at 113, edges at 110 and 116 are
        // both 3 away and 110 is taken. Zero-width columns are passed over.
        if (TextColumnWidthInForce(k) > 0 && right > 0 && std::abs(right - x) <= kEdgeGrip) {
          fResizingTextColIdx = k;
          break;
        }
      }
    }
  }
  if (fResizingTextColIdx >= 0 && !fSplitCursor) {
    fSplitCursor = true;
    fHost.SetCursor(lxcrHSplit);
  } else if (fResizingTextColIdx < 0 && fSplitCursor) {
    fSplitCursor = false;
    fHost.SetCursor(lxcrDefault);
  }
}

bool TLXCustomMView::ColumnResizeRelease() {
  if (fResizingTextColIdx < 0 || fResizingTextColClickX < 0) return false;
  // The column index stays, so another press without a move in between takes the same edge again.
  fResizingTextColClickX = -1;
  return true;
}
