// Conversion to lx1g: ordered dither, threshold at the mean, and Floyd-Steinberg error diffusion.
#include "model/bitmap.h"
#include "model/convert_rows.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The 8 × 8 ordered-dither matrix, indexed [x mod 8][y mod 8].
constexpr uint8_t kOrdered[8][8] = {
  {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
  {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
  {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
  {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Packs one row of 0/1 decisions, most significant bit first, and zeroes the padding.
void packRow(const uint8_t* on, int w, uint8_t* dst, int64_t rowLen) {
  int64_t bytes = (w + 7) / 8;
  for (int64_t i = 0; i < bytes; ++i) {
    uint8_t b = 0;
    // The last byte may be partial: for w = 10 the second pass has x0 = 8 and n = 2, so its low
    // six bits stay 0 and on is not read past w.
    int x0 = (int)(i * 8), n = std::min(8, w - x0);
    for (int k = 0; k < n; ++k) b |= uint8_t(on[x0 + k] ? 0x80 >> k : 0);
    dst[i] = b;
  }
  if (rowLen > bytes) std::memset(dst + bytes, 0, (size_t)(rowLen - bytes));
}
}  // namespace

void LXGrayRow(TLXPixelFormat pf, const uint8_t* src, uint8_t* gray, int w, const TLXRowContext& ctx, uint8_t* tmp24) {
  if (pf == lx8g) { std::memcpy(gray, src, (size_t)w); return; }
  // lxCMYK, lxCIELab and lx32RGB have no direct rule to lx8g, so they take the two steps through
  // tmp24 below.
  if (TLXRowFn direct = LXDirectRow(pf, lx8g)) { direct(src, gray, w, ctx); return; }
  LXRowToRGB24(pf)(src, tmp24, w, ctx);
  LXDirectRow(lx24RGB, lx8g)(tmp24, gray, w, ctx);
}

void LXDitherTo1g(const TLXBitmap& src, TLXBitmap& dest, TLXDitherMethod method, const TLXRowContext& ctx) {
  const int w = src.Width(), h = src.Height();
  const TLXPixelFormat pf = src.PixelFormat();
  std::vector<uint8_t> gray(w), on(w), tmp((size_t)w * 3);
  TLXAccessScope ro(src, lxdRead), wo(dest, lxdWrite);

  if (method == lxOrdered) {
    // Levels 0..64 (not 0..63), so that white stays white and black black.
    for (int y = 0; y < h; ++y) {
      auto* s = static_cast<const uint8_t*>(src.GetScanlineRO(y));
      if (pf == lx16g) {
        for (int x = 0; x < w; ++x) {
          uint16_t v;
          std::memcpy(&v, s + 2 * x, 2);
          // Compares at 16 bits, since LXGrayRow would drop the low byte. White gives 64, above
          // the largest entry 63, and black gives 0, which is not above entry 0; 32768 gives 32
          // and lights 32 of the 64 cells.
          on[x] = (v * 64u / 65535u) > kOrdered[x & 7][y & 7];
        }
      } else {
        LXGrayRow(pf, s, gray.data(), w, ctx, tmp.data());
        for (int x = 0; x < w; ++x) on[x] = (gray[x] * 64u / 255u) > kOrdered[x & 7][y & 7];
      }
      packRow(on.data(), w, static_cast<uint8_t*>(dest.GetScanline(y)), dest.RowLen());
    }
    return;
  }

  if (method == lxThreshold) {
    // Threshold = gray of the mean colour, at least 1 so that a black image stays black.
    uint64_t sum[3] = {0, 0, 0};
    TLXRowFn to24 = LXRowToRGB24(pf);
    for (int y = 0; y < h; ++y) {
      to24(static_cast<const uint8_t*>(src.GetScanlineRO(y)), tmp.data(), w, ctx);
      for (int x = 0; x < w; ++x) { sum[0] += tmp[3 * x]; sum[1] += tmp[3 * x + 1]; sum[2] += tmp[3 * x + 2]; }
    }
    const uint64_t n = (uint64_t)w * h;
    // lx24RGB pixels are stored blue, green, red, so sum[2] is red. Both dimensions must be
    // non-zero, as n divides the sums.
    int t = ctx.Gray8(int(sum[2] / n), int(sum[1] / n), int(sum[0] / n));
    t = std::max(t, 1);
    for (int y = 0; y < h; ++y) {
      LXGrayRow(pf, static_cast<const uint8_t*>(src.GetScanlineRO(y)), gray.data(), w, ctx, tmp.data());
      // The comparison includes t itself, so an image of one single gray level, 1 or more, turns
      // white all over.
      for (int x = 0; x < w; ++x) on[x] = gray[x] >= t;
      packRow(on.data(), w, static_cast<uint8_t*>(dest.GetScanline(y)), dest.RowLen());
    }
    return;
  }

  // Floyd-Steinberg, serpentine, errors kept in 1/16 gray levels.
  std::vector<int> cur(w + 2, 0), next(w + 2, 0);
  for (int y = 0; y < h; ++y) {
    LXGrayRow(pf, static_cast<const uint8_t*>(src.GetScanlineRO(y)), gray.data(), w, ctx, tmp.data());
    std::fill(next.begin(), next.end(), 0);
    const bool ltr = (y & 1) == 0;
    const int dir = ltr ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = ltr ? i : w - 1 - i;
      // Pixel x has its error at index x + 1; the spare cell at either end takes what spills over
      // the edges without a bounds test.
      const int v = gray[x] * 16 + cur[x + 1];
      const bool white = v >= 128 * 16;
      on[x] = white;
      const int e = v - (white ? 255 * 16 : 0);
      // Gray 100 with no carried error gives v = 1600, below 2048, so the pixel is black and e =
      // 1600; the four neighbours get 700, 300, 500 and 100. On right-to-left rows dir mirrors the
      // pattern, so the 7/16 share still goes to the pixel visited next.
      cur[x + 1 + dir] += (e * 7) / 16;
      next[x + 1 - dir] += (e * 3) / 16;
      next[x + 1] += (e * 5) / 16;
      next[x + 1 + dir] += e / 16;
    }
    // The errors gathered for the row below become current; the used row lands in next, which is
    // why each pass clears it first.
    std::swap(cur, next);
    packRow(on.data(), w, static_cast<uint8_t*>(dest.GetScanline(y)), dest.RowLen());
  }
}
