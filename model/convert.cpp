// The conversion dispatcher: direct rules, routes through lx24RGB, lx1g and lx8p targets.
#include "model/convert.h"
#include "model/bitmap.h"
#include "model/convert_rows.h"
#include "model/palette_builder.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool isGrayFormat(TLXPixelFormat f) { return f == lx8g || f == lx16g || f == lx32f; }

// Full scale of a gray format's values, for carrying a display window across a conversion.
double grayScale(TLXPixelFormat f) { return f == lx8g ? 255.0 : f == lx16g ? 65535.0 : 1.0; }

void setGrayRamp(TLXBitmap& dest) {
  for (int i = 0; i < 256; ++i) dest.SetPalette(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
}

// Runs fn (or the route through lx24RGB when fn is null) over every row.
void convertRows(const TLXBitmap& src, TLXBitmap& dest, TLXRowFn fn, const TLXRowContext& ctx) {
  const int w = src.Width();
  const TLXPixelFormat sf = src.PixelFormat(), df = dest.PixelFormat();
  TLXRowFn to24 = fn ? nullptr : LXRowToRGB24(sf);
  TLXRowFn from24 = fn ? nullptr : LXDirectRow(lx24RGB, df);
  std::vector<uint8_t> mid(fn ? 0 : (size_t)w * 3);
  const int64_t used = LXRowBytes(w, df), rowLen = dest.RowLen();
  TLXAccessScope ro(src, lxdRead), wo(dest, lxdWrite);
  for (int y = 0; y < src.Height(); ++y) {
    auto* s = static_cast<const uint8_t*>(src.GetScanlineRO(y));
    auto* d = static_cast<uint8_t*>(dest.GetScanline(y));
    if (!s || !d) return;
    if (fn) {
      fn(s, d, w, ctx);
    } else {
      to24(s, mid.data(), w, ctx);
      from24(mid.data(), d, w, ctx);
    }
    // Padding is written too, so that a write-only row holds no stale bytes.
    if (rowLen > used) std::memset(d + used, 0, (size_t)(rowLen - used));
  }
}

// Colour reduction: the whole image in lx24RGB, then the installed palette builder.
bool quantizeTo8p(const TLXBitmap& src, TLXBitmap& dest, int ncol, const TLXRowContext& ctx) {
  const TLXBitmap* rgb = &src;
  TLXBitmap tmp;
  if (src.PixelFormat() != lx24RGB) {
    if (!tmp.Allocate(src.Width(), src.Height(), lx24RGB)) return false;
    convertRows(src, tmp, LXRowToRGB24(src.PixelFormat()), ctx);
    rgb = &tmp;
  }
  ncol = std::clamp(ncol, 1, 256);
  TRGB map[256] = {};
  auto mapper = LXBuildPalette(*rgb, ncol, false, map);
  // The nearest-colour fallback may only pick entries that carry colours.
  const int used = mapper ? std::clamp(mapper->ColorCount(), 1, ncol) : ncol;
  return LXMapToPalette(*rgb, dest, map, used, mapper.get(), false);
}

// Fills dest (allocated at src's size in its target format) from src.
bool convertInto(const TLXBitmap& src, TLXBitmap& dest, const TLXConvertOptions& opt) {
  const TLXPixelFormat sf = src.PixelFormat(), df = dest.PixelFormat();
  TLXRowContext ctx;
  if (sf == lx8p) ctx.palette = src.GetPaletteLen() >= 256 ? &const_cast<TLXBitmap&>(src).PaletteBuffer()[0] : nullptr;
  std::vector<TRGB> pal;
  if (sf == lx8p && !ctx.palette) {  // a short palette reads as black beyond its end
    pal.resize(256);
    for (int i = 0; i < 256; ++i) pal[i] = src.GetPalette(i);
    ctx.palette = pal.data();
  }

  if (sf == df) {
    const int64_t n = std::min(src.RowLen(), dest.RowLen());
    TLXAccessScope ro(src, lxdRead), wo(dest, lxdWrite);
    for (int y = 0; y < src.Height(); ++y) std::memcpy(dest.GetScanline(y), src.GetScanlineRO(y), (size_t)n);
    if (sf == lx8p) for (int i = 0; i < 256; ++i) dest.SetPalette(i, src.GetPalette(i));
    return true;
  }
  if (df == lx1g) {
    LXDitherTo1g(src, dest, opt.Dither, ctx);
    return true;
  }
  TLXRowFn fn = LXDirectRow(sf, df);
  if (df == lx8p && !fn) return quantizeTo8p(src, dest, opt.PaletteColors, ctx);
  // The display window applies where a gray source becomes colour.
  if ((sf == lx8g || sf == lx16g) && (!fn || df == lx24RGB)) ctx.SetWindow(sf, opt.BlackValue, opt.WhiteValue);
  convertRows(src, dest, fn, ctx);
  if (df == lx8p) {
    if (sf == lx1g) {
      for (int i = 0; i < 256; ++i) dest.SetPalette(i, TRGB{});
      dest.SetPalette(1, TRGB{255, 255, 255});
    } else {
      setGrayRamp(dest);
    }
  }
  return true;
}

// The display window the converted image keeps: rescaled between gray formats,
// consumed (reset) by every conversion out of the gray formats.
void carryWindow(TLXPixelFormat sf, TLXPixelFormat df, double& black, double& white) {
  if (black == white) return;
  if (isGrayFormat(sf) && isGrayFormat(df)) {
    double k = grayScale(df) / grayScale(sf);
    if (sf == lx16g && df == lx8g) k = 1.0 / 256;  // v shr 8
    black *= k;
    white *= k;
  } else if (isGrayFormat(sf)) {
    black = white = 0;
  }
}

TLXConvertOptions optionsOf(const TLXBitmap& b, TLXDitherMethod dither) {
  TLXConvertOptions o;
  o.Dither = dither;
  o.PaletteColors = b.PaletteUsed();
  o.BlackValue = b.BlackValue();
  o.WhiteValue = b.WhiteValue();
  return o;
}

bool validTarget(TLXPixelFormat pf) { return pf > lxNull && pf < LX_PIXELFORMAT_COUNT; }

}  // namespace

