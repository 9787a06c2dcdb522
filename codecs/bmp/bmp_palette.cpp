/*
 * Builds a palette for a bitmap and maps colours to its indexes. Build collects the distinct
 * colours in a hash table and, if there are too many, lets the shared quantizer choose them. Index
 * then answers from the table or by a cached nearest-colour search. Build must run before Index,
 * because it sizes the tables and the cache.
 */
#include "codecs/bmp/bmp_palette.h"
#include "codecs/quantizer/quantizer.h"
#include "model/convert.h"
#include <algorithm>
#include <cstring>

namespace {
uint32_t key(TRGB c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }
int bin15(TRGB c) { return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3); }
constexpr size_t kTable = 1024;  // more than twice the largest palette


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
    // Keys are stored plus one so that 0 can mark a free slot; black, with key 0, is stored as 1.
    // With at most 256 of 1024 slots used, probing always meets a free one.
    if (fKeys[h] == k + 1) return true;
    h = (h + 1) & (kTable - 1);
  }
  // Tested after the lookup, so a full palette still accepts colours it already has.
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
  // Keys have 24 bits, so this start value cannot match the first pixel.
  uint32_t last = 0xFFFFFFFF;
  eachPixel(bmp, [&](TRGB c) {
    if (!fExact) return;
    const uint32_t k = key(c);
    if (k == last) return;
    last = k;
    fExact = AddExact(k, maxColors);
  });
  if (fExact) return;

  // More colours than fit: the system's one palette builder chooses them.
  fColors.clear();
  TRGB colours[256];
  const int n = LXBuildQuantizedPalette(bmp, maxColors, colours);
  fColors.assign(colours, colours + std::max(n, 0));
  if (fColors.empty()) fColors.push_back(TRGB{});
}

int TLXBMPPalette::Index(TRGB c) {
  if (fExact) {
    const int i = FindExact(key(c));
    if (i >= 0) return i;
  }
  const int ck = bin15(c);
  // Colours equal in the top five bits of each channel share one answer: 200 and 207 both give 25.
  // The first one asked for decides it.
  if (fCache[ck] >= 0) return fCache[ck];
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < (int)fColors.size(); ++i) {
    const long dr = c.r - fColors[i].r, dg = c.g - fColors[i].g, db = c.b - fColors[i].b;
    // Squared distance with green weighted most and blue least; on a tie the lower index stays.
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (bestD < 0 || d < bestD) { bestD = d; best = i; }
  }
  fCache[ck] = (int16_t)best;
  return best;
}
