#include "codecs/quantizer/quantizer.h"
#include "model/convert.h"
#include "model/convert_rows.h"
#include "model/convert_settings.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Gray at tolerance 0: every palette entry (lx8p) or every pixel has red = green = blue;
// formats without colour count as gray.
bool isGrayBitmap(const TLXBitmap& b) {
  const TLXPixelFormat pf = b.PixelFormat();
  if (pf == lx8p) {
    for (int i = 0; i < 256; ++i) {
      TRGB c = b.GetPalette(i);
      if (c.r != c.g || c.g != c.b) return false;
    }
    return true;
  }
  if (pf != lx24RGB && pf != lx32RGB && pf != lx48RGB) return true;
  TLXAccessScope ro(b, lxdRead);
  const int w = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    if (pf == lx48RGB) {
      for (int x = 0; x < w; ++x, p += 6)
        if (std::memcmp(p, p + 2, 2) != 0 || std::memcmp(p + 2, p + 4, 2) != 0) return false;
    } else {
      const int step = pf == lx24RGB ? 3 : 4;
      for (int x = 0; x < w; ++x, p += step)
        if (p[0] != p[1] || p[1] != p[2]) return false;
    }
  }
  return true;
}

int maxIndexUsed(const TLXBitmap& b) {
  TLXAccessScope ro(b, lxdRead);
  int m = 0;
  for (int y = 0; y < b.Height() && m < 255; ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    for (int x = 0; x < b.Width(); ++x) m = std::max<int>(m, p[x]);
  }
  return m;
}

}  // namespace

TLXQuantizer::TLXQuantizer(const TLXBitmap& src, bool alwaysSubSample, int NCol, TRGB* colorMap)
    : fNCol(std::clamp(NCol, 1, 256)), fFoundColors(fNCol), fSrcBmp(&src), fUsedColors(fNCol) {
  // Entries the palette does not fill are zero, so that files written from it are deterministic.
  TRGB scratch[256];
  if (!colorMap) colorMap = scratch;
  std::fill(colorMap, colorMap + fNCol, TRGB{});
  if (src.IsEmpty()) { fUsedColors = 0; return; }

  const TLXPixelFormat pf = src.PixelFormat();
  fGrayScale = !alwaysSubSample && isGrayBitmap(src);

  if (pf == lx8p && !fGrayScale && maxIndexUsed(src) < fNCol) {
    // The bitmap's own palette serves as it is.
    for (int i = 0; i < fNCol; ++i) colorMap[i] = src.GetPalette(i);
    fPaletteSearch = std::make_unique<TLXNearestColor>(colorMap, fNCol);
    fSQ = std::make_unique<TLXExactColors>(fNCol);
    for (int i = 0; i < fNCol; ++i)
      if (fSQ->Find(LXRGBKey(colorMap[i])) < 0) { fSQ->Add(LXRGBKey(colorMap[i])); fPaletteFirst.push_back((uint8_t)i); }
    return;
  }
  if (fGrayScale) {
    // A gray ramp of NCol levels; a single colour is black (no division by zero).
    for (int i = 0; i < fNCol; ++i) {
      const uint8_t v = fNCol == 1 ? 0 : (uint8_t)std::min(255.0, std::trunc(i * (255.0 / (fNCol - 1)) + 0.5));
      colorMap[i] = TRGB{v, v, v};
    }
    return;
  }
  if (pf == lx24RGB) { BuildFrom24(src, colorMap); return; }
  // A colour source in another layout (or an lx8p using more entries than wanted)
  // is reduced from its 24-bit colours.
  fConverted = std::make_unique<TLXBitmap>();
  if (!LXConvertTo(src, *fConverted, lx24RGB, lxThreshold)) { fConverted.reset(); fUsedColors = 0; return; }
  BuildFrom24(*fConverted, colorMap);
}

TLXQuantizer::~TLXQuantizer() = default;

void TLXQuantizer::BuildFrom24(const TLXBitmap& bmp, TRGB* colorMap) {
  fSQ = std::make_unique<TLXExactColors>(fNCol);
  if (fSQ->Collect(bmp)) {
    fFoundColors = fUsedColors = fSQ->Count();
    for (int i = 0; i < fFoundColors; ++i) colorMap[i] = LXKeyRGB(fSQ->Color(i));
    return;
  }
  fSQ.reset();
  auto& st = LXConvertSettings();
  int alg = st.ColorReductionAlgorithm.load(std::memory_order_relaxed);
  if (alg != 0 && alg != 1) alg = fNCol < 128 ? 1 : 0;
  fMethod = alg;
  if (alg == 1) fQT = LXCreateBoxSplitter(bmp, fNCol, colorMap);
  else fQT = LXCreateNeuQuant(bmp, fNCol, st.ColorReductionQuality.load(std::memory_order_relaxed), colorMap);
  fUsedColors = fQT->Colors();
}

int TLXQuantizer::GetRGBIndex(uint32_t color) {
  color &= 0xFFFFFF;
  if (fPaletteSearch) {
    // lx8p source: the first palette entry of that colour, else the nearest one.
    const int k = fSQ->Find(color);
    return k >= 0 ? fPaletteFirst[k] : fPaletteSearch->Find(color);
  }
  if (fSQ) return fSQ->Find(color);
  if (fGrayScale) return (int)(((color >> 16) & 255) * (uint32_t)fNCol / 256);
  if (fQT) return fQT->Index(color);
  return 0;
}
