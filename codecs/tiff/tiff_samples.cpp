/*
 * Turns rows of decoded TIFF samples into bitmap scanlines. LXTIFFChooseFormat picks the pixel
 * format from the page's tags, and the bitmap must already have its format when the converter is
 * built, because the constructor stores it and prepares palettes and lookup tables from it.
 * Convert sends common layouts through direct loops; the rest is unpacked into fRaw or fF and
 * converted pixel by pixel, mostly through PutRGB on a 0 to 65535 scale. Subsampled YCbCr comes in
 * through ConvertYCbCrUnits instead. The work buffers are members reused from row to row, so one
 * converter cannot serve two threads at once.
 */
#include "codecs/tiff/tiff_samples.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// The order of the tests matters: one-bit pages become lx1g even when native is false, while
// palette pages and JPEG ones are kept out of that case.
TLXPixelFormat LXTIFFChooseFormat(const TLXTIFFPageInfo& p, bool native) {
  const int ph = p.Photometric;
  if (p.SamplesPerPixel == 1 && p.BitsPerSample == 1 && ph != 3 && p.Compression != 7) return lx1g;
  if (!native) return lx24RGB;
  // JPEG pages are chosen by photometric alone, whatever their bit depth.
  if (p.Compression == 6 || p.Compression == 7) {
    if (ph == 0 || ph == 1) return lx8g;
    if (ph == 5) return lxCMYK;
    return lx24RGB;
  }
  if (ph == 3 && p.SamplesPerPixel == 1 && p.BitsPerSample <= 8) return lx8p;
  // Grey keeps its precision: floating-point samples go to lx32f, 12-bit ones to lx16g, and 4-bit
  // ones are widened to lx8g.
  if ((ph == 0 || ph == 1)) {
    if (p.SampleFormat == 3) return lx32f;
    if (p.BitsPerSample > 8) return lx16g;
    return lx8g;
  }
  // InkSet 2 means the inks are not CMYK, so such pages do not get a CMYK bitmap.
  if (ph == 5 && p.SamplesPerPixel >= 4 && p.InkSet != 2) return lxCMYK;
  if (ph == 2 && p.SamplesPerPixel >= 3 && p.BitsPerSample > 8) return lx48RGB;
  return lx24RGB;
}

// Returns the index of the alpha sample within a pixel, or -1. It follows the colour samples
// directly, so its index equals their number: 3 for RGB with four samples, 1 for grey with two.
int LXTIFFAlphaSample(const TLXTIFFPageInfo& p) {
  int color;
  switch (p.Photometric) {
    case 0: case 1: case 3: case 4: color = 1; break;
    case 5: color = p.InkSet == 2 ? (int)p.SamplesPerPixel - (int)p.ExtraSamples.size() : 4; break;
    default: color = 3; break;
  }
  if (color < 1) color = 1;
  if ((int)p.SamplesPerPixel <= color) return -1;
  // An extra sample is alpha when marked so (1 associated, 2 unassociated) or, unmarked, when it
  // is the only one beyond the colour samples (as common writers mean it).
  if (!p.ExtraSamples.empty()) {
    // Only the first extra sample is examined: RGB with {2} returns 3, with {0} it returns -1.
    const int e = p.ExtraSamples[0];
    if (e == 1 || e == 2) return color;
    return -1;
  }
  return (int)p.SamplesPerPixel == color + 1 ? color : -1;
}

