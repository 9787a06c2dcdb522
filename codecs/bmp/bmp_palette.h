#pragma once
// A palette for 4- and 8-bit BMP output: the exact colours when there are few enough,
// otherwise a median-cut reduction; nearest-colour lookup through a 15-bit cache.
#include "model/bitmap.h"
#include <vector>

class TLXBMPPalette {
public:
  // Builds at most maxColors entries from the colours of bmp (any pixel format).
  void Build(TLXBitmap& bmp, int maxColors);
  const std::vector<TRGB>& Colors() const { return fColors; }
  int Index(TRGB c);

private:
  std::vector<TRGB> fColors;
  bool fExact = false;
  std::vector<int16_t> fCache;   // 32768 entries, -1 = not computed
  std::vector<std::pair<uint32_t, uint8_t>> fExactMap;  // sorted colour -> index
};
