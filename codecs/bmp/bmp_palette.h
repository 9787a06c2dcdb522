#pragma once
// A palette for 4- and 8-bit BMP output: the exact colours when there are few enough,
// otherwise the quantizer's palette; nearest-colour lookup through a 15-bit cache.
#include "model/bitmap.h"
#include <vector>

class TLXBMPPalette {
public:
  // Builds at most maxColors entries from the colours of bmp (any pixel format).
  void Build(TLXBitmap& bmp, int maxColors);
  const std::vector<TRGB>& Colors() const { return fColors; }
  int Index(TRGB c);

private:
  bool AddExact(uint32_t key, int maxColors);
  int FindExact(uint32_t key) const;
  std::vector<TRGB> fColors;
  bool fExact = false;
  std::vector<uint32_t> fKeys;   // open-addressing table of exact colours (key + 1, 0 = empty)
  std::vector<uint8_t> fSlots;   // palette index of each key
  std::vector<int16_t> fCache;   // 32768 entries, -1 = not computed
};
