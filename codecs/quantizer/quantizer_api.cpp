// The palette API of the writers, and the installation of TLXQuantizer as the
// palette builder of every conversion to lx8p.
#include "codecs/quantizer/quantizer.h"
#include "model/convert.h"
#include <algorithm>

namespace {

class TQuantizerMapper final : public TLXPaletteMapper {
public:
  explicit TQuantizerMapper(std::unique_ptr<TLXQuantizer> q) : fQ(std::move(q)) {}
  int Index(uint32_t rgb) override { return fQ->GetRGBIndex(rgb); }
  int ColorCount() const override { return fQ->UsedColors(); }
private:
  std::unique_ptr<TLXQuantizer> fQ;
};

std::unique_ptr<TLXPaletteMapper> buildWithQuantizer(const TLXBitmap& src, int ncol, bool alwaysSubSample,
                                                     TRGB* colorMap) {
  if (src.IsEmpty() || !colorMap) return nullptr;
  return std::make_unique<TQuantizerMapper>(std::make_unique<TLXQuantizer>(src, alwaysSubSample, ncol, colorMap));
}

// lx24RGB and lx8p are quantized as they are; every other format from its 24-bit colours.
const TLXBitmap* colourSource(const TLXBitmap& src, TLXBitmap& tmp) {
  const TLXPixelFormat pf = src.PixelFormat();
  if (pf == lx24RGB || pf == lx8p) return &src;
  return LXConvertTo(src, tmp, lx24RGB, lxThreshold) ? &tmp : nullptr;
}

// Installed whenever this object is linked; codec_api.cpp references it so that
// every program using the codecs gets it.
const bool kInstalled = (LXInstallQuantizer(), true);

}  // namespace

void LXInstallQuantizer() { LXInstallPaletteBuilder(buildWithQuantizer, "TLXQuantizer"); }

// Registration function of the codec table (see codecs/CMakeLists.txt).
void LXRegisterQuantizer() { LXInstallQuantizer(); }

int LXBuildQuantizedPalette(const TLXBitmap& src, int ncol, TRGB* colorMap, bool* grayScale) {
  if (grayScale) *grayScale = false;
  if (!colorMap) return 0;
  ncol = std::clamp(ncol, 1, 256);
  std::fill(colorMap, colorMap + ncol, TRGB{});
  TLXBitmap tmp;
  const TLXBitmap* s = src.IsEmpty() ? nullptr : colourSource(src, tmp);
  if (!s) return 0;
  TLXQuantizer q(*s, false, ncol, colorMap);
  if (grayScale) *grayScale = q.GrayScale();
  return q.UsedColors();
}

int LXQuantize(const TLXBitmap& src, TLXBitmap& dest, int ncol, const TLXQuantizeOptions& options) {
  if (src.IsEmpty() || &src == &dest) return 0;
  ncol = std::clamp(ncol, 1, 256);
  TLXBitmap tmp;
  const TLXBitmap* s = colourSource(src, tmp);
  if (!s) return 0;
  TRGB map[256] = {};
  TLXQuantizer q(*s, options.AlwaysSubSample, ncol, map);
  const int used = std::max(q.UsedColors(), 1);
  struct Fwd final : TLXPaletteMapper {
    TLXQuantizer& q;
    explicit Fwd(TLXQuantizer& x) : q(x) {}
    int Index(uint32_t rgb) override { return q.GetRGBIndex(rgb); }
    int ColorCount() const override { return q.UsedColors(); }
  } mapper(q);
  if (!LXMapToPalette(*s, dest, map, used, &mapper, options.Dither)) return 0;
  if (const TLXBitmap* a = src.AlphaChannelOpt()) dest.AlphaChannel()->AssignEx(*a, false);
  return q.UsedColors();
}