TLXTIFFSampleConverter::TLXTIFFSampleConverter(const TLXTIFFPageInfo& p, TLXBitmap& bmp, TLXBitmap* alpha)
    : P(p), B(bmp), A(alpha), fFmt(bmp.PixelFormat()), fSpp((int)p.SamplesPerPixel), fBps((int)p.BitsPerSample),
      fAlpha(alpha ? LXTIFFAlphaSample(p) : -1), fFloat(p.SampleFormat == 3) {
  // Type 1 marks colour already multiplied by alpha, which Convert has to divide out again.
  fAssoc = fAlpha >= 0 && !p.ExtraSamples.empty() && p.ExtraSamples[0] == 1;
  // The profile is used only when the inks must become another colour model; an lxCMYK bitmap
  // takes them as they are.
  fCMYKProfile = p.Photometric == 5 && fSpp >= 4 && p.InkSet != 2 && fFmt != lxCMYK && LXCMYKUsesProfile();
  if (!p.ColorMap.empty()) {
    fMapN = (int)p.ColorMap.size() / 3;
    fMap.resize((size_t)fMapN * 3);
    // Maps whose values all fit in 8 bits were written as 8-bit values.
    const bool eight = *std::max_element(p.ColorMap.begin(), p.ColorMap.end()) < 256;
    for (int i = 0; i < fMapN; ++i)
      for (int c = 0; c < 3; ++c) {
        uint16_t v = p.ColorMap[(size_t)c * fMapN + i];
        // Multiplying by 257 spreads 8 bits over 16 (255 becomes 65535), and a later shift by 8
        // gives the same byte back. The planar map is also interleaved here, so entry i starts at
        // fMap[3 * i].
        fMap[(size_t)i * 3 + c] = eight ? (uint16_t)(v * 257) : v;
      }
    if (fFmt == lx8p)
      for (int i = 0; i < std::min(fMapN, 256); ++i)
        B.SetPalette(i, TRGB{(uint8_t)(fMap[i * 3 + 2] >> 8), (uint8_t)(fMap[i * 3 + 1] >> 8), (uint8_t)(fMap[i * 3] >> 8)});
  } else if (fFmt == lx8p) {
    // Without a colour map the palette becomes an even grey ramp: at 4 bits n is 16 and index 5
    // gets 5 * 255 / 15 = 85.
    const int n = 1 << std::min(fBps, 8);
    for (int i = 0; i < n; ++i) {
      const uint8_t g = (uint8_t)(i * 255 / std::max(1, n - 1));
      B.SetPalette(i, TRGB{g, g, g});
    }
  }
  if (p.Photometric == 3 && fBps == 8 && fSpp == 1 && !fFloat && fFmt == lx24RGB) {
    // The pixel of every index, as the general path below makes it.
    fIndexRGB.resize(256);
    for (int i = 0; i < 256; ++i) {
      uint8_t px[3];
      if (fMapN == 0) {
        px[0] = px[1] = px[2] = (uint8_t)i;
      } else {
        // Indexes beyond the map use its last entry: with 16 entries, index 200 shows colour 15.
        const int j = std::min(i, fMapN - 1);
        px[0] = (uint8_t)(fMap[j * 3 + 2] >> 8);
        px[1] = (uint8_t)(fMap[j * 3 + 1] >> 8);
        px[2] = (uint8_t)(fMap[j * 3] >> 8);
      }
      fIndexRGB[i] = TRGB{px[0], px[1], px[2]};
    }
  }
}

