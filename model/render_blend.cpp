// The 45 render operations. Add through Subtractive and Red/Green/Blue follow their
// exact integer forms; the others the usual definitions of the blend modes they name.
#include "model/render_internal.h"
#include <algorithm>
#include <cmath>

namespace {
// Rounds to the nearest integer first (halves away from zero), then clamps, so 127.5 gives 128 and
// -3.2 gives 0.
inline int clamp255(double v) { return (int)std::clamp(std::lround(v), 0L, 255L); }
inline double u(int v) { return v / 255.0; }

// a = destination (bottom), b = source (top), both 0..1; result 0..1.
double colorDodge(double a, double b) { return b >= 1 ? 1 : std::min(1.0, a / (1 - b)); }
// The test on b keeps the division away from zero, so a black source gives black even over white.
// With a = 0.75 and b = 0.5 the result is 1 - 0.25 / 0.5 = 0.5.
double colorBurn(double a, double b) { return b <= 0 ? 0 : std::max(0.0, 1 - (1 - a) / b); }

// The weights add up to 100, so a gray pixel keeps its exact value; other sums are truncated.
int lum(const int c[3]) { return (c[0] * 11 + c[1] * 59 + c[2] * 30) / 100; }  // c = b, g, r

// Non-separable modes (W3C compositing): colours as b, g, r doubles 0..1.
struct RGBd { double c[3]; };
double lumD(const RGBd& x) { return 0.11 * x.c[0] + 0.59 * x.c[1] + 0.30 * x.c[2]; }
// Pulls the channels towards the luminance l until they fit 0..1, which leaves l itself unchanged.
// l, n and m are taken before the loop, so each channel is scaled by the same factor: the lowest
// one lands on 0, or the highest on 1. The callers pass a spread of at most 1, so only one of the
// two corrections applies.
RGBd clipColor(RGBd x) {
  double l = lumD(x), n = std::min({x.c[0], x.c[1], x.c[2]}), m = std::max({x.c[0], x.c[1], x.c[2]});
  for (double& v : x.c) {
    if (n < 0 && l != n) v = l + (v - l) * l / (l - n);
    if (m > 1 && m != l) v = l + (v - l) * (1 - l) / (m - l);
  }
  return x;
}
// The luminance weights add up to 1, so adding d to each channel moves the luminance by exactly d.
// The sum can leave 0..1, hence the clipping.
RGBd setLum(RGBd x, double l) {
  double d = l - lumD(x);
  for (double& v : x.c) v += d;
  return clipColor(x);
}
double satD(const RGBd& x) { return std::max({x.c[0], x.c[1], x.c[2]}) - std::min({x.c[0], x.c[1], x.c[2]}); }
// Stretches the channels so that the lowest becomes 0, the highest s, and the middle one keeps its
// relative place. For (0.2, 0.5, 0.8) and s = 0.3 the middle is 0.3 * 0.3 / 0.6 = 0.15, giving (0,
// 0.15, 0.3). A gray input has no hue to stretch and gives black, which setLum then lifts to a
// gray.
RGBd setSat(RGBd x, double s) {
  int imax = 0, imin = 0;
  for (int i = 1; i < 3; ++i) {
    if (x.c[i] > x.c[imax]) imax = i;
    if (x.c[i] < x.c[imin]) imin = i;
  }
  if (imax == imin) return RGBd{{0, 0, 0}};
  // The three indices add up to 3, so the remainder is the middle channel. This needs imax and
  // imin to differ, as tested above.
  int imid = 3 - imax - imin;
  double mx = x.c[imax], mn = x.c[imin];
  RGBd r{{0, 0, 0}};
  r.c[imid] = (x.c[imid] - mn) * s / (mx - mn);
  r.c[imax] = s;
  return r;
}
RGBd toD(const uint8_t* p) { return RGBd{{u(p[0]), u(p[1]), u(p[2])}}; }
void fromD(const RGBd& x, uint8_t* out) { for (int i = 0; i < 3; ++i) out[i] = (uint8_t)clamp255(x.c[i] * 255); }

// HSL lightness of the source on the destination's hue and saturation.
void luminosityHSL(const uint8_t* s, const uint8_t* d, uint8_t* out) {
  // Half the sum of the extremes, scaled to 0..1; 510 is 2 * 255.
  auto L = [](const uint8_t* p) { return (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 510.0; };
  double ls = L(s), ld = L(d);
  for (int i = 0; i < 3; ++i) {
    // A destination lightness of 0 or 1 would divide by zero below, so those pixels become a gray
    // of the source's lightness. Otherwise, darkening from 0.5 to 0.25 halves a channel of 100 to
    // 50.
    double v = u(d[i]);
    // Move each channel as the lightness moves, keeping its distance to the lightness in proportion.
    double r = ld <= 0 ? ls : ld >= 1 ? ls : (ls <= ld ? v * ls / ld : 1 - (1 - v) * (1 - ls) / (1 - ld));
    out[i] = (uint8_t)clamp255(r * 255);
  }
}
}  // namespace

// In the floating-point cases a is the destination and b the source, the reverse of the parameter
// order. Operations that need the whole pixel are handled in LXBlendPixel; here they would fall to
// the default and return s.
uint8_t LXBlendChannel(TLXRenderOperation op, int s, int d) {
  const double a = u(d), b = u(s);
  switch (op) {
    case lxlNormal: return (uint8_t)s;
    case lxlAdd: return (uint8_t)std::min(s + d, 255);
    case lxlSub: return (uint8_t)std::abs(d - s);
    // A source of 0 divides by 1, leaving d unchanged. The quotient is not rescaled: 200 over 3
    // gives 66.
    case lxlDiv: return (uint8_t)(d / std::max(s, 1));
    // The shift divides by 256, not 255, so white on white gives 65025 >> 8 = 254.
    case lxlMul: return (uint8_t)((s * d) >> 8);
    case lxlOR: return (uint8_t)(s | d);
    case lxlAND: return (uint8_t)(s & d);
    case lxlXOR: return (uint8_t)(s ^ d);
    case lxlMAX: return (uint8_t)std::max(s, d);
    case lxlMIN: return (uint8_t)std::min(s, d);
    case lxlAverage: return (uint8_t)((s + d) >> 1);
    case lxlScreen: return (uint8_t)(int)(255 - (255.0 - d) * (255.0 - s) / 255.0);
    // s + d lies in 0..510, so the result stays in 0..255 without a clamp: 200 and 100 give 255 -
    // 45 = 210.
    case lxlNegation: return (uint8_t)(255 - std::abs(255 - s - d));
    case lxlExclusion: return (uint8_t)clamp255(s + d - 2.0 * s * d / 255);
    case lxlOverlay: return (uint8_t)clamp255(d < 128 ? 2.0 * s * d / 255 : 255 - 2.0 * (255 - s) * (255 - d) / 255);
    case lxlHardLight: return (uint8_t)clamp255(s < 128 ? 2.0 * s * d / 255 : 255 - 2.0 * (255 - s) * (255 - d) / 255);
    case lxlSoftLight: return (uint8_t)clamp255(255 * ((1 - 2 * b) * a * a + 2 * b * a));
    case lxlXFader: return (uint8_t)((s + d + 1) >> 1);
    case lxlColorEdge: return (uint8_t)clamp255(255 * colorDodge(a, b));
    case lxlColorBurn: return (uint8_t)clamp255(255 * colorBurn(a, b));
    case lxlInverseColorDodge: return (uint8_t)clamp255(255 * colorDodge(b, a));
    case lxlInverseColorBurn: return (uint8_t)clamp255(255 * colorBurn(b, a));
    case lxlSoftDodge:
      // The two halves of the curve meet at 0.5 where a + b = 1. The swapped roles of a and b are
      // all that sets lxlSoftBurn apart.
      if (a + b < 1) return (uint8_t)clamp255(255 * (b >= 1 ? 1 : 0.5 * a / (1 - b)));
      return (uint8_t)clamp255(255 * (a <= 0 ? 0 : 1 - 0.5 * (1 - b) / a));
    case lxlSoftBurn:
      if (a + b < 1) return (uint8_t)clamp255(255 * (a >= 1 ? 1 : 0.5 * b / (1 - a)));
      return (uint8_t)clamp255(255 * (b <= 0 ? 0 : 1 - 0.5 * (1 - a) / b));
    case lxlReflect: return (uint8_t)clamp255(255 * (b >= 1 ? 1 : std::min(1.0, a * a / (1 - b))));
    case lxlGlow: return (uint8_t)clamp255(255 * (a >= 1 ? 1 : std::min(1.0, b * b / (1 - a))));
    case lxlFreeze: return (uint8_t)clamp255(255 * (b <= 0 ? 0 : std::max(0.0, 1 - (1 - a) * (1 - a) / b)));
    case lxlEat: return (uint8_t)clamp255(255 * (a <= 0 ? 0 : std::max(0.0, 1 - (1 - b) * (1 - b) / a)));
    case lxlSubtractive: return (uint8_t)std::max(s + d - 256, 0);
    case lxlInterpolation:
      return (uint8_t)clamp255(255 * (0.5 - 0.25 * std::cos(M_PI * a) - 0.25 * std::cos(M_PI * b)));
    case lxlStamp: return (uint8_t)std::clamp(d + 2 * s - 255, 0, 255);
    default: return (uint8_t)s;
  }
}

// out may be the same pixel as s or d: each case either copies its inputs first or reads a channel
// no later than it writes it.
void LXBlendPixel(TLXRenderOperation op, const uint8_t* s, const uint8_t* d, uint8_t* out, int y) {
  switch (op) {
    case lxlRed: out[0] = d[0]; out[1] = d[1]; out[2] = s[2]; return;
    case lxlGreen: out[0] = d[0]; out[1] = s[1]; out[2] = d[2]; return;
    case lxlBlue: out[0] = s[0]; out[1] = d[1]; out[2] = d[2]; return;
    case lxlHue: {
      RGBd sd = toD(s), dd = toD(d);
      // Luminance is set last because setSat changes it.
      fromD(setLum(setSat(sd, satD(dd)), lumD(dd)), out);
      return;
    }
    case lxlSaturation: {
      RGBd sd = toD(s), dd = toD(d);
      fromD(setLum(setSat(dd, satD(sd)), lumD(dd)), out);
      return;
    }
    case lxlColor: fromD(setLum(toD(s), lumD(toD(d))), out); return;
    case lxlLuminosity: fromD(setLum(toD(d), lumD(toD(s))), out); return;
    case lxlLuminosity2: luminosityHSL(s, d, out); return;
    // Anaglyphs: the source is the left eye (red), the destination the right eye.
    case lxlStereoBW: {
      int cs[3] = {s[0], s[1], s[2]}, cd[3] = {d[0], d[1], d[2]};
      uint8_t l = (uint8_t)lum(cs), r = (uint8_t)lum(cd);
      out[0] = r; out[1] = r; out[2] = l;
      return;
    }
    case lxlStereoColor: out[0] = d[0]; out[1] = d[1]; out[2] = s[2]; return;
    case lxlStereoColorDubois: {
      // Dubois' least-squares red-cyan matrices (rows r, g, b; columns r, g, b).
      static const double L[3][3] = {{0.437, 0.449, 0.164}, {-0.062, -0.062, -0.024}, {-0.048, -0.050, -0.017}};
      static const double R[3][3] = {{-0.011, -0.032, -0.007}, {0.377, 0.761, 0.009}, {-0.026, -0.093, 1.234}};
      // Reordered from b, g, r to the r, g, b order of the matrix columns; out[2 - i] turns the
      // result back.
      const double sl[3] = {double(s[2]), double(s[1]), double(s[0])}, dr[3] = {double(d[2]), double(d[1]), double(d[0])};
      for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v += L[i][k] * sl[k] + R[i][k] * dr[k];
        // Negative weights can push the sum below 0: a pure red left pixel over black gives green
        // -0.062 * 255 = -15.8, stored as 0.
        out[2 - i] = (uint8_t)clamp255(v);
      }
      return;
    }
    case lxlStereoEven:
    case lxlStereoOdd: {
      // True on even rows for lxlStereoEven and on odd rows for lxlStereoOdd.
      const bool take = (y % 2 == 0) == (op == lxlStereoEven);
      for (int i = 0; i < 3; ++i) out[i] = take ? s[i] : d[i];
      return;
    }
    case lxlStereoRedGreen: {
      int cs[3] = {s[0], s[1], s[2]}, cd[3] = {d[0], d[1], d[2]};
      out[0] = 0; out[1] = (uint8_t)lum(cd); out[2] = (uint8_t)lum(cs);
      return;
    }
    default:
      for (int i = 0; i < 3; ++i) out[i] = LXBlendChannel(op, s[i], d[i]);
  }
}
