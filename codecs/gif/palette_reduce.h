#pragma once
// Palette reduction for the palette writers (GIF, PCX, icons) and --colors: builds at most
// maxColors colours for a 24-bit image and gives every pixel the index of its nearest palette
// colour. Images with few enough distinct colours keep them exactly; others get the palette of
// TLXQuantizer, the one palette builder.
#include "model/bitmap.h"
#include <cstdint>
#include <vector>

struct TLXReducedImage {
  std::vector<TRGB> palette;   // at most maxColors entries
  std::vector<uint8_t> index;  // width × height, row 0 at the top
  int width = 0, height = 0;
  bool exact = false;          // every colour kept
};

// rgb must be lx24RGB. Pixels whose alpha (when skipAlpha is given) is below 255 take no part
// in building the palette; they still get an index. False when the image is empty.
bool LXReducePalette(TLXBitmap& rgb, int maxColors, TLXBitmap* skipAlpha, TLXReducedImage& out);

// Index of the palette colour nearest to c (squared RGB distance; first of equals).
int LXNearestColor(const std::vector<TRGB>& palette, TRGB c);
int LXNearestColor(const TRGB* palette, int count, TRGB c);
