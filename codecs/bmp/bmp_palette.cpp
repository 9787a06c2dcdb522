#include "codecs/bmp/bmp_palette.h"
#include "model/convert.h"
#include <algorithm>
#include <cstring>

namespace {
uint32_t key(TRGB c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }
int bin15(TRGB c) { return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3); }
constexpr size_t kTable = 1024;  // more than twice the largest palette

struct Box {
  std::vector<int> bins;  // 15-bit colour bins
};
int channel(int bin, int ch) { return (bin >> (10 - ch * 5)) & 31; }

// Pixels of a row as colours, without the per-pixel dispatch for the common formats.
template <class F>
void eachPixel(TLXBitmap& bmp, F&& f) {
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
    if (bmp.PixelFormat() == lx24RGB) {
      for (int x = 0; x < bmp.Width(); ++x) f(TRGB{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]});
    } else {
      for (int x = 0; x < bmp.Width(); ++x) f(LXPixelToRGB(bmp, row, x));
    }
  }
}
}  // namespace

bool TLXBMPPalette::AddExact(uint32_t k, int maxColors) {
  size_t h = (k * 2654435761u) & (kTable - 1);
  while (fKeys[h] != 0) {
    if (fKeys[h] == k + 1) return true;
    h = (h + 1) & (kTable - 1);
  }
  if ((int)fColors.size() >= maxColors) return false;
  fKeys[h] = k + 1;
  fSlots[h] = (uint8_t)fColors.size();
  fColors.push_back(TRGB{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)});
  return true;
}

int TLXBMPPalette::FindExact(uint32_t k) const {
  size_t h = (k * 2654435761u) & (kTable - 1);
  while (fKeys[h] != 0) {
    if (fKeys[h] == k + 1) return fSlots[h];
    h = (h + 1) & (kTable - 1);
  }
  return -1;
}

void TLXBMPPalette::Build(TLXBitmap& bmp, int maxColors) {
  maxColors = std::clamp(maxColors, 1, 256);
  fColors.clear();
  fKeys.assign(kTable, 0);
  fSlots.assign(kTable, 0);
  fCache.assign(32768, -1);
  fExact = true;
  uint32_t last = 0xFFFFFFFF;
  eachPixel(bmp, [&](TRGB c) {
    if (!fExact) return;
    const uint32_t k = key(c);
    if (k == last) return;
    last = k;
    fExact = AddExact(k, maxColors);
  });
  if (fExact) return;

  // Median cut over the populated 15-bit bins.
  fColors.clear();
  std::vector<uint32_t> hist(32768, 0);
  eachPixel(bmp, [&](TRGB c) { ++hist[bin15(c)]; });
  std::vector<Box> boxes(1);
  for (int i = 0; i < 32768; ++i)
    if (hist[i]) boxes[0].bins.push_back(i);
  while ((int)boxes.size() < maxColors) {
    int best = -1, bestRange = 0, bestCh = 0;
    for (int i = 0; i < (int)boxes.size(); ++i) {
      if (boxes[i].bins.size() < 2) continue;
      for (int ch = 0; ch < 3; ++ch) {
        int lo = 31, hi = 0;
        for (int b : boxes[i].bins) { lo = std::min(lo, channel(b, ch)); hi = std::max(hi, channel(b, ch)); }
        if (hi - lo > bestRange) { bestRange = hi - lo; best = i; bestCh = ch; }
      }
    }
    if (best < 0) break;
    Box& b = boxes[best];
    std::sort(b.bins.begin(), b.bins.end(), [&](int x, int y) { return channel(x, bestCh) < channel(y, bestCh); });
    uint64_t total = 0, acc = 0;
    for (int x : b.bins) total += hist[x];
    size_t cut = 1;
    for (size_t i = 0; i + 1 < b.bins.size(); ++i) {
      acc += hist[b.bins[i]];
      cut = i + 1;
      if (acc * 2 >= total) break;
    }
    Box nb;
    nb.bins.assign(b.bins.begin() + (long)cut, b.bins.end());
    b.bins.resize(cut);
    boxes.push_back(std::move(nb));
  }
  for (auto& b : boxes) {
    uint64_t r = 0, g = 0, bl = 0, n = 0;
    for (int x : b.bins) {
      const uint64_t w = hist[x];
      r += (uint64_t)(channel(x, 0) * 8 + 4) * w;
      g += (uint64_t)(channel(x, 1) * 8 + 4) * w;
      bl += (uint64_t)(channel(x, 2) * 8 + 4) * w;
      n += w;
    }
    if (n) fColors.push_back(TRGB{uint8_t(bl / n), uint8_t(g / n), uint8_t(r / n)});
  }
}

int TLXBMPPalette::Index(TRGB c) {
  if (fExact) {
    const int i = FindExact(key(c));
    if (i >= 0) return i;
  }
  const int ck = bin15(c);
  if (fCache[ck] >= 0) return fCache[ck];
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < (int)fColors.size(); ++i) {
    const long dr = c.r - fColors[i].r, dg = c.g - fColors[i].g, db = c.b - fColors[i].b;
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (bestD < 0 || d < bestD) { bestD = d; best = i; }
  }
  fCache[ck] = (int16_t)best;
  return best;
}
