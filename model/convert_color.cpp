// Per-colour formulas: gray weights, CMYK, CIE L*a*b*, and reading/writing one pixel.
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/convert_cms.h"
#include "model/global_settings.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {
// Truncation toward zero that does not lose a whole unit to rounding noise:
// a value that is mathematically an integer (white gives L = 100) stays that integer.
inline int truncExact(double v) { return v >= 0 ? (int)(v + 1e-9) : -(int)(-v + 1e-9); }

// Linear light for each of the 256 byte values, built on first use, so LXColorToLab needs no pow
// per channel. Byte 10 (0.0392) still takes the straight segment, byte 11 (0.0431) the power
// curve.
const std::array<double, 256>& srgbLinear() {
  static const std::array<double, 256> t = [] {
    std::array<double, 256> a{};
    for (int i = 0; i < 256; ++i) {
      double c = i / 255.0;
      a[i] = c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
    }
    return a;
  }();
  return t;
}

// The straight segment replaces the cube root near zero, where the root is steepest; both give
// about 0.2069 at the threshold.
inline double labF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
inline double labFInv(double t) {
  double t3 = t * t * t;
  // Testing the cube against labF's threshold picks the branch that labF would have used.
  return t3 > 0.008856 ? t3 : (t - 0.13793103448) / 7.787;
}
inline uint8_t companded(double v) {
  // Lab values outside sRGB arrive here below 0 or above 1. Negative ones take the linear branch,
  // so pow gets no negative base, and the clamp turns them into 0.
  v = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
  double b = std::nearbyint(v * 255.0);  // halves to even (default rounding mode)
  return (uint8_t)std::clamp(b, 0.0, 255.0);
}
}  // namespace

uint8_t LXRGBToGray(TRGB c) {
  const auto& s = LXGlobalSettings();
  // The coefficients are percentages: with 21/71/8 white gives 255 and pure red 5355 / 100 = 53.
  // The clamp covers settings that do not add up to 100.
  const int v = (c.r * s.RedToGrayCoef + c.g * s.GreenToGrayCoef + c.b * s.BlueToGrayCoef) / 100;
  return (uint8_t)std::clamp(v, 0, 255);
}

// Weights in thousandths, so Trunc is an exact integer division: white stays 65535.
uint16_t LXRGBToGray16(TRGB c) { return uint16_t((212u * c.r + 713u * c.g + 75u * c.b) * 257u / 1000u); }
// The weights add up to 10000, so white gives exactly 1.0.
float LXRGBToFloatGray(TRGB c) { return float((2126.0 * c.r + 7152.0 * c.g + 722.0 * c.b) / (10000.0 * 255.0)); }

// The largest channel becomes k and the others are scaled against it. For r, g, b = 200, 100, 50
// the result is c 255, m 127, y 63, k 200. Going back gives 200, 99, 49, since both directions
// truncate.
TCMYK LXColorToCMYKFormula(TRGB c) {
  int k = std::max({c.r, c.g, c.b});
  // Black would divide by zero below; it becomes full black with no coloured ink.
  if (k == 0) return TCMYK{255, 255, 255, 0};
  return TCMYK{uint8_t(c.r * 255 / k), uint8_t(c.g * 255 / k), uint8_t(c.b * 255 / k), uint8_t(k)};
}

TRGB LXCMYKToColorFormula(TCMYK c) {
  // TRGB is filled in the order b, g, r, so yellow, the counterpart of blue, comes first.
  return TRGB{uint8_t(c.k * c.y / 255), uint8_t(c.k * c.m / 255), uint8_t(c.k * c.c / 255)};
}

TCMYK LXColorToCMYK(TRGB c) {
  if (auto t = LXCMYKProfileTransforms()) {
    TCMYK k;
    // Passes the address of the first member as a byte array, so TRGB must stay b, g, r and TCMYK
    // c, m, y, k without padding.
    t->FromRGB(&c.b, 3, &k.c, 1);
    return k;
  }
  return LXColorToCMYKFormula(c);
}

TRGB LXCMYKToColor(TCMYK c) {
  if (auto t = LXCMYKProfileTransforms()) {
    TRGB r;
    t->ToRGB(&c.c, &r.b, 1, 3);
    return r;
  }
  return LXCMYKToColorFormula(c);
}

// Looking the transforms up once takes their lock once per row rather than per pixel, and keeps
// the whole row on one profile.
void LXCMYKToColors(const TCMYK* src, TRGB* dst, int n) {
  if (n <= 0) return;
  if (auto t = LXCMYKProfileTransforms()) {
    t->ToRGB(&src->c, &dst->b, n, 3);
    return;
  }
  for (int i = 0; i < n; ++i) dst[i] = LXCMYKToColorFormula(src[i]);
}

// This may itself build the transforms, when no earlier call has done so for the current profile.
bool LXCMYKUsesProfile() { return LXCMYKProfileTransforms() != nullptr; }

