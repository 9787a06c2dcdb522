// Property setters, zoom, the mouse wheel and the style presets.
#include "mview/mview.h"
#include <algorithm>
#include <cmath>

// The display thumbnails depend on the cell size, so they are dropped before the update, and an
// unchanged width leaves early to keep them.
void TLXCustomMView::SetThumbWidth(int v) {
  if (v == fThumbWidth) return;
  fThumbWidth = v;
  ClearAllDisplayThumbnails();
  UpdateEx(true, false);
}

void TLXCustomMView::SetThumbHeight(int v) {
  if (v == fThumbHeight) return;
  fThumbHeight = v;
  ClearAllDisplayThumbnails();
  UpdateEx(true, false);
}

// With setImageSize the caller gives the size of the image, not of the cell, and what the cell now
// needs around its image is added. With a cell of 120 x 150, an image of 100 x 100 and no side
// text, a request for 200 x 200 sets 220 x 250.
void TLXCustomMView::SetThumbnailSize(int width, int height, bool setImageSize) {
  if (setImageSize && width > 0 && height > 0) {
    const TLXPoint cell = ThumbSizeInfo(itsCell), image = ThumbSizeInfo(itsImage);
    width += std::max(0, cell.X - SideTextBlockWidth() - image.X);
    height += std::max(0, cell.Y - image.Y);
  }
  fThumbWidth = width;
  fThumbHeight = height;
  ClearAllDisplayThumbnails();
  UpdateEx(true, false);
}

void TLXCustomMView::SetHorizBorder(int v) {
  if (v == fHorizBorder) return;
  fHorizBorder = std::max(0, v);
  UpdateEx(true, false);
}

void TLXCustomMView::SetVertBorder(int v) {
  if (v == fVertBorder) return;
  fVertBorder = std::max(0, v);
  UpdateEx(true, false);
}

// The gap comes in by reference, so the caller passes the field itself and this one method serves
// several of them. Negative values are let through, since -1 is a value the style code also stores
// in fRightGap.
void TLXCustomMView::SetGap(int& gap, int v) {
  if (gap == v) return;
  gap = v;
  fIconCache.Clear();
  UpdateEx(true, false);
}

void TLXCustomMView::SetSideGap(int v) {
  fLeftGap = fRightGap = v;
  UpdateEx(true, false);
}

// Clamping comes before the comparison, so a negative value on a margin of 0 changes nothing. A
// row height of 0 is left alone; the other heights are measured again with the new margin before
// the update.
void TLXCustomMView::SetTextMargin(int v) {
  v = std::max(0, v);
  if (v == fTextMargin) return;
  fTextMargin = v;
  for (int pos = 0; pos < 2; ++pos)
    if (fRowHeight[pos] != 0) MeasureRow(pos, false);
  UpdateEx(true, false);
}

void TLXCustomMView::SetTextBlockWidth(int v) {
  if (v == fTextBlockWidth) return;
  fTextBlockWidth = v;
  UpdateEx(true, false);
}

void TLXCustomMView::SetTextColumnWidth(int k, int v) {
  if (k < 0 || k > 2 || fTextColumnWidths[k] == v) return;
  fTextColumnWidths[k] = v;
  UpdateEx(true, false);
}

// Both the configured width and the one in use are set. SetZoom later starts again from fGridWidth
// and may replace fCurrentGridWidth. A current width of 0 means one row, which scrolls sideways.
void TLXCustomMView::SetGridWidth(int v) {
  if (v < -1) v = -1;
  if (v == fGridWidth) return;
  fGridWidth = fCurrentGridWidth = v;
  UpdateEx(true, false);
}

void TLXCustomMView::SetDisplayMode(TLXMDisplayMode m) {
  if (fPlaying) {  // playing keeps mdSingle; the mode comes back when it stops
    fSaveDM = m;
    return;
  }
  if (m == fDisplayMode) return;
  fDisplayMode = m;
  UpdateEx(true, false);
}

void TLXCustomMView::SetOuterMargin(int v) {
  if (v == fOuterMargin) return;
  fOuterMargin = std::max(0, v);
  Update();
}

