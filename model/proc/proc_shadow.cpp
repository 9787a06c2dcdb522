// Soft shadow, alpha flattening and the canvas drawing helpers of the image processor.
#include "model/proc/image_proc.h"
#include "model/proc/proc_util.h"
#include <vector>

using namespace lxproc;

namespace {
// One box-blur pass of radius r along rows (horizontal) or columns, edges clamped to 0.
void boxPass(std::vector<float>& v, int w, int h, int r, bool horizontal) {
  if (r <= 0) return;
  const int n = horizontal ? w : h, lines = horizontal ? h : w;
  std::vector<float> line(n), out(n);
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < n; ++i) line[i] = horizontal ? v[size_t(l) * w + i] : v[size_t(i) * w + l];
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[i] : 0;
    for (int i = 0; i < n; ++i) {
      out[i] = float(sum / (2 * r + 1));
      const int add = i + r + 1, sub = i - r;
      if (add < n) sum += line[add];
      if (sub >= 0) sum -= line[sub];
    }
    for (int i = 0; i < n; ++i) (horizontal ? v[size_t(l) * w + i] : v[size_t(i) * w + l]) = out[i];
  }
}
}  // namespace

bool LXSoftShadow(TLXBitmap& bmp, int radius, int offset, int intensity, int alphaThreshold) {
  if (!To24(bmp)) return false;
  radius = std::clamp(radius, 0, 256);
  offset = std::clamp(offset, 0, 4096);
  const double strength = std::clamp(intensity, 0, 100) / 100.0;
  const int w = bmp.Width(), h = bmp.Height();
  const int lead = std::max(0, radius - offset);  // blur reaching past the top-left edge
  // The canvas just holds the image and the blurred shadow. With w = 100, radius = 10 and offset =
  // 4, lead is 6 and nw is 120: the image takes columns 6 to 105, the unblurred shadow 10 to 109,
  // and the blur reaches 0 to 119.
  const int nw = w + lead + offset + radius, nh = h + lead + offset + radius;
  const bool hasAlpha = bmp.HasAlphaChannel();
  std::vector<float> shadow(size_t(nw) * nh, 0.0f);
  // Starts opaque, so an image without an alpha channel casts the shadow of its whole rectangle
  // for thresholds up to 255.
  std::vector<uint8_t> srcAlpha(size_t(w) * h, 255);
  if (hasAlpha) {
    TLXBitmap* al = bmp.AlphaChannel();
    for (int y = 0; y < h; ++y) std::copy_n(Row8(*al, y), w, srcAlpha.begin() + size_t(y) * w);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (srcAlpha[size_t(y) * w + x] >= alphaThreshold) shadow[size_t(y + lead + offset) * nw + x + lead + offset] = 1;
  // Two box passes of half the radius: a tent whose reach is exactly the radius.
  const int half = radius / 2, rest = radius - 2 * half;
  // The odd unit of the radius goes to the first pass: radius 5 blurs with 3 and then 2, reaching
  // 5 in total.
  for (int pass = 0; pass < 2; ++pass) {
    boxPass(shadow, nw, nh, half + (pass == 0 ? rest : 0), true);
    boxPass(shadow, nw, nh, half + (pass == 0 ? rest : 0), false);
  }
  TLXBitmap out;
  if (!out.Allocate(nw, nh, lx24RGB)) return false;
  auto alpha = TLXBitmap::CreateAsAlphaChannel(nw, nh, lxMemory);
  for (int y = 0; y < nh; ++y) {
    TRGB* o = Row24(out, y);
    uint8_t* oa = Row8(*alpha, y);
    const int sy = y - lead;
    const TRGB* s = sy >= 0 && sy < h ? Row24(bmp, sy) : nullptr;
    for (int x = 0; x < nw; ++x) {
      const double sa = shadow[size_t(y) * nw + x] * strength;  // shadow coverage, colour black
      const int sx = x - lead;
      double ia = 0;
      TRGB ic{};
      if (s && sx >= 0 && sx < w) {
        ia = srcAlpha[size_t(sy) * w + sx] / 255.0;
        ic = s[sx];
      }
      // The image over the black shadow.
      const double a = ia + sa * (1 - ia);
      // Guards the divisions by a below; a pixel with neither image nor shadow becomes black with
      // alpha 0.
      if (a <= 0) {
        o[x] = TRGB{};
        oa[x] = 0;
        continue;
      }
      // The shadow adds alpha but no colour, so the image colour is weighted by ia and divided by
      // a to stay unpremultiplied. With ia = 0.2, sa = 0.5 and red 240, a is 0.6, red becomes 80
      // and alpha 153.
      o[x].r = Clamp8(ic.r * ia / a);
      o[x].g = Clamp8(ic.g * ia / a);
      o[x].b = Clamp8(ic.b * ia / a);
      oa[x] = Clamp8(a * 255);
    }
  }
  // The loop above reads its source pixels from bmp, so bmp can be released only now that out and
  // alpha are complete.
  bmp.FreeImage(true);
  bmp.Allocate(nw, nh, lx24RGB);
  for (int y = 0; y < nh; ++y) std::copy_n(Row24(out, y), nw, Row24(bmp, y));
  bmp.ReplaceAlphaChannel(std::move(alpha));
  bmp.Changed();
  return true;
}

void LXFlattenAlpha(TLXBitmap& bmp, TColor background) {
  if (bmp.IsEmpty() || !bmp.AlphaChannelOpt()) return;
  To24(bmp);
  bmp.RemoveAlphaChannel(true, background == clNone ? clWhite : background);
}

void LXDrawRectOutline(TLXBitmap& bmp, int x1, int y1, int x2, int y2, TColor color, int penWidth) {
  if (bmp.IsEmpty() || penWidth < 1) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const TRGB c = LXColorToRGB(color);
  // Each pass draws one ring, a pixel further inside the inclusive corners. A thick pen fills the
  // rectangle and stops: from 0 to 4 with width 5, ring 3 would have l = 3 and r = 1.
  for (int i = 0; i < penWidth; ++i) {
    const int l = x1 + i, t = y1 + i, r = x2 - i, b = y2 - i;
    if (l > r || t > b) break;
    for (int x = l; x <= r; ++x) { bmp.SetPixels(x, t, c); bmp.SetPixels(x, b, c); }
    for (int y = t; y <= b; ++y) { bmp.SetPixels(l, y, c); bmp.SetPixels(r, y, c); }
  }
  bmp.Changed();
}

void LXDrawBitmapAt(TLXBitmap& dst, TLXBitmap& src, int x, int y) {
  if (dst.IsEmpty() || src.IsEmpty()) return;
  To24(dst);
  TLXBitmap* al = src.AlphaChannelOpt();
  for (int sy = 0; sy < src.Height(); ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= dst.Height()) continue;
    for (int sx = 0; sx < src.Width(); ++sx) {
      const int dx = x + sx;
      if (dx < 0 || dx >= dst.Width()) continue;
      const TRGB s = src.GetPixelRGB(sx, sy);
      const int a = al ? al->Pixels_lx8(sx, sy) : 255;
      if (a == 255) dst.SetPixels(dx, dy, s);
      else if (a > 0) {
        const TRGB d = dst.GetPixelRGB(dx, dy);
        // Adding 127 rounds to nearest, and the initialiser order is blue, green, red. With s =
        // 200, d = 100 and a = 128 the result is 150.
        dst.SetPixels(dx, dy, TRGB{uint8_t((s.b * a + d.b * (255 - a) + 127) / 255),
                                   uint8_t((s.g * a + d.g * (255 - a) + 127) / 255),
                                   uint8_t((s.r * a + d.r * (255 - a) + 127) / 255)});
      }
    }
  }
  dst.Changed();
}