TCIELab LXColorToLab(TRGB c) {
  auto& lin = srgbLinear();
  double R = lin[c.r], G = lin[c.g], B = lin[c.b];
  double Y = 0.212671 * R + 0.71516 * G + 0.072169 * B;
  double X = (0.412453 * R + 0.35758 * G + 0.180423 * B) / 0.95047;
  double Z = (0.019334 * R + 0.119193 * G + 0.950227 * B) / 1.088883;
  double fx = labF(X), fy = labF(Y), fz = labF(Z);
  double L = Y > 0.008856 ? 116 * fy - 16 : 903.3 * Y;
  TCIELab r;
  // L runs from 0 to 100 and is spread over a byte, so white gives 255. The a and b values stay
  // unscaled signed bytes and are cut off at -128 and 127.
  r.l = (uint8_t)std::clamp(truncExact(L * 2.55), 0, 255);
  r.a = (int8_t)std::clamp(truncExact(500 * (fx - fy)), -128, 127);
  r.b = (int8_t)std::clamp(truncExact(200 * (fy - fz)), -128, 127);
  return r;
}

TRGB LXLabToColor(TCIELab c) {
  // Undoes the byte scaling, since 0.392... is 100 / 255: l = 255 gives L = 100 and fy = 1.
  double fy = (c.l * 0.39215686275 + 16) / 116;
  double fx = fy + c.a / 500.0, fz = fy - c.b / 200.0;
  double X = labFInv(fx) * 0.95047, Y = labFInv(fy), Z = labFInv(fz) * 1.08883;
  double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
  double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
  double B = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
  return TRGB{companded(B), companded(G), companded(R)};
}

// lx32f to a byte: Trunc(v × 255), clamped; NaN is black.
static inline uint8_t floatToByte(float f) {
  // The negated test matters: NaN fails every ordered comparison, so f <= 0 would let it reach the
  // cast.
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return (uint8_t)(f * 255.0f);
}

TRGB LXPixelToRGB(const TLXBitmap& bmp, const uint8_t* row, int x) {
  // A null row or an x outside the image reads as black, so callers need no range test.
  if (!row || x < 0 || x >= bmp.Width()) return TRGB{};
  switch (bmp.PixelFormat()) {
    // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20.
    case lx1g: { uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; return TRGB{v, v, v}; }
    case lx8p: return bmp.GetPalette(row[x]);
    case lx8g: return TRGB{row[x], row[x], row[x]};
    // memcpy reads the value without asking for an aligned row address.
    case lx16g: { uint16_t v; std::memcpy(&v, row + x * 2, 2); uint8_t g = uint8_t(v >> 8); return TRGB{g, g, g}; }
    case lx24RGB: return TRGB{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
    case lx32RGB: return TRGB{row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
    case lx32f: { float f; std::memcpy(&f, row + x * 4, 4); uint8_t g = floatToByte(f); return TRGB{g, g, g}; }
    // Stored as r, g, b, the reverse of TRGB, hence v[2] first.
    case lx48RGB: { uint16_t v[3]; std::memcpy(v, row + x * 6, 6); return TRGB{uint8_t(v[2] >> 8), uint8_t(v[1] >> 8), uint8_t(v[0] >> 8)}; }
    case lxCMYK: { TCMYK c; std::memcpy(&c, row + x * 4, 4); return LXCMYKToColor(c); }
    case lxCIELab: { TCIELab c; std::memcpy(&c, row + x * 3, 3); return LXLabToColor(c); }
    default: return TRGB{};
  }
}

static int nearestPaletteIndex(const TLXBitmap& bmp, TRGB c) {
  // bestD starts above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry
  // is always accepted. Ties keep the lower index, and an empty palette gives 0.
  int best = 0, bestD = 1 << 30, n = bmp.GetPaletteLen();
  for (int i = 0; i < n; ++i) {
    TRGB p = bmp.GetPalette(i);
    int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) { bestD = d; best = i; if (d == 0) break; }
  }
  return best;
}

void LXRGBToPixel(TLXBitmap& bmp, uint8_t* row, int x, TRGB c) {
  if (!row || x < 0 || x >= bmp.Width()) return;
  switch (bmp.PixelFormat()) {
    case lx1g:
      // Gray 128 and up sets the bit. Only this bit changes, so the other seven pixels in the byte
      // must already hold their values.
      if (LXRGBToGray(c) >= 128) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      break;
    case lx8p: row[x] = (uint8_t)nearestPaletteIndex(bmp, c); break;
    case lx8g: row[x] = LXRGBToGray(c); break;
    case lx16g: { uint16_t v = LXRGBToGray16(c); std::memcpy(row + x * 2, &v, 2); break; }
    case lx24RGB: row[x * 3] = c.b; row[x * 3 + 1] = c.g; row[x * 3 + 2] = c.r; break;
    // The fourth byte becomes 255 whatever it held before.
    case lx32RGB: row[x * 4] = c.b; row[x * 4 + 1] = c.g; row[x * 4 + 2] = c.r; row[x * 4 + 3] = 255; break;
    case lx32f: { float f = LXRGBToFloatGray(c); std::memcpy(row + x * 4, &f, 4); break; }
    // Multiplying by 257 survives the way back: 200 is stored as 51400, and its high byte is 200
    // again.
    case lx48RGB: { uint16_t v[3] = {uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)}; std::memcpy(row + x * 6, v, 6); break; }
    case lxCMYK: { TCMYK k = LXColorToCMYK(c); std::memcpy(row + x * 4, &k, 4); break; }
    case lxCIELab: { TCIELab l = LXColorToLab(c); std::memcpy(row + x * 3, &l, 3); break; }
    default: break;
  }
}
