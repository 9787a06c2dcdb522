// Parts of a cell's looks: frame pictures, the styled fill, check boxes (system or custom
// pictures) and the thumb buttons with their hit test.
#include "mview/mview.h"
#include <algorithm>

namespace {
constexpr int kSystemCheckbox = 13;
// Button pictures start in this colour; pixels left in it are transparent.
constexpr TRGBA kButtonKey{255, 0, 255, 255};
}  // namespace

// ---- frame pictures ----

void TLXCustomMView::SetThumbnailFrame(const TLXBitmap* picture) {
  fFramePicture.Set(picture);
  ClearAllDisplayThumbnails();
  UpdateEx(true, false);
}

void TLXCustomMView::SetThumbnailFrameSelected(const TLXBitmap* picture) {
  fFramePictureSelected.Set(picture);
  fHost.InvalidateAll();
}

void TLXCustomMView::SetThumbnailFrameRect(const TLXRect& r) {
  ThumbnailFrameRect = r;
  ClearAllDisplayThumbnails();
  UpdateEx(true, false);
}

bool TLXCustomMView::DrawFramePicture(Canvas& canvas, bool selected, int& L, int& T, int& W, int& H, int TB) {
  if (fFramePicture.empty() || fFramePictureSelected.empty()) return false;
  const TLXLooksPicture& pic = selected ? fFramePictureSelected : fFramePicture;
  canvas.DrawImage(pic.Ref(), LXRect(L, T, L + std::max(1, W - TB), T + H), true);
  if (LXRectEmpty(ThumbnailFrameRect)) return true;
  // The cell's content goes inside the frame's picture area (design pixels; the host scales).
  L += ThumbnailFrameRect.Left;
  T += ThumbnailFrameRect.Top;
  W = std::max(1, ThumbnailFrameRect.Width()) + TB;
  H = std::max(1, ThumbnailFrameRect.Height());
  return true;
}

// ---- display filter ----

void TLXCustomMView::SetThumbnailDisplayFilter(TResampleFilter f) {
  if (f == fThumbnailDisplayFilter) return;
  fThumbnailDisplayFilter = f;
  UpdateEx(true, false);  // display thumbnails are made again with the new filter
}

// ---- fill ----

void TLXCustomMView::PaintCellFill(Canvas& canvas, const TLXRect& r, TLXBackgroundStyle style, TColor fill) {
  if (style != lxbsSolid && style != lxbsClear) {
    PaintStyle(canvas, r, r, style, fill, BackgroundColor2);
  } else if (ThumbnailsBorderCurved) {
    canvas.FillRoundRect(r, 4, Resolve(fill));
  } else {
    canvas.FillRect(r, Resolve(fill));
  }
}

// ---- check boxes ----

void TLXCustomMView::SetCheckboxParams(int horzMargin, int vertMargin, const TLXBitmap* checkedImage,
                                       const TLXBitmap* uncheckedImage) {
  fCheckMarginH = std::max(0, horzMargin);
  fCheckMarginV = std::max(0, vertMargin);
  // Both pictures or neither: a half-custom pair would mix two looks.
  if (!fCheckedPicture.Set(checkedImage) || !fUncheckedPicture.Set(uncheckedImage)) {
    fCheckedPicture.Clear();
    fUncheckedPicture.Clear();
  }
  UpdateEx(false, false);
}

TLXPoint TLXCustomMView::CheckboxSize() const {
  if (!fCheckedPicture.empty()) return {fCheckedPicture.Width, fCheckedPicture.Height};
  return {kSystemCheckbox, kSystemCheckbox};
}

int TLXCustomMView::CheckboxOffset(bool wide) const {
  if (!wide || Checkboxes != lxcbAlways) return 0;
  const TLXCheckboxPos p = CheckboxPos;
  if (p != lxcpAutomatic && p != lxcpTopLeft && p != lxcpCenterLeft && p != lxcpBottomLeft) return 0;
  return CheckboxSize().X + fCheckMarginH;
}

TLXRect TLXCustomMView::CheckboxRect(const TLXRect& cellRect, bool wide) const {
  const TLXPoint s = CheckboxSize();
  TLXCheckboxPos pos = CheckboxPos;
  if (pos == lxcpAutomatic) pos = wide ? lxcpCenterLeft : lxcpTopLeft;
  const bool right = pos == lxcpTopRight || pos == lxcpBottomRight || pos == lxcpCenterRight;
  const bool bottom = pos == lxcpBottomLeft || pos == lxcpBottomRight;
  const bool centre = pos == lxcpCenterLeft || pos == lxcpCenterRight;
  int x = right ? cellRect.Right - fCheckMarginH - s.X : cellRect.Left + fCheckMarginH;
  int y = bottom ? cellRect.Bottom - fCheckMarginV - s.Y
                 : centre ? cellRect.Top + (cellRect.Height() - s.Y) / 2 : cellRect.Top + fCheckMarginV;
  // With frame pictures the box moves with the frame's inner area (its left and top insets).
  if (!fFramePicture.empty() && !fFramePictureSelected.empty()) {
    x += ThumbnailFrameRect.Left;
    y += ThumbnailFrameRect.Top;
  }
  return LXRect(x, y, x + s.X, y + s.Y);
}

