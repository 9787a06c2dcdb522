/*
 * Works out thumbnail sizes and resamples bitmaps into display pixels or smaller copies. Taps
 * lists, for one axis, which source pixels feed a destination pixel and with what weight; source
 * rows are filtered across first, then summed down. Pixels travel as premultiplied floats from
 * ReadRow until Clamp8 makes bytes of them. LXMakeReducedCopy divides the alpha out again and
 * depends on rows being requested once each, from top to bottom.
 */
#include "mview/thumb_fit.h"
#include "model/convert.h"
#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <vector>

namespace {

int RoundEven(double v) {
  if (!(v == v)) return 0;
  v = std::clamp(v, 0.0, double(INT_MAX));
  return (int)std::nearbyint(v);  // the default rounding mode rounds halves to even
}

// Consecutive source pixels from first on. Their weights add up to 1 and their indices stay inside
// the source, so users need no bounds test.
struct Tap {
  int first = 0;
  std::vector<float> w;
};

// Weights of the source pixels that make each destination pixel of one axis.
std::vector<Tap> Taps(double start, double len, int srcLen, int dstLen) {
  std::vector<Tap> taps((size_t)dstLen);
  const double step = len / dstLen;
  for (int d = 0; d < dstLen; ++d) {
    Tap& t = taps[(size_t)d];
    // Shrinking weighs each source pixel by how much of it is covered. Five pixels to two gives a
    // step of 2.5: the first result covers pixels 0, 1 and half of 2, so the weights 1, 1, 0.5
    // become 0.4, 0.4, 0.2.
    if (step >= 1.0) {
      const double a = start + d * step, b = a + step;
      int i0 = std::clamp((int)std::floor(a), 0, srcLen - 1);
      int i1 = std::clamp((int)std::ceil(b) - 1, i0, srcLen - 1);
      t.first = i0;
      float sum = 0;
      for (int i = i0; i <= i1; ++i) {
        float cover = (float)(std::min<double>(b, i + 1) - std::max<double>(a, i));
        if (cover < 0) cover = 0;
        t.w.push_back(cover);
        sum += cover;
      }
      // A span wholly outside the source covers nothing; it takes the nearest edge pixel instead
      // of dividing by zero.
      if (sum <= 0) { t.w.assign(1, 1.f); sum = 1; }
      for (float& x : t.w) x /= sum;
    } else {
      // Enlarging interpolates between pixel centres, hence the two halves. Two pixels to four
      // gives a step of 0.5: result 1 lies at 0.25 and takes 0.75 of pixel 0 and 0.25 of pixel 1.
      // Result 0 lies at -0.25, where both neighbours clamp to pixel 0.
      const double c = start + (d + 0.5) * step - 0.5;
      int i0 = (int)std::floor(c);
      float f = (float)(c - i0);
      int a = std::clamp(i0, 0, srcLen - 1), b = std::clamp(i0 + 1, 0, srcLen - 1);
      t.first = a;
      if (b == a) t.w = {1.f};
      else t.w = {1.f - f, f};
    }
  }
  return taps;
}

// One source row as premultiplied floats (B, G, R, A).
void ReadRow(TLXBitmap& src, int y, bool alpha, std::vector<float>& out) {
  const int w = src.Width();
  out.resize((size_t)w * 4);
  const uint8_t* p = (const uint8_t*)src.GetScanline(y);
  float* o = out.data();
  switch (src.PixelFormat()) {
    case lx24RGB:
      for (int x = 0; x < w; ++x, p += 3, o += 4) { o[0] = p[0]; o[1] = p[1]; o[2] = p[2]; o[3] = 255; }
      break;
    case lx32RGB:
      for (int x = 0; x < w; ++x, p += 4, o += 4) { o[0] = p[0]; o[1] = p[1]; o[2] = p[2]; o[3] = 255; }
      break;
    case lx8g:
      for (int x = 0; x < w; ++x, o += 4) { o[0] = o[1] = o[2] = p[x]; o[3] = 255; }
      break;
    case lx1g:
      for (int x = 0; x < w; ++x, o += 4) { o[0] = o[1] = o[2] = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; o[3] = 255; }
      break;
    default:
      for (int x = 0; x < w; ++x, o += 4) {
        TRGB c = LXPixelToRGB(src, p, x);
        o[0] = c.b; o[1] = c.g; o[2] = c.r; o[3] = 255;
      }
  }
  // Scaling colour by alpha before averaging keeps the hidden colour of transparent pixels out of
  // their neighbours.
  if (alpha) {
    const uint8_t* a = (const uint8_t*)src.AlphaChannelOpt()->GetScanline(y);
    o = out.data();
    for (int x = 0; x < w; ++x, o += 4) {
      float k = a[x] / 255.f;
      o[0] *= k; o[1] *= k; o[2] *= k; o[3] = a[x];
    }
  }
}

uint8_t Clamp8(float v) { return (uint8_t)std::clamp((int)(v + 0.5f), 0, 255); }

}  // namespace

