// Reconciliation of the carried bit depth with the bitmap being saved.
#include "io/save_depth.h"
#include "codecs/gif/palette_reduce.h"
#include "model/convert.h"
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

struct Census {
  TLXColourCensus& c;
  std::unordered_set<uint32_t> seen;
  explicit Census(TLXColourCensus& out) : c(out) { seen.reserve(600); }
  // False once more colours than a palette holds were seen.
  bool add(uint8_t r, uint8_t g, uint8_t b) {
    if (!seen.insert(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16).second) return true;
    if (r != g || g != b) c.Gray = false;
    if (!(r == g && g == b && (r == 0 || r == 255))) c.BlackWhite = false;
    c.Colours = (int)seen.size();
    return c.Colours <= 256;
  }
};

bool translucent(TLXBitmap& bmp) {
  TLXBitmap* a = bmp.AlphaChannelOpt();
  if (!a || a->IsEmpty()) return false;
  for (int y = 0; y < a->Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(a->GetScanline(y));
    for (int x = 0; x < a->Width(); ++x)
      if (r[x] != 255) return true;
  }
  return false;
}

int bitsFor(int colours) {
  int b = 1;
  while ((1 << b) < colours) ++b;
  return b;
}

// A palette image read into colour (GIF frames are composed, most readers give colour) goes
// back into the palette it was read with when every colour is in it, so that a palette writer
// keeps the table, entry order included, instead of building another. Gray images are left to
// the writers, which store them as gray.
bool restoreCarriedPalette(TLXBitmap& bmp, const TIOParams& p) {
  const int n = std::min<int>(p.ColorMapCount, (int)p.ColorMap.size());
  if (bmp.PixelFormat() != lx24RGB || n < 1 || n > 256) return false;
  std::unordered_map<uint32_t, uint8_t> index;
  for (int i = n - 1; i >= 0; --i) {
    const TRGB c = p.ColorMap[(size_t)i];
    index[uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16] = (uint8_t)i;
  }
  const int w = bmp.Width(), h = bmp.Height();
  TLXBitmap out;
  if (!out.Allocate(w, h, lx8p)) return false;
  bool gray = true;
  uint32_t lastKey = 0xFFFFFFFFu;
  uint8_t last = 0;
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
    auto* o = static_cast<uint8_t*>(out.GetScanline(y));
    for (int x = 0; x < w; ++x, r += 3) {
      const uint32_t k = uint32_t(r[2]) | uint32_t(r[1]) << 8 | uint32_t(r[0]) << 16;
      if (k != lastKey) {
        auto it = index.find(k);
        if (it == index.end()) return false;
        if (r[0] != r[1] || r[1] != r[2]) gray = false;
        lastKey = k;
        last = it->second;
      }
      o[x] = last;
    }
  }
  if (gray) return false;
  for (int i = 0; i < n; ++i) out.SetPalette(i, p.ColorMap[(size_t)i]);
  out.SetPaletteUsed(n);
  out.SwitchTo(bmp);
  return true;
}

}  // namespace

TLXColourCensus LXColourCensus(TLXBitmap& bmp) {
  TLXColourCensus out;
  out.Translucent = translucent(bmp);
  if (bmp.IsEmpty()) return out;
  const int w = bmp.Width(), h = bmp.Height();
  Census cs(out);
  switch (bmp.PixelFormat()) {
    case lx1g: {
      bool black = false, white = false;
      for (int y = 0; y < h && !(black && white); ++y) {
        auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
        for (int x = 0; x < w; ++x) ((r[x >> 3] >> (7 - (x & 7))) & 1 ? white : black) = true;
      }
      out.Colours = int(black) + int(white);
      break;
    }
    case lx8p: case lx8g: {
      bool used[256] = {};
      for (int y = 0; y < h; ++y) {
        auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
        for (int x = 0; x < w; ++x) used[r[x]] = true;
      }
      for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        if (bmp.PixelFormat() == lx8g) cs.add(uint8_t(i), uint8_t(i), uint8_t(i));
        else {
          const TRGB c = bmp.GetPalette(i);
          cs.add(c.r, c.g, c.b);
        }
      }
      break;
    }
    case lx24RGB: case lx32RGB: {
      const int step = bmp.PixelFormat() == lx24RGB ? 3 : 4;
      for (int y = 0; y < h; ++y) {
        auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
        for (int x = 0; x < w; ++x, r += step)
          if (!cs.add(r[2], r[1], r[0])) return out;
      }
      break;
    }
    default:
      // Deep samples: more than any palette keeps.
      out.Colours = 257;
      out.BlackWhite = false;
      out.Gray = bmp.PixelFormat() == lx16g || bmp.PixelFormat() == lx32f;
      break;
  }
  return out;
}

void LXMarkLoadedDepth(TIOParams& p) {
  p.LoadedBitsPerSample = p.BitsPerSample;
  p.LoadedSamplesPerPixel = p.SamplesPerPixel;
}

void LXMarkChosenDepth(TIOParams& p) { p.LoadedBitsPerSample = p.LoadedSamplesPerPixel = -1; }

bool LXDepthIsCarried(const TIOParams& p) {
  return p.LoadedBitsPerSample >= 0 && p.BitsPerSample == p.LoadedBitsPerSample &&
         p.SamplesPerPixel == p.LoadedSamplesPerPixel;
}

