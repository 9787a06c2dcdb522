// The resampler behind filtered rendering: separable, fixed point, a triangle kernel
// that widens when shrinking (so thumbnails average their pixels instead of aliasing).
#include "model/bitmap.h"
#include "model/convert_rows.h"
#include "model/render_internal.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kOne = 1 << 14;  // weights sum to this

struct Taps {
  std::vector<int> first, count, weight;  // per output: first source index, tap count; weights flattened
  std::vector<int> offset;
};

bool isNearest(TResampleFilter f) { return f == rfNone || f == rfNearest || f == rfWICNearestNeighbor; }

Taps makeTaps(int srcN, int dstN, bool nearest) {
  Taps t;
  const double scale = double(srcN) / dstN;
  const double support = std::max(1.0, scale);
  for (int i = 0; i < dstN; ++i) {
    t.offset.push_back((int)t.weight.size());
    if (nearest) {
      t.first.push_back(std::min(srcN - 1, (int)((i + 0.5) * scale)));
      t.count.push_back(1);
      t.weight.push_back(kOne);
      continue;
    }
    const double centre = (i + 0.5) * scale - 0.5;
    int lo = std::max(0, (int)std::floor(centre - support) + 1);
    int hi = std::min(srcN - 1, (int)std::ceil(centre + support) - 1);
    if (hi < lo) lo = hi = std::clamp((int)std::lround(centre), 0, srcN - 1);
    std::vector<double> w;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      double v = std::max(0.0, 1 - std::abs(j - centre) / support);
      w.push_back(v);
      sum += v;
    }
    if (sum <= 0) { w.assign(w.size(), 0); w[0] = 1; sum = 1; }
    int acc = 0, biggest = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      int q = (int)std::lround(w[k] / sum * kOne);
      t.weight.push_back(q);
      acc += q;
      if (q > t.weight[t.offset.back() + biggest]) biggest = (int)k;
    }
    t.weight[t.offset.back() + biggest] += kOne - acc;  // exact unit sum: flat areas stay flat
    t.first.push_back(lo);
    t.count.push_back((int)w.size());
  }
  return t;
}

}  // namespace

void LXResampleRows(int srcW, int srcH, int ch, const std::function<void(int, uint8_t*)>& fetch, TLXBitmap& dst,
                    TResampleFilter filter) {
  const int dw = dst.Width(), dh = dst.Height();
  const bool nearest = isNearest(filter);
  const Taps tx = makeTaps(srcW, dw, nearest), ty = makeTaps(srcH, dh, nearest);
  // Horizontal pass over the source rows that some output row needs, values × 256.
  std::vector<uint8_t> needed(srcH, 0);
  for (int i = 0; i < dh; ++i)
    for (int k = 0; k < ty.count[i]; ++k) needed[ty.first[i] + k] = 1;
  std::vector<uint16_t> mid((size_t)srcH * dw * ch);
  std::vector<uint8_t> row((size_t)srcW * ch);
  for (int sy = 0; sy < srcH; ++sy) {
    if (!needed[sy]) continue;
    fetch(sy, row.data());
    uint16_t* m = mid.data() + (size_t)sy * dw * ch;
    for (int x = 0; x < dw; ++x) {
      const int* w = &tx.weight[tx.offset[x]];
      const uint8_t* s = row.data() + (size_t)tx.first[x] * ch;
      for (int c = 0; c < ch; ++c) {
        int acc = 0;
        for (int k = 0; k < tx.count[x]; ++k) acc += w[k] * s[k * ch + c];
        m[x * ch + c] = (uint16_t)((acc + 32) >> 6);
      }
    }
  }
  TLXAccessScope wo(dst, lxdWrite);
  std::vector<int32_t> acc((size_t)dw * ch);
  for (int y = 0; y < dh; ++y) {
    std::fill(acc.begin(), acc.end(), 1 << 21);
    const int* w = &ty.weight[ty.offset[y]];
    for (int k = 0; k < ty.count[y]; ++k) {
      const uint16_t* m = mid.data() + (size_t)(ty.first[y] + k) * dw * ch;
      const int32_t wk = w[k];
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += wk * m[i];
    }
    auto* d = static_cast<uint8_t*>(dst.GetScanline(y));
    for (size_t i = 0; i < acc.size(); ++i) d[i] = (uint8_t)std::min(255, acc[i] >> 22);
  }
}

bool LXRenderResample(const TLXBitmap& src, TLXBitmap& dst, int width, int height, TResampleFilter filter) {
  const TLXPixelFormat pf = src.PixelFormat();
  if (src.IsEmpty() || width <= 0 || height <= 0 || (pf != lx24RGB && pf != lx8g) || &src == &dst) return false;
  if (!dst.Allocate(width, height, pf)) return false;
  const int ch = pf == lx24RGB ? 3 : 1;
  TLXAccessScope ro(src, lxdRead);
  LXResampleRows(src.Width(), src.Height(), ch,
                 [&](int sy, uint8_t* row) {
                   std::copy_n(static_cast<const uint8_t*>(src.GetScanlineRO(sy)), (size_t)src.Width() * ch, row);
                 },
                 dst, filter);
  return true;
}