bool LXConvertToEx(const TLXBitmap& src, TLXBitmap& dest, TLXPixelFormat pf, const TLXConvertOptions& opt) {
  if (src.IsEmpty() || !validTarget(pf) || &src == &dest) return false;
  if (!dest.Allocate(src.Width(), src.Height(), pf)) return false;
  if (!convertInto(src, dest, opt)) return false;
  if (const TLXBitmap* a = src.AlphaChannelOpt()) dest.AlphaChannel()->AssignEx(*a, false);
  else dest.RemoveAlphaChannel();
  double b = opt.BlackValue, w = opt.WhiteValue;
  carryWindow(src.PixelFormat(), pf, b, w);
  dest.SetBlackValue(b);
  dest.SetWhiteValue(w);
  dest.Changed();
  return true;
}

bool LXConvertTo(const TLXBitmap& src, TLXBitmap& dest, TLXPixelFormat pf, TLXDitherMethod dither) {
  return LXConvertToEx(src, dest, pf, optionsOf(src, dither));
}

bool LXCopyAndConvertFormat(TLXBitmap& dest, const TLXBitmap& src) {
  if (&src == &dest || src.IsEmpty() || dest.IsEmpty()) return false;
  if (src.Width() != dest.Width() || src.Height() != dest.Height()) return false;
  TLXConvertOptions o = optionsOf(src, dest.DefaultDitherMethod());
  o.PaletteColors = dest.PaletteUsed();
  if (!convertInto(src, dest, o)) return false;
  if (const TLXBitmap* a = src.AlphaChannelOpt()) dest.AlphaChannel()->AssignEx(*a, false);
  dest.Changed();
  return true;
}

bool LXConvertPixelFormat(TLXBitmap& bmp, TLXPixelFormat pf, TLXDitherMethod dither) {
  const TLXPixelFormat sf = bmp.PixelFormat();
  if (pf == sf) return true;
  if (!validTarget(pf) || bmp.IsEmpty()) return false;
  // Alpha kept in the fourth byte of lx32RGB moves to the alpha channel first.
  if (pf != lx32RGB && bmp.AlphaLocation() == iaRGBA) bmp.SetAlphaLocation(iaAlphaChannel);
  TLXConvertOptions opt = optionsOf(bmp, dither);

  // Convert into a fresh image laid out like this one, then move its pixels in.
  TLXBitmap tmp;
  tmp.SetBitAlignment(bmp.BitAlignment());
  tmp.SetOrigin(bmp.Origin());
  tmp.SetMinFileSize(bmp.MinFileSize());
  if (!tmp.Allocate(bmp.Width(), bmp.Height(), pf)) return false;
  if (!convertInto(bmp, tmp, opt)) return false;

  // Moving the image must not take this bitmap's own settings and handlers with it.
  auto onChanged = bmp.OnChanged;
  const int paletteUsed = bmp.PaletteUsed();
  const TLXDitherMethod ditherMethod = bmp.DefaultDitherMethod();
  auto alpha = bmp.DetachAlphaChannel();
  tmp.SwitchTo(bmp);
  bmp.OnChanged = onChanged;
  bmp.SetPaletteUsed(paletteUsed);
  bmp.SetDefaultDitherMethod(ditherMethod);
  if (alpha) bmp.ReplaceAlphaChannel(std::move(alpha));
  double b = opt.BlackValue, w = opt.WhiteValue;
  carryWindow(sf, pf, b, w);
  bmp.SetBlackValue(b);
  bmp.SetWhiteValue(w);
  bmp.Changed();
  return true;
}