// pos must be 0, 1 or 2, because it indexes the array directly. SetStyleEx stores the top text at
// 0, the bottom text at 1 and the info text at 2.
void TLXCustomMView::SetDefaultText(int pos, TLXLumivexMViewDefaultText t) {
  if (fDefaultText[pos] == t) return;
  fDefaultText[pos] = t;
  MeasureRow(pos, true);
  UpdateEx(true, false);
}

void TLXCustomMView::SetCaptionFont(int pos, const TLXFont& f) {
  if (pos < 0 || pos > 2) return;
  fFonts[pos] = f;
  if (fRowHeight[pos] != 0) MeasureRow(pos, false);
  UpdateEx(true, false);
}

void TLXCustomMView::SetThumbnailOptionsEx(TLXMThumbnailOptionsEx o) {
  if (o == fOptions) return;
  fOptions = o;
  UpdateEx(true, false);
}

void TLXCustomMView::SetThumbnailClipping(int c) {
  c = std::clamp(c, 0, 100);
  if (c == fThumbnailClipping) return;
  fThumbnailClipping = c;
  UpdateEx(true, false);
}

// A negative value asks for a height in pixels instead of a percentage: -24 with an effective
// design height of 120 gives 24 * 100 / 120 = 20 percent. Zero and values that are not finite are
// ignored.
void TLXCustomMView::SetZoom(double v) {
  if (v == 0 || !std::isfinite(v)) return;
  if (v < 0) v = -v * 100.0 / EffectiveDesignHeight();
  // Finite and at least 1 percent, so that no cell size reaches 0.
  v = std::clamp(v, 1.0, MaxZoom > 0 ? double(MaxZoom) : 10000.0);
  if (OnViewChanging) OnViewChanging(this, 2, v);
  const double old = fZoom;
  fZoom = v;
  fCurrentGridWidth = fGridWidth;
  // At exactly 100 percent the configured grid width holds; at another zoom CalcGridWidth decides
  // how many columns to use.
  if (v != 100) fCurrentGridWidth = CalcGridWidth();
  // The position is scaled from the old view before the update and set after it, so the same
  // content stays at the view's origin: an offset of 300 at 100 percent becomes 600 at 200.
  const int x = (int)std::lround(fViewX * v / old), y = (int)std::lround(fViewY * v / old);
  ClearAllDisplayThumbnails();
  UpdateEx(true, false);
  SetViewXY(x, y);
}

void TLXCustomMView::MouseWheel(int angleDelta, int modifiers, int x, int y) {
  const TLXMouseWheelParams& p =
      (modifiers & lxssCtrl) && MouseWheelParamsAlt.Action != lxmwNone ? MouseWheelParamsAlt : MouseWheelParams;
  // High-resolution wheels and touchpads send parts of a notch: a step is taken per 120.
  fWheelRemainder += angleDelta;
  // The unused part stays for the next event with its sign. Three deltas of 50 make 150, which
  // gives one step and leaves 30; a delta of 240 gives two steps at once.
  while (std::abs(fWheelRemainder) >= 120) {
    const int delta = fWheelRemainder > 0 ? 120 : -120;
    fWheelRemainder -= delta;
    // A positive delta means -1: back in the view, a smaller zoom or the previous entry, unless
    // InvertDirection swaps it.
    int dir = delta > 0 ? -1 : 1;
    if (p.InvertDirection) dir = -dir;
    switch (p.Action) {
      case lxmwVScroll: {
        const TLXPoint outer = ThumbSizeInfo(itsOuter);
        // A relative step counts in eighths of the outer cell height: a value of 3 with a height
        // of 200 scrolls 75 pixels.
        const int step = p.Variation == lxmwAbsolute ? p.Value : (int)std::trunc(outer.Y / 8.0 * p.Value);
        fUserAction = true;
        if (fCurrentGridWidth == 0) SetViewXY(fViewX + dir * step, kKeepViewAxis);
        else SetViewXY(kKeepViewAxis, fViewY + dir * step);
        fUserAction = false;
        if (OnViewChange) OnViewChange(this, 0);
        break;
      }
      case lxmwZoom: {
        // A relative step is a percentage of the current zoom, but at least 1, since 10 percent of
        // a zoom of 4 would round to 0 and the wheel would stop working.
        double z = p.Variation == lxmwAbsolute ? fZoom + dir * p.Value
                                               : fZoom + dir * std::max(1.0, std::nearbyint(fZoom * p.Value / 100));
        if (z > fZoom && OnZoomIn) OnZoomIn(this, z);
        else if (z < fZoom && OnZoomOut) OnZoomOut(this, z);
        SetZoom(z);
        if (OnViewChange) OnViewChange(this, 1);
        break;
      }
      case lxmwNavigate: {
        const int n = ImageCount();
        if (n == 0) break;
        // With nothing selected the first step goes to entry 0 in either direction; after that the
        // index stops at both ends instead of wrapping.
        int s = fSelectedImage < 0 ? 0 : fSelectedImage + (dir < 0 ? -1 : 1);
        SetSelectedImage(std::clamp(s, 0, n - 1));
        break;
      }
      case lxmwZoomView: StyleStep(-dir); break;
      case lxmwNone: break;
    }
  }
}

