#include "codecs/bmp/bmp_palette.h"
#include "model/convert.h"
#include <algorithm>
#include <unordered_map>

namespace {
uint32_t key(TRGB c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }
TRGB fromKey(uint32_t k) { return TRGB{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)}; }

struct Box {
  std::vector<std::pair<uint32_t, uint32_t>> cols;  // colour, count
  int channelRange(int ch, int& lo, int& hi) const {
    lo = 255; hi = 0;
    for (auto& c : cols) {
      int v = (c.first >> (16 - ch * 8)) & 0xFF;
      lo = std::min(lo, v); hi = std::max(hi, v);
    }
    return hi - lo;
  }
};
}  // namespace

void TLXBMPPalette::Build(TLXBitmap& bmp, int maxColors) {
  std::unordered_map<uint32_t, uint32_t> hist;
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < bmp.Width(); ++x) ++hist[key(LXPixelToRGB(bmp, row, x))];
  }
  fColors.clear();
  fExactMap.clear();
  fCache.assign(32768, -1);
  fExact = (int)hist.size() <= maxColors;
  if (fExact) {
    for (auto& h : hist) fExactMap.emplace_back(h.first, 0);
    std::sort(fExactMap.begin(), fExactMap.end());
    for (size_t i = 0; i < fExactMap.size(); ++i) {
      fExactMap[i].second = (uint8_t)i;
      fColors.push_back(fromKey(fExactMap[i].first));
    }
    return;
  }
  // Median cut: split the box with the widest channel range at its population median.
  std::vector<Box> boxes(1);
  for (auto& h : hist) boxes[0].cols.emplace_back(h.first, h.second);
  while ((int)boxes.size() < maxColors) {
    int best = -1, bestRange = 0, bestCh = 0;
    for (int i = 0; i < (int)boxes.size(); ++i) {
      if (boxes[i].cols.size() < 2) continue;
      for (int ch = 0; ch < 3; ++ch) {
        int lo, hi, r = boxes[i].channelRange(ch, lo, hi);
        if (r > bestRange) { bestRange = r; best = i; bestCh = ch; }
      }
    }
    if (best < 0) break;
    Box& b = boxes[best];
    const int shift = 16 - bestCh * 8;
    std::sort(b.cols.begin(), b.cols.end(), [&](auto& a, auto& c) { return ((a.first >> shift) & 0xFF) < ((c.first >> shift) & 0xFF); });
    uint64_t total = 0, acc = 0;
    for (auto& c : b.cols) total += c.second;
    size_t cut = 1;
    for (size_t i = 0; i + 1 < b.cols.size(); ++i) {
      acc += b.cols[i].second;
      cut = i + 1;
      if (acc * 2 >= total) break;
    }
    Box nb;
    nb.cols.assign(b.cols.begin() + (long)cut, b.cols.end());
    b.cols.resize(cut);
    boxes.push_back(std::move(nb));
  }
  for (auto& b : boxes) {
    uint64_t r = 0, g = 0, bl = 0, n = 0;
    for (auto& c : b.cols) {
      r += ((c.first >> 16) & 0xFF) * (uint64_t)c.second;
      g += ((c.first >> 8) & 0xFF) * (uint64_t)c.second;
      bl += (c.first & 0xFF) * (uint64_t)c.second;
      n += c.second;
    }
    if (n) fColors.push_back(TRGB{uint8_t(bl / n), uint8_t(g / n), uint8_t(r / n)});
  }
}

int TLXBMPPalette::Index(TRGB c) {
  if (fExact) {
    uint32_t k = key(c);
    auto it = std::lower_bound(fExactMap.begin(), fExactMap.end(), std::make_pair(k, uint8_t(0)));
    if (it != fExactMap.end() && it->first == k) return it->second;
  }
  int ck = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
  if (!fCache.empty() && fCache[ck] >= 0) return fCache[ck];
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < (int)fColors.size(); ++i) {
    long dr = c.r - fColors[i].r, dg = c.g - fColors[i].g, db = c.b - fColors[i].b;
    long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (bestD < 0 || d < bestD) { bestD = d; best = i; }
  }
  if (!fCache.empty()) fCache[ck] = (int16_t)best;
  return best;
}
