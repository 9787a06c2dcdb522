// The direct conversion rules, one row at a time.
#include "model/convert_rows.h"
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// The coefficients are percentages, as Gray8 divides the sum of the three table entries by 100.
// The palette stays null here, so it has to be set before an lx8p row is converted.
TLXRowContext::TLXRowContext() {
  const auto& s = LXGlobalSettings();
  const int cr = s.RedToGrayCoef, cg = s.GreenToGrayCoef, cb = s.BlueToGrayCoef;
  for (int v = 0; v < 256; ++v) { grayR[v] = v * cr; grayG[v] = v * cg; grayB[v] = v * cb; }
  cms = LXCMYKProfileTransforms();
}

// Both tables are cleared first, so at most one is filled and a window from an earlier call cannot
// linger. Formats other than lx16g get the 256-entry table.
void TLXRowContext::SetWindow(TLXPixelFormat source, double black, double white) {
  window8.clear();
  window16.clear();
  if (white == black) return;
  auto& t = source == lx16g ? window16 : window8;
  t.resize(source == lx16g ? 65536 : 256);
  // With black = 50 and white = 150, value 50 maps to 0, 100 to 128 and 150 to 255.
  for (size_t v = 0; v < t.size(); ++v) t[v] = (uint8_t)LXDisplayWindow((double)v, black, white, 255);
}

// Rounds up to whole bytes, so ten 1-bit pixels take 2. The width is widened before the
// multiplication so that the bit count cannot overflow an int.
int64_t LXRowBytes(int width, TLXPixelFormat pf) { return ((int64_t)width * LXPixelFormatBits[pf] + 7) / 8; }

// The access mode is changed on the caller's own bitmap, even through a const reference, so the
// bitmap must outlive the scope. The old mode is saved before the body replaces it.
TLXAccessScope::TLXAccessScope(const TLXBitmap& b, int access) : fBmp(const_cast<TLXBitmap&>(b)), fSaved(b.Access()) {
  fBmp.SetAccess(access);
}
TLXAccessScope::~TLXAccessScope() { fBmp.SetAccess(fSaved); }

namespace {
using Ctx = TLXRowContext;

// The four load and store helpers go through memcpy because a row pointer need not be aligned for
// the wider type; values are in the machine's byte order.
inline uint16_t ld16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void st16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline float ldf(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
inline void stf(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
// The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20. packRow writes the
// same order.
inline bool bit1(const uint8_t* s, int x) { return s[x >> 3] & (0x80 >> (x & 7)); }
// put3 and put4 take and store blue, green, red, while put48 takes and stores red, green, blue.
// Swapping the argument order compiles without complaint but exchanges red and blue.
inline void put3(uint8_t* d, uint8_t b, uint8_t g, uint8_t r) { d[0] = b; d[1] = g; d[2] = r; }
inline void put4(uint8_t* d, uint8_t b, uint8_t g, uint8_t r) { d[0] = b; d[1] = g; d[2] = r; d[3] = 255; }
inline void put48(uint8_t* d, uint16_t r, uint16_t g, uint16_t b) { st16(d, r); st16(d + 2, g); st16(d + 4, b); }

// Float gray to integer: Trunc(v × scale), clamped, NaN = 0.
inline uint32_t fq(float v, float scale) {
  // Written as a negated test because each comparison with NaN is false; v <= 0 would let NaN
  // through to the integer cast, which is undefined for it.
  if (!(v > 0)) return 0;
  // Also catches infinity and values too large for the cast. Below 1 the result is truncated, so
  // 0.5 at scale 255 gives 127.
  if (v >= 1) return (uint32_t)scale;
  return (uint32_t)(v * scale);
}
// The weights add up to 1000 and are fixed, unlike the configurable ones behind Gray8. White gives
// 255 × 1000 × 257 / 1000 = 65535, and the product before the division, 65535000, still fits in 32
// bits.
inline uint16_t gray16(int r, int g, int b) { return uint16_t((212u * r + 713u * g + 75u * b) * 257u / 1000u); }
// The weights add up to 10000, so dividing by 10000 × 255 brings white to 1.0.
inline float grayF(int r, int g, int b) { return float((2126.0 * r + 7152.0 * g + 722.0 * b) / 2550000.0); }

// ---- lx1g
void g1_to_8(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) d[x] = bit1(s, x) ? 255 : 0; }
// Writes palette indices, not gray levels: the colours shown depend on entries 0 and 1 of the
// destination's palette.
void g1_to_p(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) d[x] = bit1(s, x) ? 1 : 0; }
void g1_to_16(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) st16(d + 2 * x, bit1(s, x) ? 65535 : 0); }
void g1_to_f(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) stf(d + 4 * x, bit1(s, x) ? 1.0f : 0.0f); }
void g1_to_48(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint16_t v = bit1(s, x) ? 65535 : 0; put48(d + 6 * x, v, v, v); }
}
void g1_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint8_t v = bit1(s, x) ? 255 : 0; put3(d + 3 * x, v, v, v); }
}
void g1_to_32(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint8_t v = bit1(s, x) ? 255 : 0; put4(d + 4 * x, v, v, v); }
}