void TLXCustomMView::DrawCheckbox(Canvas& canvas, int idx, const TLXRect& cellRect, bool wide, bool hover) {
  if (Checkboxes == lxcbNone) return;
  const TLXImageInfo* e = Entry(idx);
  bool allow = true;
  if (OnShowCheckbox) OnShowCheckbox(this, idx, allow);
  if (!allow || !(e->Checked || hover || Checkboxes == lxcbAlways)) return;
  const TLXRect r = CheckboxRect(cellRect, wide);
  if (!fCheckedPicture.empty()) canvas.DrawImage((e->Checked ? fCheckedPicture : fUncheckedPicture).Ref(), r, false);
  else canvas.CheckBox(r, e->Checked, fHost.IsEnabled());
}

// ---- thumb buttons ----

void TLXCustomMView::AddThumbButtons(int count, int width, int height, TLXMViewGetButtonEvent getButton,
                                     TLXMViewButtonClickEvent buttonClick, TLXCheckboxPos position, bool alignVert,
                                     int hMargin, int vMargin, int spacing) {
  OnGetButton = std::move(getButton);
  OnButtonClick = std::move(buttonClick);
  TLXMButtonParams& p = fButtons;
  // Buttons need both their pictures and their click: without either there are none.
  p.Count = OnGetButton && OnButtonClick ? std::max(0, count) : 0;
  p.Width = std::clamp(width, 1, 256);
  p.Height = std::clamp(height, 1, 256);
  p.Position = position;
  p.VertAlignment = alignVert;
  p.HorzMargin = std::max(0, hMargin);
  p.VertMargin = std::max(0, vMargin);
  p.Spacing = std::max(0, spacing);
  // The columns style keeps room for the buttons in its text columns.
  if (fStyle == lxmsColumns) UpdateEx(false, false);
  fHost.InvalidateAll();
}

std::vector<TLXRect> TLXCustomMView::ThumbButtonRects(const TLXRect& cellRect) const {
  std::vector<TLXRect> out;
  const TLXMButtonParams& p = fButtons;
  if (p.Count <= 0) return out;
  // Only when they fit: a share of the cell's width that depends on the style.
  const int share = fStyle == lxmsColumns ? 20 : (fStyle == lxmsFlatAndWide || fStyle == lxmsFilenames) ? 30 : 75;
  const int64_t total = p.VertAlignment ? p.Width + p.Spacing : (int64_t)p.Count * (p.Width + p.Spacing);
  if (total * 100 > (int64_t)cellRect.Width() * share) return out;
  const bool wide = SideTextBlockWidth() > 0;
  TLXCheckboxPos pos = p.Position;
  if (pos == lxcpAutomatic) pos = wide ? lxcpCenterRight : lxcpTopRight;
  const bool right = pos == lxcpTopRight || pos == lxcpBottomRight || pos == lxcpCenterRight;
  const bool bottom = pos == lxcpBottomLeft || pos == lxcpBottomRight;
  const bool centre = pos == lxcpCenterLeft || pos == lxcpCenterRight;
  const int x0 = right ? cellRect.Right - p.HorzMargin - p.Width : cellRect.Left + p.HorzMargin;
  int y0 = bottom ? cellRect.Bottom - p.VertMargin - p.Height : cellRect.Top + p.VertMargin;
  if (centre) {
    const int span = p.VertAlignment ? p.Count * p.Height + (p.Count - 1) * p.Spacing : p.Height;
    y0 = cellRect.Top + (cellRect.Height() - span) / 2;
  }
  for (int i = 0; i < p.Count; ++i) {
    // Counted from the corner: away from the right edge, or away from the bottom.
    const int step = i * ((p.VertAlignment ? p.Height : p.Width) + p.Spacing);
    int x = x0, y = y0;
    if (p.VertAlignment) y += bottom ? -step : step;
    else x += right ? -step : step;
    out.push_back(LXRect(x, y, x + p.Width, y + p.Height));
  }
  return out;
}

int TLXCustomMView::ThumbButtonAt(int idx, int x, int y) const {
  if (!Entry(idx) || fButtons.Count <= 0) return -1;
  const std::vector<TLXRect> rects = ThumbButtonRects(CellRect(idx));
  for (size_t i = 0; i < rects.size(); ++i)
    if (x >= rects[i].Left && x < rects[i].Right && y >= rects[i].Top && y < rects[i].Bottom) return (int)i;
  return -1;
}

void TLXCustomMView::DrawThumbButtons(Canvas& canvas, int idx, const TLXRect& cellRect) {
  if (!OnGetButton) return;
  const std::vector<TLXRect> rects = ThumbButtonRects(cellRect);
  for (size_t i = 0; i < rects.size(); ++i) {
    TLXBitmap b(fButtons.Width, fButtons.Height, lx24RGB);
    b.Fill(kButtonKey);
    OnGetButton(this, idx, (int)i, b);
    if (b.IsEmpty()) continue;
    TLXLooksPicture pic;
    if (!pic.Set(&b)) continue;
    bool drawn = false;
    for (size_t k = 0; k < pic.Pixels.size(); k += 4) {
      uint8_t* p = &pic.Pixels[k];
      if (p[0] == kButtonKey.b && p[1] == kButtonKey.g && p[2] == kButtonKey.r) std::fill(p, p + 4, uint8_t(0));
      else drawn = true;
    }
    pic.HasAlpha = true;
    // A picture the handler left untouched is not drawn.
    if (drawn) canvas.DrawImage(pic.Ref(), rects[i], true);
  }
}
