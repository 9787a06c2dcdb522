/*
 * Scales a bitmap to an icon size. 1-bit images take the nearest pixel and stay 1-bit; other
 * formats become 24-bit RGB through two weighted passes, first along the rows and then along the
 * columns, with weights that taps works out once per axis. Alpha, where the source has it, is
 * scaled along with the colours.
 */
#include "codecs/icon/ico.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Weights of source samples for each destination sample along one axis.
struct Tap { int first; std::vector<float> w; };

// Weights add up to 1 for each destination sample. Shrinking 5 to 2 has scale 2.5: sample 0 covers
// 0 to 2.5, so the weights 1, 1, 0.5 become 0.4, 0.4, 0.2.
std::vector<Tap> taps(int src, int dst) {
  std::vector<Tap> t((size_t)dst);
  double scale = double(src) / dst;
  for (int i = 0; i < dst; ++i) {
    Tap& tp = t[i];
    if (scale >= 1) {  // box: the source span the destination sample covers
      double a = i * scale, b = (i + 1) * scale;
      int f = (int)std::floor(a), l = std::min((int)std::ceil(b), src);
      tp.first = f;
      for (int s = f; s < l; ++s) tp.w.push_back(float(std::min<double>(b, s + 1) - std::max<double>(a, s)));
    } else {  // linear between the two nearest source centres
      double c = (i + 0.5) * scale - 0.5;
      int f = (int)std::floor(c);
      double fr = c - f;
      // At the borders both neighbours clamp to the same sample, which then gets the whole weight.
      // Enlarging 2 to 4, sample 0 has its centre at -0.25 and uses source 0 alone; sample 1, at
      // 0.25, uses weights 0.75 and 0.25.
      int s0 = std::clamp(f, 0, src - 1), s1 = std::clamp(f + 1, 0, src - 1);
      tp.first = std::min(s0, s1);
      if (s0 == s1) tp.w = {1.f};
      else tp.w = {float(1 - fr), float(fr)};
    }
    float sum = 0;
    for (float v : tp.w) sum += v;
    for (float& v : tp.w) v /= sum;
  }
  return t;
}

}  // namespace

// dst must be a different bitmap from src, as the 1-bit path allocates dst before it reads src.
bool LXIconResample(TLXBitmap& src, int w, int h, TLXBitmap& dst) {
  if (src.IsEmpty() || w <= 0 || h <= 0) return false;
  const int sw = src.Width(), sh = src.Height();
  TLXBitmap* sa = src.AlphaChannelOpt();
  if (src.PixelFormat() == lx1g) {
    if (!dst.Allocate(w, h, lx1g)) return false;
    dst.RemoveAlphaChannel();
    for (int y = 0; y < h; ++y) {
      int syy = (int)((int64_t)y * sh / h);
      auto* s = static_cast<const uint8_t*>(src.GetScanline(syy));
      auto* d = static_cast<uint8_t*>(dst.GetScanline(y));
      // Cleared first, because the loop below only sets bits.
      std::memset(d, 0, (size_t)dst.RowLen());
      for (int x = 0; x < w; ++x) {
        int sx = (int)((int64_t)x * sw / w);
        if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    }
    if (sa) {
      TLXBitmap* da = dst.AlphaChannel();
      for (int y = 0; y < h; ++y) {
        auto* s = static_cast<const uint8_t*>(sa->GetScanline((int)((int64_t)y * sh / h)));
        auto* d = static_cast<uint8_t*>(da->GetScanline(y));
        for (int x = 0; x < w; ++x) d[x] = s[(int)((int64_t)x * sw / w)];
      }
    }
    return true;
  }
  // Source as premultiplied float RGBA.
  std::vector<float> in((size_t)sw * sh * 4);
  for (int y = 0; y < sh; ++y) {
    auto* row = static_cast<const uint8_t*>(src.GetScanline(y));
    auto* ar = sa ? static_cast<const uint8_t*>(sa->GetScanline(y)) : nullptr;
    for (int x = 0; x < sw; ++x) {
      TRGB c = LXPixelToRGB(src, row, x);
      float a = ar ? ar[x] / 255.f : 1.f;
      float* o = in.data() + ((size_t)y * sw + x) * 4;
      // Weighting by alpha keeps the colour of transparent pixels out of the result: opaque red
      // averaged with transparent green gives red 127.5 at alpha 0.5, which divides back to pure
      // red 255.
      o[0] = c.r * a; o[1] = c.g * a; o[2] = c.b * a; o[3] = a;
    }
  }
  auto tx = taps(sw, w), ty = taps(sh, h);
  // Already w wide but still sh high; the second pass shrinks or enlarges the height.
  std::vector<float> mid((size_t)w * sh * 4, 0.f);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < w; ++x) {
      float* o = mid.data() + ((size_t)y * w + x) * 4;
      for (size_t k = 0; k < tx[x].w.size(); ++k) {
        const float* s = in.data() + ((size_t)y * sw + tx[x].first + k) * 4;
        for (int c = 0; c < 4; ++c) o[c] += s[c] * tx[x].w[k];
      }
    }
  if (!dst.Allocate(w, h, lx24RGB)) return false;
  dst.RemoveAlphaChannel();
  TLXBitmap* da = sa ? dst.AlphaChannel() : nullptr;
  for (int y = 0; y < h; ++y) {
    auto* d = static_cast<uint8_t*>(dst.GetScanline(y));
    auto* ad = da ? static_cast<uint8_t*>(da->GetScanline(y)) : nullptr;
    for (int x = 0; x < w; ++x) {
      float v[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < ty[y].w.size(); ++k) {
        const float* s = mid.data() + ((size_t)(ty[y].first + k) * w + x) * 4;
        for (int c = 0; c < 4; ++c) v[c] += s[c] * ty[y].w[k];
      }
      float a = v[3];
      // Undoes the alpha weighting; a fully transparent pixel becomes black instead of dividing by
      // 0.
      auto px = [&](float p) { return uint8_t(std::lround(std::clamp(a > 0 ? p / a : 0.f, 0.f, 255.f))); };
      d[x * 3 + 2] = px(v[0]); d[x * 3 + 1] = px(v[1]); d[x * 3] = px(v[2]);
      if (ad) ad[x] = uint8_t(std::lround(std::clamp(a * 255.f, 0.f, 255.f)));
    }
  }
  if (da) da->SetFull(false);
  return true;
}
