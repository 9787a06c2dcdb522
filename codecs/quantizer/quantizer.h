#pragma once
// TLXQuantizer: the one palette builder of the system. It builds a palette of at most
// NCol colours for a bitmap (exact colours, a gray ramp, the bitmap's own palette,
// box splitting or the NeuQuant network) and maps any 24-bit colour to an index.
#include "model/bitmap.h"
#include "model/palette_builder.h"
#include <memory>
#include <vector>

class TLXQuantMethod {
public:
  virtual ~TLXQuantMethod() = default;
  virtual int Index(uint32_t rgb) = 0;  // 0xRRGGBB
  virtual int Colors() const = 0;       // palette entries it filled
};

class TLXQuantizer {
public:
  // colorMap has room for NCol entries; it is zeroed, then receives the palette.
  TLXQuantizer(const TLXBitmap& srcBitmap, bool alwaysSubSample, int NCol, TRGB* colorMap);
  ~TLXQuantizer();
  TLXQuantizer(const TLXQuantizer&) = delete;
  TLXQuantizer& operator=(const TLXQuantizer&) = delete;

  // Palette index of a colour 0xRRGGBB (red in bits 16..23). -1 only for a colour
  // missing from an exact palette.
  int GetRGBIndex(uint32_t color);
  int RGBIndex(uint32_t color) { return GetRGBIndex(color); }
  bool GrayScale() const { return fGrayScale; }
  // Exact colours found, or NCol when the palette was built another way.
  int FoundColors() const { return fFoundColors; }
  // Palette entries that carry colours (box splitting may fill fewer than NCol).
  int UsedColors() const { return fUsedColors; }
  // 0 neural network, 1 box splitting, -1 neither (exact, gray or the bitmap's palette).
  int Method() const { return fMethod; }

private:
  void BuildFrom24(const TLXBitmap& bmp, TRGB* colorMap);

  int fMethod = -1;
  std::unique_ptr<TLXQuantMethod> fQT;
  bool fGrayScale = false;
  int fNCol = 0;
  std::unique_ptr<TLXExactColors> fSQ;
  int fFoundColors = 0;
  const TLXBitmap* fSrcBmp = nullptr;
  int fUsedColors = 0;
  std::unique_ptr<TLXBitmap> fConverted;        // colour source turned into lx24RGB
  std::unique_ptr<TLXNearestColor> fPaletteSearch;  // lx8p source: colours missing from its palette
  std::vector<uint8_t> fPaletteFirst;               // lx8p source: first entry of each distinct colour
};

// Method objects (one file each).
std::unique_ptr<TLXQuantMethod> LXCreateBoxSplitter(const TLXBitmap& bmp24, int ncol, TRGB* colorMap);
// quality: 0..100, or -1 for a sampling factor derived from the image size.
std::unique_ptr<TLXQuantMethod> LXCreateNeuQuant(const TLXBitmap& bmp24, int ncol, int quality, TRGB* colorMap);
// The NeuQuant sampling factor for a quality setting and a pixel count.
int LXNeuQuantSamplingFactor(int quality, int64_t pixels);

// ---- The API the palette writers use (GIF, PNG, BMP, PCX, icons).
struct TLXQuantizeOptions {
  bool Dither = false;           // Floyd-Steinberg error diffusion onto the palette
  bool AlwaysSubSample = false;  // never take the gray ramp, even for a gray image
};
// Builds a palette of at most ncol (1..256) colours for src (any format) into
// colorMap (ncol entries, zeroed first). Returns the entries that carry colours
// (0 when src is empty); *grayScale tells whether the palette is the gray ramp.
int LXBuildQuantizedPalette(const TLXBitmap& src, int ncol, TRGB* colorMap, bool* grayScale = nullptr);
// Reduces src to at most ncol colours as an lx8p image in dest (256 palette entries,
// unused ones zero). Returns the entries that carry colours, 0 on failure.
int LXQuantize(const TLXBitmap& src, TLXBitmap& dest, int ncol, const TLXQuantizeOptions& options = {});

// Makes every conversion to lx8p use TLXQuantizer (done automatically when the
// codecs library is linked; calling it again is harmless).
void LXInstallQuantizer();