// ---- lx8p
void p_to_8(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  uint8_t lut[256];
  // Weighs each palette entry once instead of each pixel. All 256 entries are read, whether or not
  // the row uses them.
  for (int i = 0; i < 256; ++i) lut[i] = c.Gray8(c.palette[i].r, c.palette[i].g, c.palette[i].b);
  for (int x = 0; x < w; ++x) d[x] = lut[s[x]];
}
void p_to_16(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  for (int x = 0; x < w; ++x) { TRGB p = c.palette[s[x]]; st16(d + 2 * x, gray16(p.r, p.g, p.b)); }
}
void p_to_f(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  for (int x = 0; x < w; ++x) { TRGB p = c.palette[s[x]]; stf(d + 4 * x, grayF(p.r, p.g, p.b)); }
}
void p_to_48(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  // Multiplying by 257 repeats the byte in both halves, 0x12 becoming 0x1212, so 255 reaches the
  // full 65535.
  for (int x = 0; x < w; ++x) { TRGB p = c.palette[s[x]]; put48(d + 6 * x, p.r * 257, p.g * 257, p.b * 257); }
}
void p_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  for (int x = 0; x < w; ++x) { TRGB p = c.palette[s[x]]; put3(d + 3 * x, p.b, p.g, p.r); }
}
void p_to_32(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  for (int x = 0; x < w; ++x) { TRGB p = c.palette[s[x]]; put4(d + 4 * x, p.b, p.g, p.r); }
}

// ---- lx8g
void g8_to_p(const uint8_t* s, uint8_t* d, int w, const Ctx&) { std::memcpy(d, s, (size_t)w); }
void g8_to_16(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) st16(d + 2 * x, uint16_t(s[x] * 257)); }
void g8_to_48(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint16_t v = uint16_t(s[x] * 257); put48(d + 6 * x, v, v, v); }
}
void g8_to_f(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) stf(d + 4 * x, s[x] / 255.0f); }
void g8_to_32(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) put4(d + 4 * x, s[x], s[x], s[x]); }
void g8_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  // Of the lx8g converters only this one applies the display window; g8_to_32 and the others
  // replicate or scale the stored value.
  if (c.window8.empty()) {
    for (int x = 0; x < w; ++x) put3(d + 3 * x, s[x], s[x], s[x]);
  } else {
    const uint8_t* lut = c.window8.data();
    for (int x = 0; x < w; ++x) { uint8_t v = lut[s[x]]; put3(d + 3 * x, v, v, v); }
  }
}

// ---- lx16g
void g16_to_8(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) d[x] = uint8_t(ld16(s + 2 * x) >> 8); }
void g16_to_f(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) stf(d + 4 * x, ld16(s + 2 * x) / 65535.0f); }
void g16_to_48(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint16_t v = ld16(s + 2 * x); put48(d + 6 * x, v, v, v); }
}
void g16_to_32(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint8_t v = uint8_t(ld16(s + 2 * x) >> 8); put4(d + 4 * x, v, v, v); }
}
void g16_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  if (c.window16.empty()) {
    for (int x = 0; x < w; ++x) { uint8_t v = uint8_t(ld16(s + 2 * x) >> 8); put3(d + 3 * x, v, v, v); }
  } else {
    const uint8_t* lut = c.window16.data();
    // The table is indexed by all 16 bits, so a window narrower than 256 levels still spreads over
    // the full output range, which would be lost by shifting first.
    for (int x = 0; x < w; ++x) { uint8_t v = lut[ld16(s + 2 * x)]; put3(d + 3 * x, v, v, v); }
  }
}

