/*
 * Blurs the alpha of a picture into a soft shadow and blends it beneath the pixels already there.
 * LXShadowedCopy places the picture in a larger premultiplied buffer, hands that buffer to
 * LXDrawSoftShadow, then splits the result into straight colour and a separate alpha channel.
 * LXDrawSoftShadow gathers the shifted alpha in a float plane before it changes a pixel, since it
 * reads and writes through the same row callback.
 */
#include "mview/soft_shadow.h"
#include "mview/thumb_fit.h"
#include <algorithm>
#include <vector>

namespace {
// One box pass along rows (step 1) or columns (step W) with a running sum: O(W x H) whatever
// the radius.
void BoxPass(const std::vector<float>& in, std::vector<float>& out, int W, int H, int rad, bool alongRows) {
  const int n = alongRows ? W : H, lines = alongRows ? H : W;
  const size_t step = alongRows ? 1 : (size_t)W;
  for (int l = 0; l < lines; ++l) {
    const size_t base = alongRows ? (size_t)l * W : (size_t)l;
    float sum = 0;
    int lo = 0, hi = -1;  // the window [lo, hi] currently summed
    for (int i = 0; i < n; ++i) {
      // The window is clipped at both ends and divided by its real length, so borders average only
      // existing samples: with n = 10 and rad = 3, i = 0 averages 4 samples and i = 5 averages 7.
      const int wlo = std::max(0, i - rad), whi = std::min(n - 1, i + rad);
      while (hi < whi) sum += in[base + step * (size_t)++hi];
      while (lo < wlo) sum -= in[base + step * (size_t)lo++];
      out[base + step * (size_t)i] = sum / float(whi - wlo + 1);
    }
  }
}
}  // namespace

void LXDrawSoftShadow(int W, int H, int ox, int oy, int cw, int ch, const TLXShadowLook& look,
                      const std::function<uint8_t*(int y)>& row) {
  if (W <= 0 || H <= 0) return;
  std::vector<float> a((size_t)W * H, 0.f), t((size_t)W * H);
  for (int y = 0; y < ch; ++y) {
    const int sy = y + oy, ty = sy + look.OffsetY;
    if (sy < 0 || sy >= H || ty < 0 || ty >= H) continue;
    const uint8_t* r = row(sy);
    for (int x = 0; x < cw; ++x) {
      const int sx = x + ox, tx = sx + look.OffsetX;
      if (sx >= 0 && sx < W && tx >= 0 && tx < W) a[(size_t)ty * W + tx] = r[(size_t)sx * 4 + 3] / 255.f;
    }
  }
  const int rad = std::max(1, look.Radius);
  for (int pass = 0; pass < 3; ++pass) {
    // Rows go from a to t and columns back from t to a, so a holds the result after each round.
    BoxPass(a, t, W, H, rad, true);
    BoxPass(t, a, W, H, rad, false);
  }
  const uint8_t cr = uint8_t(look.Color), cg = uint8_t(look.Color >> 8), cb = uint8_t(look.Color >> 16);
  const float k = std::clamp(look.Intensity, 0, 100) / 100.f;
  for (int y = 0; y < H; ++y) {
    uint8_t* r = row(y);
    for (int x = 0; x < W; ++x) {
      uint8_t* p = r + (size_t)x * 4;
      // Under the picture: only what its own alpha leaves uncovered.
      const float sa = a[(size_t)y * W + x] * k * (1.f - p[3] / 255.f);
      // A shadow of 0.5 over an empty pixel with blue 200 adds 100 to blue and 127 to alpha;
      // colour and alpha grow by the same share, which keeps the pixel premultiplied.
      p[0] = (uint8_t)std::min(255.f, p[0] + cb * sa);
      p[1] = (uint8_t)std::min(255.f, p[1] + cg * sa);
      p[2] = (uint8_t)std::min(255.f, p[2] + cr * sa);
      p[3] = (uint8_t)std::min(255.f, p[3] + 255.f * sa);
    }
  }
}

bool LXShadowedCopy(TLXBitmap& pic, int s, const TLXShadowLook& look, TLXBitmap& out) {
  const int w = pic.Width(), h = pic.Height();
  if (pic.IsEmpty() || w <= 0 || h <= 0 || s < 0) return false;
  // An odd s leaves the extra pixel at the right and bottom: s = 5 gives o = 2 and a margin of 3
  // there.
  const int W = w + s, H = h + s, o = s / 2;
  std::vector<uint8_t> px;
  try {
    px.assign((size_t)W * H * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto row = [&](int y) { return px.data() + (size_t)y * W * 4; };
  if (!LXResampleToBGRA(pic, w, h, true, [&](int y) { return row(y + o) + (size_t)o * 4; })) return false;
  LXDrawSoftShadow(W, H, o, o, w, h, look, row);
  if (!out.Allocate(W, H, lx24RGB)) return false;
  TLXBitmap* alpha = out.AlphaChannel();
  if (!alpha) return false;
  for (int y = 0; y < H; ++y) {
    const uint8_t* p = row(y);
    auto* d = (uint8_t*)out.GetScanline(y);
    auto* da = (uint8_t*)alpha->GetScanline(y);
    for (int x = 0; x < W; ++x, p += 4) {
      // Back to straight colour for a bitmap with a separate alpha channel.
      const int A = p[3];
      da[x] = (uint8_t)A;
      for (int c = 0; c < 3; ++c) d[x * 3 + c] = A ? (uint8_t)std::min(255, (p[c] * 255 + A / 2) / A) : 0;
    }
  }
  return true;
}