// Spreads n pixels of fSpp samples into fF for floating-point pages or into fRaw for others; the
// buffer not used is left alone. Samples of 16, 32 and 64 bits are copied as they lie, so the row
// must already be in host byte order.
void TLXTIFFSampleConverter::Unpack(const uint8_t* row, int n) {
  const size_t cnt = (size_t)n * fSpp;
  if (fFloat) {
    fF.resize(cnt);
    for (size_t i = 0; i < cnt; ++i) {
      if (fBps == 32) { float f; std::memcpy(&f, row + i * 4, 4); fF[i] = f; }
      else if (fBps == 64) { double d; std::memcpy(&d, row + i * 8, 8); fF[i] = (float)d; }
      else {
        uint16_t h;
        std::memcpy(&h, row + i * 2, 2);
        // Half precision has 5 exponent bits and 10 mantissa bits. 0x3C00 has e = 15 and m = 0, so
        // 1024 × 2^-10 = 1. Exponent 0 holds zero and the subnormals, which lack the implied
        // leading bit.
        const int e = (h >> 10) & 31, m = h & 1023;
        float f = e == 0 ? std::ldexp((float)m, -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp((float)(m | 1024), e - 25);
        fF[i] = (h & 0x8000) ? -f : f;
      }
    }
    return;
  }
  fRaw.resize(cnt);
  switch (fBps) {
    case 8: for (size_t i = 0; i < cnt; ++i) fRaw[i] = row[i]; break;
    case 16: for (size_t i = 0; i < cnt; ++i) { uint16_t v; std::memcpy(&v, row + i * 2, 2); fRaw[i] = v; } break;
    case 32: for (size_t i = 0; i < cnt; ++i) { uint32_t v; std::memcpy(&v, row + i * 4, 4); fRaw[i] = v; } break;
    // Only the upper 32 bits are kept; to16 takes its 16 bits from the top of those.
    case 64: for (size_t i = 0; i < cnt; ++i) { uint64_t v; std::memcpy(&v, row + i * 8, 8); fRaw[i] = (uint32_t)(v >> 32); } break;
    case 24:
      for (size_t i = 0; i < cnt; ++i) {
        const uint8_t* q = row + i * 3;
        // Unlike the wider sizes, 24-bit samples are put together here according to the file's own
        // byte order.
        fRaw[i] = P.LittleEndian ? (q[0] | q[1] << 8 | q[2] << 16) : (q[2] | q[1] << 8 | q[0] << 16);
      }
      break;
    default: {
      uint64_t bit = 0;
      for (size_t i = 0; i < cnt; ++i) {
        uint32_t v = 0;
        // Other depths are packed without gaps, highest bit first, across byte borders: at 12 bits
        // the bytes 12 34 56 (hex) give 0x123 and 0x456.
        for (int b = 0; b < fBps; ++b, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
        fRaw[i] = v;
      }
    }
  }
  // Signed integer samples are taken as stored, as libtiff's RGBA interface does.
}

namespace {
inline uint16_t to16(uint32_t v, int bps) {
  if (bps == 16) return (uint16_t)v;
  // Scales so that the largest value reaches 65535: at 4 bits 15 becomes 65535 and 8 becomes
  // 34952. A plain shift would leave white short of full.
  if (bps < 16) return (uint16_t)((uint64_t)v * 65535 / ((1u << bps) - 1));
  // Unpack has already cut 64-bit samples to 32 bits, so 16 more are dropped here rather than 48.
  if (bps == 64) return (uint16_t)(v >> 16);
  return (uint16_t)(v >> (bps - 16));
}
// The row loops of the common layouts: plain loops over restrict pointers that the compiler turns
// into byte shuffles; on x86-64 they are built for AVX2 and SSSE3 as well, chosen at load time.
// Not under ThreadSanitizer: the loader runs the choosing functions before its runtime is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define LX_ROW_LOOP __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define LX_ROW_LOOP
#endif

// The bitmap stores blue first, so samples 0 and 2 change places: 10, 20, 30 is written as 30, 20,
// 10. As with the other row loops, d and s must not overlap.
LX_ROW_LOOP void rgb8To24(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
  for (int i = 0; i < n; ++i) { d[3 * i] = s[3 * i + 2]; d[3 * i + 1] = s[3 * i + 1]; d[3 * i + 2] = s[3 * i]; }
}
LX_ROW_LOOP void rgba8To24(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
  for (int i = 0; i < n; ++i) { d[3 * i] = s[4 * i + 2]; d[3 * i + 1] = s[4 * i + 1]; d[3 * i + 2] = s[4 * i]; }
}
// Takes every spp-th byte; the caller moves s to the wanted sample first, as in row + fAlpha.
LX_ROW_LOOP void sample8(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int spp) {
  for (int i = 0; i < n; ++i) d[i] = s[(size_t)i * spp];
}
// The bitmap stores inks inverted, so no ink is 255 and full ink is 0. Samples beyond the fourth
// are skipped.
LX_ROW_LOOP void cmyk8(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int spp) {
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) d[4 * i + c] = (uint8_t)(255 - s[(size_t)i * spp + c]);
}
// 16-bit samples, read as bytes in host order (rows need not be aligned).
inline uint16_t at16(const uint8_t* s, size_t i) { uint16_t v; std::memcpy(&v, s + i * 2, 2); return v; }
// 48-bit pixels keep red first, unlike 24-bit ones, so the three samples are copied without
// reordering.
LX_ROW_LOOP void rgb16To48(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int spp) {
  for (int i = 0; i < n; ++i) std::memcpy(d + (size_t)i * 6, s + (size_t)i * spp * 2, 6);
}
LX_ROW_LOOP void rgb16To24(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int spp) {
  for (int i = 0; i < n; ++i) {
    const size_t k = (size_t)i * spp;
    d[3 * i] = (uint8_t)(at16(s, k + 2) >> 8); d[3 * i + 1] = (uint8_t)(at16(s, k + 1) >> 8); d[3 * i + 2] = (uint8_t)(at16(s, k) >> 8);
  }
}
LX_ROW_LOOP void high8(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int spp) {
  for (int i = 0; i < n; ++i) d[i] = (uint8_t)(at16(s, (size_t)i * spp) >> 8);
}
// XOR with 0xFFFF equals 65535 - v, which turns WhiteIsZero grey round; a flip of 0 leaves the
// value alone.
LX_ROW_LOOP void gray16(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int spp, uint16_t flip) {
  for (int i = 0; i < n; ++i) { const uint16_t v = (uint16_t)(at16(s, (size_t)i * spp) ^ flip); std::memcpy(d + (size_t)i * 2, &v, 2); }
}

// Maps 0..1 to 0..65535 and cuts off what lies outside: 0.5 becomes 32768, 1.7 becomes 65535.
inline uint16_t f16(float f) {
  if (!(f > 0)) return 0;  // also NaN
  if (f >= 1) return 65535;
  return (uint16_t)std::lround(f * 65535.0f);
}
inline int clamp16(double v) { return !(v > 0) ? 0 : v > 65535 ? 65535 : (int)std::lround(v); }  // NaN reads 0

// Inverse of the CIE lightness curve: a cube above the threshold and a straight line near black.
double labInv(double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) * 27 / 24389; }
double toSrgb(double v) {
  v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(std::max(v, 0.0), 1 / 2.4) - 0.055;
  // Colours outside the sRGB range are cut to its edge.
  return std::clamp(v, 0.0, 1.0);
}
// Expects L from 0 to 100 with signed a and b. For L = 100 and a = b = 0, fx, fy and fz are all 1,
// XYZ equals the white point, and all three results land at or next to 65535.
void labToRGB16(double L, double a, double b, int& R, int& G, int& Bo) {
  // D65 white, as the rest of the model converts.
  const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const double X = labInv(fx) * 0.95047, Y = labInv(fy), Z = labInv(fz) * 1.08883;
  const double r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z, g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
               bb = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
  R = clamp16(toSrgb(r) * 65535);
  G = clamp16(toSrgb(g) * 65535);
  Bo = clamp16(toSrgb(bb) * 65535);
}
}  // namespace