// ---- lx24RGB
void c24_to_8(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  for (int x = 0; x < w; ++x, s += 3) d[x] = c.Gray8(s[2], s[1], s[0]);
}
void c24_to_16(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 3) st16(d + 2 * x, gray16(s[2], s[1], s[0]));
}
void c24_to_f(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 3) stf(d + 4 * x, grayF(s[2], s[1], s[0]));
}
void c24_to_48(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 3) put48(d + 6 * x, s[2] * 257, s[1] * 257, s[0] * 257);
}
void c24_to_32(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 3) put4(d + 4 * x, s[0], s[1], s[2]);
}
void c24_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx&) { std::memcpy(d, s, (size_t)w * 3); }
void c24_to_cmyk(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  // A loaded transform replaces the formula for the whole row; cmyk_to_rgb makes the same choice,
  // so both directions agree within one context.
  if (c.cms) { c.cms->FromRGB(s, 3, d, w); return; }
  for (int x = 0; x < w; ++x, s += 3, d += 4) {
    int r = s[2], g = s[1], b = s[0];
    // The channels are stored inverted, 255 meaning no ink, and k is the brightest component. Red
    // 200, green 100, blue 50 gives k = 200 and the bytes 255, 127, 63, 200; cmyk_to_rgb turns
    // them back into 200, 99, 49, as both divisions truncate.
    int k = std::max({r, g, b});
    // Black has no ratio to k and would divide by zero, so the colour channels are set to no ink.
    if (k == 0) { d[0] = d[1] = d[2] = 255; d[3] = 0; continue; }
    d[0] = uint8_t(r * 255 / k); d[1] = uint8_t(g * 255 / k); d[2] = uint8_t(b * 255 / k); d[3] = uint8_t(k);
  }
}
void c24_to_lab(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 3, d += 3) {
    TCIELab l = LXColorToLab(TRGB{s[0], s[1], s[2]});
    // Relies on TCIELab holding the pixel's three bytes in stored order; lab_to_rgb reads them
    // back the same way.
    std::memcpy(d, &l, 3);
  }
}

// ---- lx32f
void f_to_8(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) d[x] = (uint8_t)fq(ldf(s + 4 * x), 255); }
void f_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint8_t v = (uint8_t)fq(ldf(s + 4 * x), 255); put3(d + 3 * x, v, v, v); }
}
void f_to_32(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint8_t v = (uint8_t)fq(ldf(s + 4 * x), 255); put4(d + 4 * x, v, v, v); }
}
void f_to_16(const uint8_t* s, uint8_t* d, int w, const Ctx&) { for (int x = 0; x < w; ++x) st16(d + 2 * x, (uint16_t)fq(ldf(s + 4 * x), 65535)); }
void f_to_48(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x) { uint16_t v = (uint16_t)fq(ldf(s + 4 * x), 65535); put48(d + 6 * x, v, v, v); }
}

// ---- lxCMYK
template <int STRIDE>
void cmyk_to_rgb(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  if (c.cms) {
    c.cms->ToRGB(s, d, w, STRIDE);
    // STRIDE is the size of an output pixel. The fourth byte is filled in after the transform, so
    // lx32RGB pixels end up with 255 on either path.
    if (STRIDE == 4) for (int x = 0; x < w; ++x) d[4 * x + 3] = 255;
    return;
  }
  for (int x = 0; x < w; ++x, s += 4, d += STRIDE) {
    int k = s[3];
    d[0] = uint8_t(k * s[2] / 255); d[1] = uint8_t(k * s[1] / 255); d[2] = uint8_t(k * s[0] / 255);
    if (STRIDE == 4) d[3] = 255;
  }
}

// ---- lx48RGB
template <int STRIDE>
void c48_to_rgb(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 6, d += STRIDE) {
    // lx48RGB stores red first and the 8-bit formats blue first, so the channels change places as
    // they are narrowed.
    d[0] = uint8_t(ld16(s + 4) >> 8); d[1] = uint8_t(ld16(s + 2) >> 8); d[2] = uint8_t(ld16(s) >> 8);
    if (STRIDE == 4) d[3] = 255;
  }
}
void c48_to_8(const uint8_t* s, uint8_t* d, int w, const Ctx& c) {
  // The shift is needed for range as well as depth: Gray8 indexes tables of 256 entries without
  // checking.
  for (int x = 0; x < w; ++x, s += 6) d[x] = c.Gray8(ld16(s) >> 8, ld16(s + 2) >> 8, ld16(s + 4) >> 8);
}
void c48_to_16(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  // The largest sum is 1000 × 65535, which fits in 32 bits, and white comes out as exactly 65535.
  for (int x = 0; x < w; ++x, s += 6) st16(d + 2 * x, uint16_t((212u * ld16(s) + 713u * ld16(s + 2) + 75u * ld16(s + 4)) / 1000u));
}
void c48_to_f(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  // Divided by 65535 so that white is 1.0, inside the nominal range.
  for (int x = 0; x < w; ++x, s += 6)
    stf(d + 4 * x, float((2126.0 * ld16(s) + 7152.0 * ld16(s + 2) + 722.0 * ld16(s + 4)) / (10000.0 * 65535.0)));
}