// The styles form one ladder of 12 steps: four fixed styles at 0 to 3, then lxmsLargeFlat at 150
// percent for step 4 up to 500 for step 11. A zoom of 230 counts as step 5, so one step up gives
// step 6 and 250 percent.
void TLXCustomMView::StyleStep(int delta) {
  int step;
  switch (fStyle) {
    case lxmsColumns: step = 0; break;
    case lxmsFilenames: step = 1; break;
    case lxmsFlatAndWide: step = 2; break;
    case lxmsFlat: step = 3; break;
    default: step = std::max(0, (int)std::trunc((fZoom - 150) / 50)) + 4;
  }
  const int k = step + delta;
  // Beyond either end nothing changes and OnViewChange stays silent.
  if (k < 0 || k > 11) return;
  LockUpdate();
  static const TLXMStyle kStyles[4] = {lxmsColumns, lxmsFilenames, lxmsFlatAndWide, lxmsFlat};
  if (k <= 3) {
    SetStyle(kStyles[k]);
  } else {
    // The style goes first, because its preset can set a zoom of its own, which the step's zoom
    // must then replace.
    SetStyle(lxmsLargeFlat);
    SetZoom(50.0 * k - 50);
  }
  UnlockUpdate();
  if (OnViewChange) OnViewChange(this, 2);
}

void TLXCustomMView::SetStyle(TLXMStyle s) {
  if (s == fStyle) return;
  // Without AutoAdjustStyle just the style itself changes; zoom, texts, gaps and borders keep
  // their values.
  if (!AutoAdjustStyle) {
    fStyle = s;
    ClearAllDisplayThumbnails();
    UpdateEx(true, false);
    return;
  }
  struct Preset { int zoom; TLXLumivexMViewDefaultText top, info, bottom; bool grid; };
  static const Preset kPresets[5] = {
      {0, lxdtNone, lxdtNone, lxdtFilename, true},
      {200, lxdtNone, lxdtNone, lxdtFilename, false},
      {50, lxdtFilename, lxdtFileCreateDate, lxdtImageDimAndSize, true},
      {-24, lxdtFilename, lxdtImageDimAndSize, lxdtFileCreateDate, true},
      {0, lxdtNone, lxdtNone, lxdtFilename, true}};
  // The style's numeric value picks the row, so the table must keep the order of TLXMStyle. A zoom
  // of 0 leaves the choice to SetStyleEx, and a negative one is a height for SetZoom.
  const Preset& p = kPresets[s];
  SetStyleEx(s, p.top, p.info, p.bottom, p.zoom, true, true, false, p.grid);
}