// The relatively longer side sets the scale, and clipping lets that side alone run past the box.
TLXFitResult LXThumbnailFit(int64_t W, int64_t H, int64_t BW, int64_t BH, int c) {
  TLXFitResult r;
  if (W <= 0 || H <= 0 || BW <= 0 || BH <= 0) return r;
  if (c > 100) c = 100;
  const bool wide = double(W) / BW > double(H) / BH;
  double scale;
  // 400 x 300 in a 100 x 100 box: 4 against 3 makes it wide, the scale is 0.25 and the result 100
  // x 75.
  if (c <= 0) {
    scale = wide ? double(BW) / W : double(BH) / H;
    r.SW = RoundEven(W * scale);
    r.SH = RoundEven(H * scale);
    r.VW = r.SW;
    r.VH = r.SH;
    return r;
  }
  if (wide) {
    // With c at 25, 300 of the 400 columns must fit, so the scale is 100 / 300: scaled 133 x 100,
    // visible 100 x 100. At 100 the divisor would be zero, so a large fixed scale stands in and
    // the next check lowers it if the height overshoots.
    scale = c == 100 ? 1000.0 : double(BW) / (double((100 - c) * W) / 100);
    if (RoundEven(H * scale) > BH) scale = double(BH) / H;
  } else {
    scale = c == 100 ? 1000.0 : double(BH) / (double((100 - c) * H) / 100);
    if (RoundEven(W * scale) > BW) scale = double(BW) / W;
  }
  r.SW = RoundEven(W * scale);
  r.SH = RoundEven(H * scale);
  r.VW = (int)std::min<int64_t>(BW, r.SW);
  r.VH = (int)std::min<int64_t>(BH, r.SH);
  return r;
}