void LXReconcileSaveParams(TLXBitmap& bmp, TIOParams& p, TIOFileType fmt) {
  const bool gif = fmt == fmtGIF, png = fmt == fmtPNG, tiff = fmt == fmtTIFF, bmpFile = fmt == fmtBMP;
  const bool pcx = fmt == fmtPCX || fmt == fmtDCX;
  if (!(gif || png || tiff || bmpFile || pcx) || bmp.IsEmpty() || !LXDepthIsCarried(p)) return;
  auto finish = [&](int bits, int spp) {
    p.BitsPerSample = bits;
    p.SamplesPerPixel = spp;
    // Still the file's depth as far as later saves of the same parameters are concerned.
    LXMarkLoadedDepth(p);
  };
  int bits = p.BitsPerSample, spp = p.SamplesPerPixel;
  const TLXPixelFormat pf = bmp.PixelFormat();
  const bool deep = pf != lx1g && pf != lx8p && pf != lx8g && pf != lx24RGB && pf != lx32RGB;

  // Alpha goes where the format stores it beside gray or direct colour; a bilevel page has no
  // room for it, so a masked 1-bit image is written as gray.
  if ((tiff || bmpFile) && (pf == lx1g || pf == lx8p || pf == lx24RGB || pf == lx32RGB) && translucent(bmp)) {
    if (pf == lx1g) bmp.SetPixelFormat(lx8g);
    if (tiff && (p.TIFF_PhotometInterpret == ioTIFF_RGBPALETTE || spp == 1)) p.TIFF_PhotometInterpret = ioTIFF_RGB;
    if (bmpFile) p.BMP_HandleTransparency = true;
    if (spp != 4 || bits != 8) finish(8, 4);
    return;
  }
  if (spp == 1 && bits <= 8 && !translucent(bmp) && restoreCarriedPalette(bmp, p)) {
    // Written with its own palette: the depth holds it when the file's did.
    const int need = bmp.PaletteUsed();
    if (need <= (1 << bits) && !(pcx && bits != 1 && bits != 4 && bits != 8) && !(bits == 1 && !(gif || bmpFile))) return;
    if (gif) finish(bitsFor(std::max(need, 2)), 1);
    else if (bmpFile) finish(need <= 2 ? 1 : need <= 16 ? 4 : 8, 1);
    else finish(8, 1);
    return;
  }
  if (spp != 1 || bits > 8) {
    // Direct colour holds any 8-bit bitmap; PCX stores only 8-bit RGB.
    if (pcx && !(spp == 3 && bits == 8)) finish(8, 3);
    return;
  }
  if (deep) {
    // A deep bitmap under a carried palette or gray depth: the writers choose from the
    // bitmap, except where the carried depth reduces it.
    if (pcx || bits < 8) finish(8, pf == lx16g || pf == lx32f ? 1 : 3);
    return;
  }

  const TLXColourCensus c = LXColourCensus(bmp);
  const int need = c.Colours + (gif && c.Translucent ? 1 : 0);
  // One bit is black and white in every writer but GIF's and BMP's, which keep two colours of
  // any kind.
  bool holds = bits <= 1 ? need <= 2 && (gif || bmpFile || c.BlackWhite) : need <= (1 << bits);
  if (pcx && bits != 1 && bits != 4 && bits != 8) holds = false;
  const bool grayPhotometric = p.TIFF_PhotometInterpret == ioTIFF_BLACKISZERO || p.TIFF_PhotometInterpret == ioTIFF_WHITEISZERO;
  if (tiff && grayPhotometric && bits >= 8 && !c.Gray) holds = false;
  if (holds) return;

  if (need > 256) {
    if (gif) finish(8, 1);  // quantised to the fullest table
    else {
      if (tiff && (grayPhotometric || p.TIFF_PhotometInterpret == ioTIFF_RGBPALETTE)) p.TIFF_PhotometInterpret = ioTIFF_RGB;
      finish(8, 3);
    }
    return;
  }
  if (tiff && !c.Gray) p.TIFF_PhotometInterpret = ioTIFF_RGBPALETTE;
  if (gif) finish(bitsFor(std::max(need, 2)), 1);
  else if (bmpFile) finish(need <= 2 ? 1 : need <= 16 ? 4 : 8, 1);
  else if (pcx) finish(need <= 2 && c.BlackWhite ? 1 : 8, 1);
  else finish(8, 1);  // PNG and TIFF size the palette to the colours themselves
}

bool LXReduceToColours(TLXBitmap& bmp, int n) {
  if (bmp.IsEmpty() || n < 2 || n > 256) return false;
  TLXBitmap rgb;
  TLXBitmap* src = &bmp;
  if (bmp.PixelFormat() != lx24RGB) {
    if (!LXConvertTo(bmp, rgb, lx24RGB, bmp.DefaultDitherMethod())) return false;
    src = &rgb;
  }
  TLXReducedImage red;
  if (!LXReducePalette(*src, n, bmp.AlphaChannelOpt(), red) || red.palette.empty()) return false;
  TLXBitmap out;
  if (!out.Allocate(bmp.Width(), bmp.Height(), lx8p)) return false;
  for (size_t i = 0; i < red.palette.size(); ++i) out.SetPalette((int)i, red.palette[i]);
  out.SetPaletteUsed((int)red.palette.size());
  for (int y = 0; y < bmp.Height(); ++y)
    std::memcpy(out.GetScanline(y), red.index.data() + (size_t)y * bmp.Width(), (size_t)bmp.Width());
  auto alpha = bmp.DetachAlphaChannel();
  out.SwitchTo(bmp);
  if (alpha) bmp.ReplaceAlphaChannel(std::move(alpha));
  return true;
}