void TLXCustomMView::SetStyleEx(TLXMStyle style, TLXLumivexMViewDefaultText top, TLXLumivexMViewDefaultText info,
                                TLXLumivexMViewDefaultText bottom, int thumbZoom, bool adjustSpacing,
                                bool adjustStyle, bool adjustFont, bool adjustGrid) {
  LockUpdate();
  ClearAllDisplayThumbnails();
  fStyle = style;
  if (thumbZoom == 0)
    thumbZoom = style == lxmsLargeFlat ? 200 : style == lxmsFlatAndWide ? 50
              : (style == lxmsColumns || style == lxmsFilenames) ? -24 : 100;
  // The zoom must be set before textOnly is worked out, because that test reads the cell height,
  // which depends on the zoom.
  SetZoom(thumbZoom);
  const bool textOnly = style == lxmsFilenames ||
                        (style == lxmsFlatAndWide && ThumbSizeInfo(itsCell).Y <= 29 && top == lxdtNone &&
                         info == lxdtNone && bottom != lxdtNone);
  if (adjustFont) fFonts[0].Bold = style == lxmsFlatAndWide && info != lxdtNone && bottom != lxdtNone;
  if (adjustStyle) {
    // Text styles lose the border. The others get a width of 1 if they had none, while a width
    // already chosen is kept.
    if (textOnly || style == lxmsColumns) ThumbnailsBorderWidth = 0;
    else if (ThumbnailsBorderWidth == 0) ThumbnailsBorderWidth = 1;
    if (style == lxmsColumns || style == lxmsFilenames) fOptions |= lxtxOnlyShowIcons;
    else fOptions &= ~uint32_t(lxtxOnlyShowIcons);
  }
  if (adjustSpacing) {
    const int g = (textOnly || style == lxmsColumns) ? 2 : SoftShadow.Enabled ? 0 : style == lxmsFlatAndWide ? 4 : 6;
    fUpperGap = fBottomGap = fLeftGap = g;
    fRightGap = -1;
    const bool cellStyle = style == lxmsFlat || style == lxmsLargeFlat || (style == lxmsFlatAndWide && !textOnly);
    if (cellStyle) {
      // Borders of 0 are raised to 8 and other widths stay, so a caller's own spacing survives the
      // change between cell styles.
      if (fVertBorder == 0) fVertBorder = 8;
      if (fHorizBorder == 0) fHorizBorder = 8;
      if (fTextMargin > 4) fTextMargin = 4;
    } else {
      fVertBorder = fHorizBorder = 0;
      if (fTextMargin < 6) fTextMargin = 6;
    }
    fTextBlockWidth = -1;
  }
  if (adjustGrid) fGridWidth = fCurrentGridWidth = style == lxmsFlatAndWide ? 1 : -1;
  fDefaultText[0] = top;
  fDefaultText[1] = bottom;
  fDefaultText[2] = info;
  // Measuring waits until fonts, margins and default texts have their new values, as the row
  // heights follow from them.
  for (int pos = 0; pos < 3; ++pos) MeasureRow(pos, true);
  UnlockUpdate();
}

void TLXCustomMView::SetModernStyling(bool autoGridWidth, int thumbWidth, int thumbHeight, bool softShadow,
                                      bool dark) {
  LockUpdate();
  // The preset comes first, because it may write zoom, gaps, borders and texts; the lines below
  // then put their own values over it. If the style is lxmsFlat already, SetStyle returns at once
  // and the present zoom and texts stay.
  SetStyle(lxmsFlat);
  SoftShadow.Radius = 2;
  SoftShadow.OffsetX = SoftShadow.OffsetY = 1;
  SoftShadow.Intensity = 50;
  SoftShadow.Enabled = softShadow;
  if (dark) {
    Background = 0x202020;
    ThumbnailsBackgroundSelected = 0x777777;
    ThumbnailsBackgroundHover = 0x4D4D4D;
    SelectionColor = 0x3C3C3C;
    for (auto& f : fFonts) f.Color = clWhite;
    ThumbnailsBorderColor = 0x202020;
  } else {
    Background = clWindow;
    ThumbnailsBackgroundSelected = 0xFCEADA;
    ThumbnailsBackgroundHover = 0xFFF3E5;
    SelectionColor = 0xCEA27D;
    for (auto& f : fFonts) f.Color = clWindowText;
    ThumbnailsBorderColor = clBtnFace;
  }
  ThumbnailsBackground = clNone;
  fTextMargin = 4;
  fHorizBorder = fVertBorder = 8;
  fLeftGap = fUpperGap = fBottomGap = softShadow ? 0 : 6;
  fRightGap = -1;
  TextBackgroundStyle = lxbsClear;
  ThumbnailsInternalBorder = false;
  // A size of 0 or less keeps the present one. The fields are written directly, so the single
  // UnlockUpdate at the end covers the whole change.
  if (thumbWidth > 0) fThumbWidth = thumbWidth;
  if (thumbHeight > 0) fThumbHeight = thumbHeight;
  if (autoGridWidth) fGridWidth = fCurrentGridWidth = -1;
  for (int pos = 0; pos < 3; ++pos)
    if (fRowHeight[pos] != 0) MeasureRow(pos, false);
  UnlockUpdate();
}