bool LXResampleRectToBGRA(TLXBitmap& src, double sx, double sy, double sw, double sh, int dw, int dh,
                          bool useAlpha, const std::function<uint8_t*(int y)>& row) {
  if (src.IsEmpty() || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
  const bool alpha = useAlpha && src.AlphaChannelOpt() && !src.AlphaChannelOpt()->IsEmpty();
  const std::vector<Tap> hx = Taps(sx, sw, src.Width(), dw);
  const std::vector<Tap> vy = Taps(sy, sh, src.Height(), dh);
  std::vector<float> srcRow, acc((size_t)dw * 4);
  // Horizontally resampled source rows, kept while later destination rows still need them.
  std::vector<std::vector<float>> cache;
  int cacheFirst = 0;
  auto hrow = [&](int y) -> const std::vector<float>& {
    if (y < cacheFirst || y >= cacheFirst + (int)cache.size()) { cache.clear(); cacheFirst = y; }
    while (cacheFirst + (int)cache.size() <= y) {
      ReadRow(src, cacheFirst + (int)cache.size(), alpha, srcRow);
      std::vector<float> out((size_t)dw * 4);
      for (int x = 0; x < dw; ++x) {
        const Tap& t = hx[(size_t)x];
        float b = 0, g = 0, r = 0, a = 0;
        const float* p = srcRow.data() + (size_t)t.first * 4;
        for (float w : t.w) { b += p[0] * w; g += p[1] * w; r += p[2] * w; a += p[3] * w; p += 4; }
        float* o = out.data() + (size_t)x * 4;
        o[0] = b; o[1] = g; o[2] = r; o[3] = a;
      }
      cache.push_back(std::move(out));
    }
    return cache[(size_t)(y - cacheFirst)];
  };
  for (int y = 0; y < dh; ++y) {
    const Tap& t = vy[(size_t)y];
    // Rows before this tap are not needed again (taps only move forward).
    if (t.first > cacheFirst && !cache.empty()) {
      int drop = std::min<int>(t.first - cacheFirst, (int)cache.size());
      cache.erase(cache.begin(), cache.begin() + drop);
      cacheFirst += drop;
    }
    std::fill(acc.begin(), acc.end(), 0.f);
    for (size_t k = 0; k < t.w.size(); ++k) {
      const std::vector<float>& r = hrow(t.first + (int)k);
      const float w = t.w[k];
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += r[i] * w;
    }
    // The target is fetched after the sums are done, in rising order of y; LXMakeReducedCopy uses
    // this call to write out the row before.
    uint8_t* d = row(y);
    for (int x = 0; x < dw; ++x) {
      const float* a = acc.data() + (size_t)x * 4;
      d[x * 4] = Clamp8(a[0]);
      d[x * 4 + 1] = Clamp8(a[1]);
      d[x * 4 + 2] = Clamp8(a[2]);
      d[x * 4 + 3] = Clamp8(a[3]);
    }
  }
  return true;
}

bool LXResampleToBGRA(TLXBitmap& src, int dw, int dh, bool useAlpha, const std::function<uint8_t*(int y)>& row) {
  return LXResampleRectToBGRA(src, 0, 0, src.Width(), src.Height(), dw, dh, useAlpha, row);
}

bool LXMakeReducedCopy(TLXBitmap& src, int dw, int dh, TLXBitmap& out, TResampleFilter filter) {
  if (src.IsEmpty() || dw <= 0 || dh <= 0) return false;
  if (filter != rfNone && src.PixelFormat() != lx1g) {
    TLXBitmap copy;
    copy.Assign(src);
    if (copy.PixelFormat() != lx24RGB) copy.SetPixelFormat(lx24RGB);
    // Fully transparent pixels take grey first, so that the filter blends no hidden colour in.
    if (TLXBitmap* alpha = copy.AlphaChannelOpt(); alpha && !alpha->IsEmpty() && copy.PixelFormat() == lx24RGB)
      for (int y = 0; y < copy.Height(); ++y) {
        uint8_t* d = (uint8_t*)copy.GetScanline(y);
        const uint8_t* a = (const uint8_t*)alpha->GetScanline(y);
        for (int x = 0; x < copy.Width(); ++x)
          if (a[x] == 0) d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = 128;
      }
    // A filter that fails or returns another size is not an error: the averaging path below does
    // the work instead.
    if (!copy.IsEmpty() && copy.Resample(dw, dh, filter) && copy.Width() == dw && copy.Height() == dh) {
      out.Assign(copy);
      return true;
    }
  }
  const bool alpha = src.AlphaChannelOpt() && !src.AlphaChannelOpt()->IsEmpty();
  if (!out.Allocate(dw, dh, lx24RGB)) return false;
  TLXBitmap* outAlpha = alpha ? out.AlphaChannel() : nullptr;
  std::vector<uint8_t> line((size_t)dw * 4);
  // Row still waiting in line, -1 for none. One buffer serves all rows, so a row is written out
  // when the next is requested, and the last after the resampler returns.
  int current = -1;
  auto flush = [&](int y) {
    uint8_t* d = (uint8_t*)out.GetScanline(y);
    uint8_t* a = outAlpha ? (uint8_t*)outAlpha->GetScanline(y) : nullptr;
    for (int x = 0; x < dw; ++x) {
      const uint8_t* p = &line[(size_t)x * 4];
      if (a) {
        a[x] = p[3];
        if (p[3] == 0) { d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = 128; continue; }
        // Undoes the premultiplication: colour 200 at alpha 128 arrives as 100, and 100 times 255
        // / 128 gives 199. Alpha 0 was handled above, so the division is defined.
        for (int k = 0; k < 3; ++k) d[x * 3 + k] = (uint8_t)std::min(255, p[k] * 255 / p[3]);
      } else {
        d[x * 3] = p[0]; d[x * 3 + 1] = p[1]; d[x * 3 + 2] = p[2];
      }
    }
  };
  bool ok = LXResampleToBGRA(src, dw, dh, alpha, [&](int y) {
    if (current >= 0) flush(current);
    current = y;
    return line.data();
  });
  if (ok && current >= 0) flush(current);
  if (outAlpha) out.SetFull(false);
  return ok;
}