// ---- lxCIELab
template <int STRIDE>
void lab_to_rgb(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  for (int x = 0; x < w; ++x, s += 3, d += STRIDE) {
    TCIELab l;
    std::memcpy(&l, s, 3);
    TRGB c = LXLabToColor(l);
    d[0] = c.b; d[1] = c.g; d[2] = c.r;
    if (STRIDE == 4) d[3] = 255;
  }
}

// ---- lx32RGB
void c32_to_24(const uint8_t* s, uint8_t* d, int w, const Ctx&) {
  // The fourth byte is dropped without blending.
  for (int x = 0; x < w; ++x, s += 4, d += 3) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
}

struct Rule { TLXPixelFormat from, to; TLXRowFn fn; };
// Each pair may appear once, since the lookup stops at the first match. A missing pair is no error
// in itself: it tells the caller to go through lx24RGB, so every source format needs a rule to
// lx24RGB.
const Rule kRules[] = {
  {lx1g, lx8p, g1_to_p}, {lx1g, lx8g, g1_to_8}, {lx1g, lx16g, g1_to_16}, {lx1g, lx32f, g1_to_f},
  {lx1g, lx48RGB, g1_to_48}, {lx1g, lx24RGB, g1_to_24}, {lx1g, lx32RGB, g1_to_32},
  {lx8p, lx8g, p_to_8}, {lx8p, lx16g, p_to_16}, {lx8p, lx32f, p_to_f}, {lx8p, lx48RGB, p_to_48},
  {lx8p, lx24RGB, p_to_24}, {lx8p, lx32RGB, p_to_32},
  {lx8g, lx8p, g8_to_p}, {lx8g, lx16g, g8_to_16}, {lx8g, lx48RGB, g8_to_48}, {lx8g, lx32f, g8_to_f},
  {lx8g, lx32RGB, g8_to_32}, {lx8g, lx24RGB, g8_to_24},
  {lx16g, lx8g, g16_to_8}, {lx16g, lx8p, g16_to_8}, {lx16g, lx32f, g16_to_f}, {lx16g, lx48RGB, g16_to_48},
  {lx16g, lx32RGB, g16_to_32}, {lx16g, lx24RGB, g16_to_24},
  {lx24RGB, lx8g, c24_to_8}, {lx24RGB, lx16g, c24_to_16}, {lx24RGB, lx32f, c24_to_f}, {lx24RGB, lx48RGB, c24_to_48},
  {lx24RGB, lx32RGB, c24_to_32}, {lx24RGB, lxCMYK, c24_to_cmyk}, {lx24RGB, lxCIELab, c24_to_lab},
  {lx32f, lx8g, f_to_8}, {lx32f, lx8p, f_to_8}, {lx32f, lx24RGB, f_to_24}, {lx32f, lx32RGB, f_to_32},
  {lx32f, lx16g, f_to_16}, {lx32f, lx48RGB, f_to_48},
  {lxCMYK, lx24RGB, cmyk_to_rgb<3>}, {lxCMYK, lx32RGB, cmyk_to_rgb<4>},
  {lx48RGB, lx24RGB, c48_to_rgb<3>}, {lx48RGB, lx32RGB, c48_to_rgb<4>}, {lx48RGB, lx8g, c48_to_8},
  {lx48RGB, lx16g, c48_to_16}, {lx48RGB, lx32f, c48_to_f},
  {lxCIELab, lx24RGB, lab_to_rgb<3>}, {lxCIELab, lx32RGB, lab_to_rgb<4>},
  {lx32RGB, lx24RGB, c32_to_24},
};
}  // namespace

// A linear search, meant to be done per conversion or per row, as LXGrayRow does, and not per
// pixel. Equal formats have no rule and give null.
TLXRowFn LXDirectRow(TLXPixelFormat from, TLXPixelFormat to) {
  for (auto& r : kRules)
    if (r.from == from && r.to == to) return r.fn;
  return nullptr;
}

// The table has no rule from lx24RGB to itself, so the plain copy is supplied here and callers
// need no special case.
TLXRowFn LXRowToRGB24(TLXPixelFormat from) { return from == lx24RGB ? c24_to_24 : LXDirectRow(from, lx24RGB); }
