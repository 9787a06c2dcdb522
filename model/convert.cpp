#include "model/convert.h"
#include "model/bitmap.h"
#include <algorithm>
#include <cmath>
#include <cstring>

uint8_t LXRGBToGray(TRGB c) { return uint8_t((c.r * 21 + c.g * 71 + c.b * 8) / 100); }

TCMYK LXColorToCMYK(TRGB c) {
  int k = std::max({c.r, c.g, c.b});  // inverted storage: 255 = no ink
  if (k == 0) return TCMYK{255, 255, 255, 0};
  auto inv = [&](int v) { return uint8_t(255 - (k - v) * 255 / k); };
  return TCMYK{inv(c.r), inv(c.g), inv(c.b), uint8_t(k)};
}

TRGB LXCMYKToColor(TCMYK c) {
  return TRGB{uint8_t(c.y * c.k / 255), uint8_t(c.m * c.k / 255), uint8_t(c.c * c.k / 255)};
}

static double srgbToLinear(double v) { v /= 255.0; return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
static double linearToSrgb(double v) { v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; return std::clamp(v * 255.0, 0.0, 255.0); }

TCIELab LXColorToLab(TRGB c) {
  double r = srgbToLinear(c.r), g = srgbToLinear(c.g), b = srgbToLinear(c.b);
  double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  double L = 116 * f(Y) - 16, A = 500 * (f(X) - f(Y)), B = 200 * (f(Y) - f(Z));
  return TCIELab{uint8_t(std::lround(std::clamp(L, 0.0, 100.0) * 255 / 100)),
                 int8_t(std::lround(std::clamp(A, -128.0, 127.0))), int8_t(std::lround(std::clamp(B, -128.0, 127.0)))};
}

TRGB LXLabToColor(TCIELab c) {
  double L = c.l * 100.0 / 255, fy = (L + 16) / 116, fx = fy + c.a / 500.0, fz = fy - c.b / 200.0;
  auto inv = [](double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) * 27 / 24389; };
  double X = inv(fx) * 0.95047, Y = inv(fy), Z = inv(fz) * 1.08883;
  double r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z, g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
         b = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
  return TRGB{uint8_t(std::lround(linearToSrgb(b))), uint8_t(std::lround(linearToSrgb(g))), uint8_t(std::lround(linearToSrgb(r)))};
}

TRGB LXPixelToRGB(const TLXBitmap& bmp, const uint8_t* row, int x) {
  if (!row) return TRGB{};
  switch (bmp.PixelFormat()) {
    case lx1g: { uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; return TRGB{v, v, v}; }
    case lx8p: return bmp.GetPalette(row[x]);
    case lx8g: return TRGB{row[x], row[x], row[x]};
    case lx16g: { uint16_t v; std::memcpy(&v, row + x * 2, 2); uint8_t g = uint8_t(v >> 8); return TRGB{g, g, g}; }
    case lx24RGB: return TRGB{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
    case lx32RGB: return TRGB{row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
    case lx32f: { float f; std::memcpy(&f, row + x * 4, 4); uint8_t g = uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); return TRGB{g, g, g}; }
    case lx48RGB: { uint16_t v[3]; std::memcpy(v, row + x * 6, 6); return TRGB{uint8_t(v[2] >> 8), uint8_t(v[1] >> 8), uint8_t(v[0] >> 8)}; }
    case lxCMYK: { TCMYK c; std::memcpy(&c, row + x * 4, 4); return LXCMYKToColor(c); }
    case lxCIELab: { TCIELab c; std::memcpy(&c, row + x * 3, 3); return LXLabToColor(c); }
    default: return TRGB{};
  }
}

// Writes one 24-bit colour as a pixel of dest's format (no palette search beyond gray ramps).
static void putRGB(TLXBitmap& d, uint8_t* row, int x, TRGB c) {
  switch (d.PixelFormat()) {
    case lx1g: if (LXRGBToGray(c) >= 128) row[x >> 3] |= (0x80 >> (x & 7)); else row[x >> 3] &= ~(0x80 >> (x & 7)); break;
    case lx8g: row[x] = LXRGBToGray(c); break;
    case lx16g: { uint16_t v = uint16_t(LXRGBToGray(c) * 257); std::memcpy(row + x * 2, &v, 2); break; }
    case lx24RGB: row[x * 3] = c.b; row[x * 3 + 1] = c.g; row[x * 3 + 2] = c.r; break;
    case lx32RGB: row[x * 4] = c.b; row[x * 4 + 1] = c.g; row[x * 4 + 2] = c.r; row[x * 4 + 3] = 255; break;
    case lx32f: { float f = LXRGBToGray(c) / 255.0f; std::memcpy(row + x * 4, &f, 4); break; }
    case lx48RGB: { uint16_t v[3] = {uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)}; std::memcpy(row + x * 6, v, 6); break; }
    case lxCMYK: { TCMYK k = LXColorToCMYK(c); std::memcpy(row + x * 4, &k, 4); break; }
    case lxCIELab: { TCIELab l = LXColorToLab(c); std::memcpy(row + x * 3, &l, 3); break; }
    case lx8p: {  // 3-3-2 fixed palette
      row[x] = uint8_t((c.r & 0xE0) | ((c.g & 0xE0) >> 3) | (c.b >> 6));
      break;
    }
    default: break;
  }
}

bool LXConvertTo(const TLXBitmap& src, TLXBitmap& dest, TLXPixelFormat pf, TLXDitherMethod) {
  if (src.IsEmpty() || pf == lxNull) return false;
  if (!dest.Allocate(src.Width(), src.Height(), pf)) return false;
  if (pf == lx8p) {
    for (int i = 0; i < 256; ++i)
      dest.SetPalette(i, TRGB{uint8_t((i & 3) * 85), uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i >> 5) * 255 / 7)});
  }
  for (int y = 0; y < src.Height(); ++y) {
    auto* s = static_cast<const uint8_t*>(src.GetScanlineRO(y));
    auto* d = static_cast<uint8_t*>(dest.GetScanline(y));
    for (int x = 0; x < src.Width(); ++x) putRGB(dest, d, x, LXPixelToRGB(src, s, x));
  }
  return true;
}

bool LXConvertPixelFormat(TLXBitmap& bmp, TLXPixelFormat pf, TLXDitherMethod dither) {
  if (bmp.PixelFormat() == pf) return true;
  TLXBitmap tmp;
  if (!LXConvertTo(bmp, tmp, pf, dither)) return false;
  auto alpha = bmp.DetachAlphaChannel();
  tmp.SwitchTo(bmp);
  if (alpha) bmp.ReplaceAlphaChannel(std::move(alpha));
  return true;
}