// Writes one pixel from 0..65535 components in the bitmap's own format; x counts pixels from the
// start of the scanline. The grey weights add up to 100, so equal components keep their value. An
// lx8p bitmap has no case here, so Convert writes its indexes itself.
void TLXTIFFSampleConverter::PutRGB(uint8_t* dst, int x, int r, int g, int b) {
  switch (fFmt) {
    case lx24RGB: dst[x * 3] = (uint8_t)(b >> 8); dst[x * 3 + 1] = (uint8_t)(g >> 8); dst[x * 3 + 2] = (uint8_t)(r >> 8); break;
    case lx48RGB: { uint16_t v[3] = {(uint16_t)r, (uint16_t)g, (uint16_t)b}; std::memcpy(dst + x * 6, v, 6); break; }
    case lx8g: dst[x] = LXRGBToGray(TRGB{(uint8_t)(b >> 8), (uint8_t)(g >> 8), (uint8_t)(r >> 8)}); break;
    case lx16g: { uint16_t v = (uint16_t)((r * 21 + g * 71 + b * 8) / 100); std::memcpy(dst + x * 2, &v, 2); break; }
    case lxCMYK: { TCMYK c = LXColorToCMYK(TRGB{(uint8_t)(b >> 8), (uint8_t)(g >> 8), (uint8_t)(r >> 8)}); std::memcpy(dst + x * 4, &c, 4); break; }
    case lx1g: {
      const int gy = (r * 21 + g * 71 + b * 8) / 100;
      // The bit is set or cleared explicitly, so what the scanline held before does not matter.
      if (gy >= 32768) dst[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
      else dst[x >> 3] &= (uint8_t)~(0x80 >> (x & 7));
      break;
    }
    case lx32f: { float f = (float)((r * 21 + g * 71 + b * 8) / 100) / 65535.0f; std::memcpy(dst + x * 4, &f, 4); break; }
    default: break;
  }
}

// Needs the row unpacked first, as it reads fF or fRaw. The row goes through the profile in one
// call, and Convert picks up pixel i from fProfileRGB. Inks are inverted to suit TCMYK, where 255
// means no ink.
void TLXTIFFSampleConverter::CMYKThroughProfile(int n) {
  fInks.resize((size_t)n);
  fProfileRGB.resize((size_t)n);
  for (int i = 0; i < n; ++i) {
    const size_t k = (size_t)i * fSpp;
    uint8_t ink[4];
    for (int s = 0; s < 4; ++s) ink[s] = (uint8_t)((fFloat ? f16(fF[k + s]) : to16(fRaw[k + s], fBps)) >> 8);
    fInks[(size_t)i] = TCMYK{(uint8_t)(255 - ink[0]), (uint8_t)(255 - ink[1]), (uint8_t)(255 - ink[2]), (uint8_t)(255 - ink[3])};
  }
  LXCMYKToColors(fInks.data(), fProfileRGB.data(), n);
}

// Writes n pixels to line y from column x0. Lines outside the bitmap are skipped, but columns are
// not checked, so the caller must keep x0 + n within the line.
void TLXTIFFSampleConverter::Convert(const uint8_t* row, int x0, int y, int n) {
  if (n <= 0 || y < 0 || y >= B.Height()) return;
  uint8_t* dst = static_cast<uint8_t*>(B.GetScanline(y));
  uint8_t* ad = fAlpha >= 0 && A ? static_cast<uint8_t*>(A->GetScanline(y)) : nullptr;
  const int ph = P.Photometric;
  // Fast paths for the common layouts.
  if (fFmt == lx1g && fBps == 1 && fSpp == 1) {
    // A set bit is light in the bitmap, so WhiteIsZero rows have to be inverted.
    const bool invert = ph == 0;
    if ((x0 & 7) == 0) {
      const int bytes = (n + 7) / 8;
      uint8_t* d = dst + x0 / 8;
      for (int i = 0; i < bytes; ++i) d[i] = invert ? (uint8_t)~row[i] : row[i];
      if (n & 7) {
        // Keep pixels beyond n (the next tile) untouched.
        const uint8_t keep = (uint8_t)(0xFF >> (n & 7));
        const uint8_t mine = (uint8_t)(invert ? ~row[bytes - 1] : row[bytes - 1]);
        d[bytes - 1] = (uint8_t)((mine & ~keep) | (d[bytes - 1] & keep));
      }
    } else {
      // When x0 is not at a byte border, source and target bits do not line up and are moved
      // singly: for x0 = 4 the first pixel goes to mask 0x08.
      for (int i = 0; i < n; ++i) {
        bool bit = (row[i >> 3] >> (7 - (i & 7))) & 1;
        if (invert) bit = !bit;
        const int x = x0 + i;
        if (bit) dst[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        else dst[x >> 3] &= (uint8_t)~(0x80 >> (x & 7));
      }
    }
    return;
  }
  // Associated alpha is kept out of the direct loops because its colours must be divided by alpha,
  // which happens at the end of the general path.
  if (fBps == 8 && !fFloat && !fAssoc) {
    if (ph == 2 && fSpp >= 3 && fFmt == lx24RGB) {
      uint8_t* d = dst + (size_t)x0 * 3;
      if (fSpp == 3) rgb8To24(d, row, n);
      else if (fSpp == 4) rgba8To24(d, row, n);
      else for (int i = 0; i < n; ++i) { const uint8_t* s = row + (size_t)i * fSpp; d[3 * i] = s[2]; d[3 * i + 1] = s[1]; d[3 * i + 2] = s[0]; }
      if (ad) sample8(ad + x0, row + fAlpha, n, fSpp);
      return;
    }
    if (ph == 3 && fSpp == 1 && fFmt == lx8p) {
      std::memcpy(dst + x0, row, (size_t)n);
      return;
    }
    // The table is filled only for 8-bit single-sample palette pages on lx24RGB, so its presence
    // alone proves that layout.
    if (!fIndexRGB.empty()) {
      auto* d = reinterpret_cast<TRGB*>(dst + (size_t)x0 * 3);
      for (int i = 0; i < n; ++i) d[i] = fIndexRGB[row[i]];
      return;
    }
    if (ph == 5 && fSpp >= 4 && P.InkSet != 2 && fFmt == lxCMYK) {
      cmyk8(dst + (size_t)x0 * 4, row, n, fSpp);
      if (ad) sample8(ad + x0, row + fAlpha, n, fSpp);
      return;
    }
    if ((ph == 0 || ph == 1) && (fFmt == lx24RGB || fFmt == lx8g)) {
      for (int i = 0; i < n; ++i) {
        uint8_t g = row[(size_t)i * fSpp];
        if (ph == 0) g = (uint8_t)(255 - g);
        if (fFmt == lx8g) dst[x0 + i] = g;
        else { uint8_t* d = dst + (size_t)(x0 + i) * 3; d[0] = d[1] = d[2] = g; }
      }
      if (ad) sample8(ad + x0, row + fAlpha, n, fSpp);
      return;
    }
  }
  if (fBps == 16 && !fFloat && !fAssoc) {
    if (ph == 2 && fSpp >= 3 && (fFmt == lx48RGB || fFmt == lx24RGB)) {
      if (fFmt == lx48RGB) rgb16To48(dst + (size_t)x0 * 6, row, n, fSpp);
      else rgb16To24(dst + (size_t)x0 * 3, row, n, fSpp);
      if (ad) high8(ad + x0, row + (size_t)fAlpha * 2, n, fSpp);
      return;
    }
    if ((ph == 0 || ph == 1) && fFmt == lx16g) {
      gray16(dst + (size_t)x0 * 2, row, n, fSpp, ph == 0 ? 0xFFFF : 0);
      if (ad) high8(ad + x0, row + (size_t)fAlpha * 2, n, fSpp);
      return;
    }
  }
  // The order is fixed: CMYKThroughProfile reads what Unpack has just written.
  Unpack(row, n);
  if (fCMYKProfile) CMYKThroughProfile(n);
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i;
    const size_t k = (size_t)i * fSpp;
    auto v16 = [&](int s) -> int { return fFloat ? f16(fF[k + s]) : to16(fRaw[k + s], fBps); };
    // Without an alpha sample the pixel counts as opaque.
    int alpha = 65535;
    if (fAlpha >= 0) alpha = v16(fAlpha);
    switch (ph) {
      case 0: case 1: case 4: {
        if (fFmt == lx32f) {
          // Floating-point grey goes to lx32f without clipping, so values beyond 1 survive;
          // integer samples are scaled to 0..1.
          float f = fFloat ? fF[k] : v16(0) / 65535.0f;
          if (ph == 0) f = 1.0f - f;
          std::memcpy(dst + x * 4, &f, 4);
          break;
        }
        int g = v16(0);
        if (ph == 0) g = 65535 - g;
        if (fFmt == lx8g) dst[x] = (uint8_t)(g >> 8);
        else if (fFmt == lx16g) { uint16_t v = (uint16_t)g; std::memcpy(dst + x * 2, &v, 2); }
        else PutRGB(dst, x, g, g, g);
        break;
      }
      case 3: {
        const uint32_t idx = fFloat ? 0 : fRaw[k];
        if (fFmt == lx8p) { dst[x] = (uint8_t)std::min<uint32_t>(idx, 255); break; }
        if (fMapN == 0) { int g = to16(idx, fBps); PutRGB(dst, x, g, g, g); break; }
        const uint32_t j = std::min<uint32_t>(idx, (uint32_t)fMapN - 1);
        PutRGB(dst, x, fMap[j * 3], fMap[j * 3 + 1], fMap[j * 3 + 2]);
        break;
      }
      case 5: {
        // With fewer than four inks, or inks that are not CMYK, only the first is shown, as a grey
        // that darkens with more ink.
        if (fSpp < 4 || P.InkSet == 2) { int g = 65535 - v16(0); PutRGB(dst, x, g, g, g); break; }
        const int c = v16(0), m = v16(1), ye = v16(2), kk = v16(3);
        if (fCMYKProfile) {
          const TRGB& q = fProfileRGB[(size_t)i];
          PutRGB(dst, x, q.r * 257, q.g * 257, q.b * 257);
          break;
        }
        if (fFmt == lxCMYK) {
          TCMYK q{(uint8_t)(255 - (c >> 8)), (uint8_t)(255 - (m >> 8)), (uint8_t)(255 - (ye >> 8)), (uint8_t)(255 - (kk >> 8))};
          std::memcpy(dst + x * 4, &q, 4);
          break;
        }
        // Black scales the light left by each ink: c = 0 and kk = 32768 give 32767. The products
        // reach 65535 × 65535, which does not fit an int, hence int64_t.
        const int64_t w = 65535 - kk;
        PutRGB(dst, x, (int)((65535 - c) * w / 65535), (int)((65535 - m) * w / 65535), (int)((65535 - ye) * w / 65535));
        break;
      }
      case 6: {
        // Unsubsampled YCbCr (the subsampled layout goes through ConvertYCbCrUnits).
        const double Y = fRaw.empty() ? 0 : fRaw[k], Cb = fSpp > 1 ? fRaw[k + 1] : 128, Cr = fSpp > 2 ? fRaw[k + 2] : 128;
        const double* rb = P.RefBW;
        const double lr = P.YCbCrCoef[0], lg = P.YCbCrCoef[1], lb = P.YCbCrCoef[2];
        // Stretches the reference range to 0..255: with 16 and 235 as limits, Y = 16 gives 0 and Y
        // = 235 gives 255. An empty range divides by 1 instead of 0.
        const double yy = (Y - rb[0]) * 255 / (rb[1] - rb[0] ? rb[1] - rb[0] : 1);
        const double cb = (Cb - rb[2]) * 127 / (rb[3] - rb[2] ? rb[3] - rb[2] : 1);
        const double cr = (Cr - rb[4]) * 127 / (rb[5] - rb[4] ? rb[5] - rb[4] : 1);
        // Green is solved from Y = lr * R + lg * G + lb * B, so r and b must come first. With lr =
        // 0.299 the factor for cr is 1.402.
        const double r = yy + cr * (2 - 2 * lr), b = yy + cb * (2 - 2 * lb), g = (yy - lb * b - lr * r) / lg;
        PutRGB(dst, x, clamp16(r * 257), clamp16(g * 257), clamp16(b * 257));
        break;
      }
      case 8: case 9: case 10: {
        double L, a = 0, b = 0;  // fewer than three samples: lightness only, a neutral grey
        if (fFloat) {  // floating-point samples hold L* 0..100 and a*, b* as they are
          L = fF[k];
          if (fSpp >= 3) { a = fF[k + 1]; b = fF[k + 2]; }
        } else {
          // Shifting a 32-bit one by 32 or more is undefined, so the widest samples get their
          // maximum as a constant.
          const uint32_t mx = fBps >= 32 ? 0xFFFFFFFFu : (1u << fBps) - 1;
          L = fRaw[k] * 100.0 / mx;
          if (fSpp >= 3 && fBps == 8) {
            // Photometric 8 stores a* and b* as signed bytes, the other two with 128 added: -10 is
            // 0xF6 in the first form and 118 in the second.
            a = ph == 8 ? (double)(int8_t)fRaw[k + 1] : (double)fRaw[k + 1] - 128;
            b = ph == 8 ? (double)(int8_t)fRaw[k + 2] : (double)fRaw[k + 2] - 128;
          } else if (fSpp >= 3 && ph == 8) {
            // Shorter samples are moved up to bit 15 so that the sign lands in place: the 12-bit
            // value 0xF60 becomes 0xF600, which is -2560, and dividing by 256 gives -10.
            a = (double)(int16_t)(uint16_t)(fRaw[k + 1] << (16 - std::min(fBps, 16))) / 256;
            b = (double)(int16_t)(uint16_t)(fRaw[k + 2] << (16 - std::min(fBps, 16))) / 256;
          } else if (fSpp >= 3) {
            // Scales to 0..255 before taking off the offset: at 16 bits, 32896 gives 128 and so 0.
            a = fRaw[k + 1] * 255.0 / mx - 128;
            b = fRaw[k + 2] * 255.0 / mx - 128;
          }
        }
        int R, G, Bv;
        labToRGB16(L, a, b, R, G, Bv);
        PutRGB(dst, x, R, G, Bv);
        break;
      }
      default: {
        // RGB comes here, as do photometric values without a case of their own; with fewer than
        // three samples the first is shown as grey.
        if (fSpp >= 3) PutRGB(dst, x, v16(0), v16(1), v16(2));
        else { int g = v16(0); PutRGB(dst, x, g, g, g); }
        break;
      }
    }
    if (ad) {
      ad[x] = (uint8_t)(alpha >> 8);
      if (fAssoc) {
        // Associated alpha: the colour was premultiplied; the bitmap holds straight colour.
        if (fFmt == lx24RGB) {
          uint8_t* q = dst + (size_t)x * 3;
          // A stored 64 under alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 gives black rather
          // than a division by zero, and the minimum catches colours larger than their alpha.
          for (int c = 0; c < 3; ++c) q[c] = ad[x] ? (uint8_t)std::min(255, q[c] * 255 / ad[x]) : 0;
        } else if (fFmt == lx8g) {
          dst[x] = ad[x] ? (uint8_t)std::min(255, dst[x] * 255 / ad[x]) : 0;
        }
      }
    }
  }
}

// Converts one row of units into up to v scanlines from y on. A unit holds h * v luma bytes, then
// one Cb and one Cr: for 2 × 2 that is Y Y Y Y Cb Cr, so per is 6. All pixels of a unit share its
// chroma.
void TLXTIFFSampleConverter::ConvertYCbCrUnits(const uint8_t* u, int x0, int y, int n) {
  const int h = P.SubH, v = P.SubV, per = h * v + 2;
  const double* rb = P.RefBW;
  const double lr = P.YCbCrCoef[0], lg = P.YCbCrCoef[1], lb = P.YCbCrCoef[2];
  // Rounded up, since the last unit may be only partly used: n = 5 with h = 2 takes 3 units.
  const int units = (n + h - 1) / h;
  for (int r = 0; r < v; ++r) {
    const int yy = y + r;
    // The last row of units may reach below the bitmap; its surplus lines are dropped.
    if (yy >= B.Height()) break;
    uint8_t* dst = static_cast<uint8_t*>(B.GetScanline(yy));
    for (int k = 0; k < units; ++k) {
      const uint8_t* q = u + (size_t)k * per;
      const double cb = (q[h * v] - rb[2]) * 127 / (rb[3] - rb[2] ? rb[3] - rb[2] : 1);
      const double cr = (q[h * v + 1] - rb[4]) * 127 / (rb[5] - rb[4] ? rb[5] - rb[4] : 1);
      for (int c = 0; c < h; ++c) {
        const int x = x0 + k * h + c;
        // Drops the padding pixels of the last unit: with n = 5 and h = 2 the sixth is not
        // written.
        if (x >= x0 + n) break;
        const double Y = (q[r * h + c] - rb[0]) * 255 / (rb[1] - rb[0] ? rb[1] - rb[0] : 1);
        const double R = Y + cr * (2 - 2 * lr), Bv = Y + cb * (2 - 2 * lb), G = (Y - lb * Bv - lr * R) / lg;
        PutRGB(dst, x, clamp16(R * 257), clamp16(G * 257), clamp16(Bv * 257));
      }
    }
  }
}
