#pragma once
// Building a palette for an image and mapping colours to it.
//
// The model cannot depend on the codecs, yet every conversion to lx8p must use the
// codecs' quantizer. So the model owns this small interface and a plain built-in
// builder; the codecs library installs its quantizer here whenever it is linked.
#include "model/lxdefs.h"
#include <cstdint>
#include <memory>
#include <vector>

class TLXBitmap;

// Colours are 24-bit integers 0xRRGGBB (a TRGB read as a little-endian integer).
inline uint32_t LXRGBKey(TRGB c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }
inline TRGB LXKeyRGB(uint32_t k) { return TRGB{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)}; }

class TLXPaletteMapper {
public:
  virtual ~TLXPaletteMapper() = default;
  // Palette index of a colour, or -1 when the palette has no entry for it.
  virtual int Index(uint32_t rgb) = 0;
  // Entries of the palette that carry colours (the rest are zero).
  virtual int ColorCount() const = 0;
};

// Builds a palette of at most ncol (1..256) colours for src (lx24RGB or lx8p; other
// formats count as gray) into colorMap, which has room for ncol entries and is zeroed
// first. Null when it cannot (empty source).
using TLXPaletteBuilderFn = std::unique_ptr<TLXPaletteMapper> (*)(const TLXBitmap& src, int ncol, bool alwaysSubSample,
                                                                  TRGB* colorMap);

// Installs the builder every conversion to lx8p uses (thread-safe; last one wins).
void LXInstallPaletteBuilder(TLXPaletteBuilderFn fn, const char* name);
// "builtin" until a builder is installed.
const char* LXPaletteBuilderName();
std::unique_ptr<TLXPaletteMapper> LXBuildPalette(const TLXBitmap& src, int ncol, bool alwaysSubSample, TRGB* colorMap);
// The model's own builder: the exact colours when they fit, else a uniform palette.
std::unique_ptr<TLXPaletteMapper> LXBuildPaletteBuiltin(const TLXBitmap& src, int ncol, bool alwaysSubSample,
                                                        TRGB* colorMap);

// The distinct colours of an image in order of first appearance, up to a limit.
class TLXExactColors {
public:
  explicit TLXExactColors(int limit);
  // Adds a colour; false when it would be the (limit + 1)-th distinct one.
  bool Add(uint32_t rgb);
  int Find(uint32_t rgb) const;  // index, or -1
  int Count() const { return (int)fColors.size(); }
  uint32_t Color(int i) const { return fColors[i]; }
  // Visits an lx24RGB image row by row from the top; false when it has too many colours.
  bool Collect(const TLXBitmap& bmp24);
private:
  int fLimit;
  uint32_t fMask;
  std::vector<uint32_t> fKeys;   // 0xFFFFFFFF = empty slot
  std::vector<uint16_t> fIndex;
  std::vector<uint32_t> fColors;
};

// Nearest palette entry (squared RGB distance; the lowest index on ties), with a cache
// for repeated colours. Each 8 × 8 × 8 cell of the colour cube keeps, once met, the few
// entries that can be nearest to any colour inside it, so a search scans only those.
class TLXNearestColor {
public:
  TLXNearestColor(const TRGB* palette, int n);
  int Find(uint32_t rgb);
private:
  void BuildCell(int cell);
  std::vector<int> fPal;          // r, g, b per entry
  std::vector<int> fCellStart;    // first candidate of each cell, -1 = not built
  std::vector<uint16_t> fCellCount;
  std::vector<uint8_t> fCandidates;
  std::vector<uint32_t> fCacheKey;
  std::vector<uint8_t> fCacheIndex;
};

// Maps src (any format, read as 24-bit colour) into dest as lx8p with the given
// palette of n entries. Without dithering each pixel takes mapper's index (the
// nearest entry when the mapper has none or gives -1); with dithering,
// Floyd-Steinberg error diffusion onto the nearest entries.
bool LXMapToPalette(const TLXBitmap& src, TLXBitmap& dest, const TRGB* palette, int n, TLXPaletteMapper* mapper,
                    bool dither);
