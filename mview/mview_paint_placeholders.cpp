// What a cell shows instead of its image: the built-in loading and missing-file pictures, or
// a white box with a question mark; and the shadows of pictures and icons.
#include "mview/builtin_pictures.h"
#include "mview/mview.h"
#include "mview/thumb_fit.h"
#include <algorithm>
#include <cmath>

// The scaled picture is kept in fPlaceholders, one slot per built-in picture, so cells of the same
// size share it. Cells of differing sizes painted in turn make the slot be built again.
void TLXCustomMView::DrawPlaceholder(Canvas& canvas, const TLXRect& box, bool loading) {
  const TLXBuiltinPicture which = loading ? lxbpLoading : lxbpMissing;
  TLXBitmap& src = const_cast<TLXBitmap&>(LXBuiltinPicture(which));  // only read
  if (src.IsEmpty() || LXRectEmpty(box)) return;
  // Fitted into the box, never enlarged; made again only when the box or the filter changes.
  const TLXFitResult fit = LXThumbnailFit(src.Width(), src.Height(), box.Width(), box.Height(), 0);
  // A picture that fits both ways keeps its own size: 48 x 48 stays 48 x 48 in a box of 100 x 80.
  // The fitted size counts once either side is too long.
  const int w = src.Width() <= box.Width() && src.Height() <= box.Height() ? src.Width() : fit.SW;
  const int h = src.Width() <= box.Width() && src.Height() <= box.Height() ? src.Height() : fit.SH;
  if (w <= 0 || h <= 0) return;
  TLXPlaceholderPicture& pp = fPlaceholders[which];
  if (pp.Picture.empty() || pp.Picture.Width != w || pp.Picture.Height != h || pp.Filter != fThumbnailDisplayFilter) {
    pp.Picture.Clear();
    pp.Filter = fThumbnailDisplayFilter;
    // An unscaled picture is taken over directly; otherwise the view's own filter is tried. With
    // rfFastLinear, or when Resample fails, the slot stays empty for the fallback below.
    if (w == src.Width() && h == src.Height()) {
      pp.Picture.Set(&src);
    } else if (fThumbnailDisplayFilter != rfFastLinear) {
      TLXBitmap copy;
      copy.Assign(src);
      if (copy.Resample(w, h, fThumbnailDisplayFilter)) pp.Picture.Set(&copy);
    }
    // Rows are written straight into the slot's buffer, 4 bytes a pixel, so row y begins at y * w
    // * 4. A failure clears the slot, and the next paint tries again.
    if (pp.Picture.empty()) {
      TLXLooksPicture& p = pp.Picture;
      p.Pixels.assign((size_t)w * h * 4, 0);
      if (!LXResampleToBGRA(src, w, h, true, [&](int y) { return p.Pixels.data() + (size_t)y * w * 4; })) {
        p.Clear();
        return;
      }
      p.Width = w;
      p.Height = h;
      p.HasAlpha = true;
    }
  }
  const int l = box.Left + (box.Width() - w) / 2, t = box.Top + (box.Height() - h) / 2;
  canvas.DrawImage(pp.Picture.Ref(), LXRect(l, t, l + w, t + h), false);
}

void TLXCustomMView::DrawQuestionMark(Canvas& canvas, const TLXRect& box, int cellHeight) {
  if (LXRectEmpty(box)) return;
  canvas.FillRect(box, 0xFFFFFF);
  TLXFont f;
  f.Name = "DejaVu Sans";
  f.Bold = true;
  f.Height = std::max(1, cellHeight * 3 / 4);
  f.Color = 0x4E4E4E;
  const int tw = fHost.TextWidth(f, "?"), th = fHost.TextHeight(f);
  // The mark belongs to the white picture: it is cut to the box.
  canvas.SetClip(LXIntersect(box, fPaintClip));
  canvas.DrawText(box.Left + (box.Width() - tw) / 2, box.Top + (box.Height() - th) / 2, "?", f, 0x4E4E4E);
  canvas.SetClip(fPaintClip);
}

int TLXCustomMView::ShadowExtentFor(TLXSourceType source, int bh) const {
  if (!SoftShadow.Enabled) return 0;
  const bool applies = source == lxstDefault || source == lxstCustomImage ||
                       (source == lxstFileIcon && HasOption(lxtxShowShadowForIcons)) ||
                       ((source == lxstFolderIcon || source == lxstDeviceIcon) && HasOption(lxtxShowShadowForFolders));
  const int s = SoftShadow.Extent();
  // Cells lower than 50 need a half height that holds the shadow: at bh 40 an extent of 20 is
  // used, but 21 gives 0.
  return applies && (bh >= 50 || bh / 2 >= s) ? s : 0;
}

TLXShadowLook TLXCustomMView::ShadowLook(double dpr) const {
  TLXShadowLook k;
  k.OffsetX = (int)std::lround(SoftShadow.OffsetX * dpr);
  k.OffsetY = (int)std::lround(SoftShadow.OffsetY * dpr);
  // std::clamp would let a NaN through to lround, so a radius that is not finite becomes 3 first.
  // At dpr 1.5 that rounds from 4.5 to 5.
  const double r = std::isfinite(SoftShadow.Radius) ? std::clamp(SoftShadow.Radius, 0.0, 1000.0) : 3.0;
  k.Radius = std::max(1, (int)std::lround(r * dpr));
  k.Color = Resolve(SoftShadow.ShadowColor);
  k.Intensity = SoftShadow.Intensity;
  return k;
}
