/*
 * Turns the raw samples of one image into bitmap rows. LXDicomTargetFormat first picks the pixel
 * format from the layout and palette; LXDicomSamplesToBitmap then checks the data size, allocates
 * the bitmap and runs one branch per format. Outside the 1-bit branch, samples pass through
 * rawSample and Unpacker, or Unpacker alone, before palette lookup, colour conversion or
 * windowing. The greyscale 16-bit and 32-bit branches also choose a window, which ends up in the
 * pixels or in the bitmap's black and white values.
 */
#include "codecs/dicom/dicom_pixels.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline uint32_t rawSample(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    default: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
}

// Extracts the stored bits of a sample and sign-extends them when the data is signed.
struct Unpacker {
  int shift = 0, bits = 8;
  uint32_t mask = 0xFF;
  bool sgn = false;
  explicit Unpacker(const TDicomPixelLayout& L) {
    // Clamping keeps the stored bits inside the allocated ones whatever the header says. With 16
    // allocated, 12 stored and HighBit 15, shift is 4 and mask 0xFFF; with HighBit 11, shift is 0.
    bits = std::clamp(L.BitsStored, 1, std::min(32, L.BitsAllocated));
    shift = std::clamp(L.HighBit + 1 - bits, 0, L.BitsAllocated - bits);
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own.
    mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    sgn = L.Signed;
  }
  int64_t operator()(uint32_t raw) const {
    uint32_t v = (raw >> shift) & mask;
    // A set top bit means a negative value: 12-bit 0xFFF gives 4095 - 4096 = -1.
    if (sgn && bits < 64 && (v >> (bits - 1)) & 1) return (int64_t)v - ((int64_t)1 << bits);
    return (int64_t)v;
  }
};

inline uint8_t clamp8(double v) { return (uint8_t)std::lround(std::clamp(v, 0.0, 255.0)); }
inline uint16_t clamp16(double v) { return (uint16_t)std::lround(std::clamp(v, 0.0, 65535.0)); }

// The inputs are taken by value, so a caller can pass the same variables as inputs and outputs.
// mid is the zero point of both chrominance channels: 128 for 8-bit data, 32768 for 16-bit.
void ybrToRGB(double y, double cb, double cr, double mid, bool partial, double& r, double& g, double& b) {
  cb -= mid;
  cr -= mid;
  if (partial) {
    // Scales the 8-bit black level of 16 to the sample depth: k is 1 for 8 bits and 256 for 16,
    // where black sits at 4096. An 8-bit y of 235 becomes 1.1644 * 219, about 255.
    double k = mid / 128.0;
    y = 1.1644 * (y - 16 * k);
    r = y + 1.5960 * cr;
    g = y - 0.3917 * cb - 0.8130 * cr;
    b = y + 2.0173 * cb;
  } else {
    r = y + 1.402 * cr;
    g = y - 0.344136 * cb - 0.714136 * cr;
    b = y + 1.772 * cb;
  }
}

bool isYBR(const std::string& p) { return p.rfind("YBR_FULL", 0) == 0 || p.rfind("YBR_PARTIAL", 0) == 0; }
bool isPartial(const std::string& p) { return p.rfind("YBR_PARTIAL", 0) == 0; }
bool is422(const std::string& p) { return p == "YBR_FULL_422" || p == "YBR_PARTIAL_422"; }

}  // namespace

TLXPixelFormat LXDicomTargetFormat(const TDicomPixelLayout& L, const TDicomPalette& pal) {
  if (L.Samples == 1) {
    if (L.Photometric == "PALETTE COLOR") {
      if (pal.R.empty() || pal.G.empty() || pal.B.empty() || (L.BitsAllocated != 8 && L.BitsAllocated != 16))
        return lxNull;
      // 48-bit output needs both 16-bit entries and indices of more than 8 bits; otherwise 24-bit
      // is used and 16-bit entries are cut to their high byte later.
      return pal.Depth == 16 && L.BitsStored > 8 ? lx48RGB : lx24RGB;
    }
    switch (L.BitsAllocated) {
      case 1: return lx1g;
      case 8: return lx8g;
      case 16: return lx16g;
      case 32: return lx32f;
      default: return lxNull;
    }
  }
  // A palette applies to single samples only; three samples claiming one have no meaning.
  if (L.Samples == 3 && L.Photometric != "PALETTE COLOR") {
    if (L.BitsAllocated == 8) return lx24RGB;
    if (L.BitsAllocated == 16) return lx48RGB;
  }
  return lxNull;
}

bool LXDicomSamplesToBitmap(const uint8_t* data, size_t size, const TDicomPixelLayout& L0, const TDicomWindowing& win,
                            const TDicomPalette& pal, TLXBitmap& bmp, TIOParams& params, std::string* why) {
  TDicomPixelLayout L = L0;
  const TLXPixelFormat pf = LXDicomTargetFormat(L, pal);
  if (pf == lxNull) {
    if (why) *why = "unsupported pixel layout (" + std::to_string(L.Samples) + " samples of " +
                    std::to_string(L.BitsAllocated) + " bits, " + L.Photometric + ")";
    return false;
  }
  const size_t W = (size_t)L.Width, H = (size_t)L.Height, N = W * H;
  const int B = L.BitsAllocated / 8;  // 0 for 1-bit
  // Native 4:2:2 luminance/chrominance: Y0 Y1 Cb Cr for every two pixels.
  const bool packed422 = L.Samples == 3 && is422(L.Photometric);
  // Bytes a full frame takes. One-bit rows run on without padding, so 10 pixels at BitOffset 3
  // need (10 + 3 + 7) / 8 = 2 bytes. In packed 4:2:2 an odd width is rounded up to whole pairs: 5
  // pixels take 3 pairs, or 12 samples a row.
  size_t need;
  if (L.BitsAllocated == 1) need = (N + (size_t)L.BitOffset + 7) / 8;
  else if (packed422) need = ((W + 1) / 2) * 4 * H * (size_t)B;
  else need = N * (size_t)L.Samples * (size_t)B;
  std::vector<uint8_t> padded;
  // With need at 1000, 249 bytes are refused, while 250 to 999 are padded with zeros and
  // converted; the call then still ends in false, with the bitmap filled.
  bool complete = size >= need;
  // Short data are shown as far as they go, but a few bytes do not size a huge bitmap.
  if (!complete && size < need / 4) {
    if (why) *why = "pixel data far too short for the image size";
    return false;
  }
  if (!complete) {
    padded.assign(need, 0);
    std::memcpy(padded.data(), data, size);
    data = padded.data();
  }
  if (!bmp.Allocate(L.Width, L.Height, pf)) {
    if (why) *why = "out of memory for the image";
    return false;
  }
  params.DICOM_RangeAdjusted = false;
  const Unpacker U(L);
  const bool mono1 = L.Photometric == "MONOCHROME1";

  if (pf == lx1g) {
    for (size_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(bmp.GetScanline((int)y));
      // The loop below only sets bits, so the row has to start at zero.
      std::memset(row, 0, (size_t)bmp.RowLen());
      for (size_t x = 0; x < W; ++x) {
        // The source counts bits from the lowest of each byte, the bitmap from the highest. With
        // BitOffset 3 and W 10, pixel x = 2 of row 1 is bit 15, the top bit of data[1], and lands
        // in row[0] as 0x20.
        size_t bit = (size_t)L.BitOffset + y * W + x;
        bool on = (data[bit >> 3] >> (bit & 7)) & 1;
        if (on != mono1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    }
  } else if (L.Photometric == "PALETTE COLOR") {
    // The three tables may differ in length; the shortest bounds the index for all of them.
    const int n = (int)std::min({pal.R.size(), pal.G.size(), pal.B.size()});
    if (n == 0 || L.Samples != 1) {
      if (why) *why = "palette colour image without a palette";
      return false;
    }
    // pal.First is the sample value that maps to entry 0. With First 16 and 256 entries, sample 20
    // reads entry 4 and sample 300 reads entry 255.
    auto entry = [&](const std::vector<uint16_t>& m, int64_t idx) {
      int64_t k = std::clamp<int64_t>(idx - pal.First, 0, n - 1);  // outside the table: its first or last entry
      return m[(size_t)k];
    };
    for (size_t y = 0; y < H; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x) {
        int64_t idx = U(rawSample(data + (y * W + x) * (size_t)B, B));
        uint16_t r = entry(pal.R, idx), g = entry(pal.G, idx), b = entry(pal.B, idx);
        if (pf == lx24RGB) {
          if (pal.Depth == 16) { r >>= 8; g >>= 8; b >>= 8; }
          TRGB* p = reinterpret_cast<TRGB*>(row) + x;
          p->r = (uint8_t)r;
          p->g = (uint8_t)g;
          p->b = (uint8_t)b;
        } else {
          TRGB48 px{r, g, b};
          std::memcpy(row + x * 6, &px, 6);
        }
      }
    }
  } else if (L.Samples == 3) {
    const bool ybr = isYBR(L.Photometric), partial = isPartial(L.Photometric);
    const double mid = pf == lx24RGB ? 128.0 : 32768.0;
    // Finds component c of a pixel in any of three layouts: packed 4:2:2, which takes precedence
    // over Planar, separate planes, or interleaved triples.
    auto sample = [&](size_t x, size_t y, int c) -> double {
      const size_t i = y * W + x;
      size_t off;
      if (packed422) {
        // Both pixels of a pair share Cb and Cr. For W 4, x 3, y 0 the pair is 1, so Y is sample
        // 5, Cb sample 6 and Cr sample 7.
        size_t pair = y * ((W + 1) / 2) + x / 2;
        off = (pair * 4 + (c == 0 ? (x & 1) : (size_t)c + 1)) * (size_t)B;
      } else if (L.Planar == 1) {
        off = ((size_t)c * N + i) * (size_t)B;
      } else {
        off = (i * 3 + (size_t)c) * (size_t)B;
      }
      return (double)U(rawSample(data + off, B));
    };
    for (size_t y = 0; y < H; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x) {
        double r = sample(x, y, 0), g = sample(x, y, 1), b = sample(x, y, 2);
        if (ybr) ybrToRGB(r, g, b, mid, partial, r, g, b);
        if (pf == lx24RGB) {
          TRGB* p = reinterpret_cast<TRGB*>(row) + x;
          p->r = clamp8(r);
          p->g = clamp8(g);
          p->b = clamp8(b);
        } else {
          TRGB48 px{clamp16(r), clamp16(g), clamp16(b)};
          std::memcpy(row + x * 6, &px, 6);
        }
      }
    }
  } else if (pf == lx8g) {
    const int bits = U.bits;
    // Signed data are moved up by half their range, so 8-bit -128..127 becomes 0..255. Inversion
    // uses the stored range: with 6 bits, 10 turns into 63 - 10 = 53. The window plays no part in
    // this branch.
    const int64_t offset = L.Signed ? (int64_t)1 << (bits - 1) : 0, maxv = ((int64_t)1 << bits) - 1;
    for (size_t y = 0; y < H; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x) {
        int64_t v = U(data[y * W + x]) + offset;
        if (mono1) v = maxv - v;
        row[x] = (uint8_t)std::clamp<int64_t>(v, 0, 255);
      }
    }
  } else if (pf == lx16g && params.NativePixelFormat && !mono1) {
    // The stored values themselves, so that a lossless save keeps them; the window becomes
    // the bitmap's black and white values for display.
    const int bits = U.bits;
    // Makes signed values fit unsigned pixels: with 16 stored bits, -1000 is kept as 31768.
    const int64_t offset = L.Signed ? (int64_t)1 << (bits - 1) : 0;
    int64_t lo = 65535, hi = 0;
    for (size_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint16_t*>(bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x) {
        const int64_t v = std::clamp<int64_t>(U(rawSample(data + (y * W + x) * 2, 2)) + offset, 0, 65535);
        row[x] = (uint16_t)v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    const double slope = win.Slope != 0 ? std::fabs(win.Slope) : 1.0;
    double c, w;
    // A width of zero or less, or a width or centre at 1e7 or above (the value of
    // kDicomUnsetWindow), counts as no window, and the pixel extremes are used instead.
    if (win.Width > 0 && win.Width < 1e7 && win.Center < 1e7) {
      // The window is in modality units but the pixels are stored values, so the rescale is
      // undone. Centre 40, width 400, intercept -1024, slope 1 and unsigned data give c = 1064,
      // hence black 864 and white 1263.
      c = (win.Center - win.Intercept) / slope + (double)offset;
      w = win.Width / slope;
    } else {
      // For pixels from 100 to 199 this gives c = 150 and w = 100, so black is 100 and white 199.
      c = std::floor((double)(lo + hi + 1) / 2);
      w = (double)(hi - lo + 1);
    }
    params.DICOM_WindowCenterOffset = (double)offset - win.Intercept;
    params.DICOM_RangeAdjusted = false;
    params.DICOM_StoredValues = true;
    bmp.SetBlackValue(c - w / 2);
    bmp.SetWhiteValue(c + w / 2 - 1);
  } else if (pf == lx16g) {
    const int bits = U.bits;
    // Lifts the lowest signed value to zero after scaling by a positive slope: 12 bits and slope 2
    // give 4096, and -2048 * 2 + 4096 = 0.
    const double offset = L.Signed ? std::ldexp(1.0, bits - 1) * std::fabs(win.Slope) : 0.0;
    double lo = 65535, hi = 0;
    for (size_t y = 0; y < H; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x) {
        double v = (double)U(rawSample(data + (y * W + x) * 2, 2)) * win.Slope + offset;
        uint16_t s = clamp16(v);
        std::memcpy(row + x * 2, &s, 2);
        lo = std::min(lo, (double)s);
        hi = std::max(hi, (double)s);
      }
    }
    // The intercept was left out of the pixels, so the centre has to move by the same amount to
    // match them.
    params.DICOM_WindowCenterOffset = offset - win.Intercept;
    double c, w;
    if (win.Width > 0 && win.Width < 1e7 && win.Center < 1e7) {
      c = win.Center + params.DICOM_WindowCenterOffset;
      w = win.Width;
    } else {
      c = std::floor((lo + hi + 1) / 2);
      w = hi - lo + 1;
    }
    double black = c - w / 2, white = c + w / 2 - 1;
    if (win.Range == lxdrAdjust) {
      std::vector<uint16_t> lut(65536);
      for (int i = 0; i < 65536; ++i) {
        // Linear ramp over the window: with c 1064 and w 400, 864 maps to 0 and 1263 to 1. A width
        // of 1 or less would divide by zero or reverse the ramp, so it becomes a plain threshold.
        double t = w <= 1 ? (i <= c - 0.5 ? 0.0 : 1.0) : ((i - (c - 0.5)) / (w - 1) + 0.5);
        double o = std::clamp(t, 0.0, 1.0) * 65535.0;
        lut[(size_t)i] = (uint16_t)std::lround(mono1 ? 65535.0 - o : o);
      }
      for (size_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint16_t*>(bmp.GetScanline((int)y));
        for (size_t x = 0; x < W; ++x) row[x] = lut[row[x]];
      }
      // The window is now part of the pixels, so the display range is the full one.
      bmp.SetBlackValue(0);
      bmp.SetWhiteValue(65535);
      params.DICOM_RangeAdjusted = true;
    } else {
      if (mono1) {
        for (size_t y = 0; y < H; ++y) {
          auto* row = static_cast<uint16_t*>(bmp.GetScanline((int)y));
          for (size_t x = 0; x < W; ++x) row[x] = uint16_t(65535 - row[x]);
        }
        // Inverting the pixels swaps the ends of the window: black 864 and white 1263 become 64272
        // and 64671.
        double b2 = 65535 - white, w2 = 65535 - black;
        black = b2;
        white = w2;
      }
      bmp.SetBlackValue(black);
      bmp.SetWhiteValue(white);
    }
  } else if (pf == lx32f) {
    // Values are kept for a second pass because the fallback window needs the extremes of the
    // whole image first.
    std::vector<double> v(N);
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < N; ++i) {
      // Floats can hold negatives, so the intercept is applied here and the window centre needs no
      // shift.
      v[i] = (double)U(rawSample(data + i * 4, 4)) * win.Slope + win.Intercept;
      lo = std::min(lo, v[i]);
      hi = std::max(hi, v[i]);
    }
    double base, span;
    if (win.Width > 0 && win.Width < 1e7 && win.Center < 1e7) {
      base = win.Center - win.Width / 2;
      span = win.Width;
    } else {
      base = lo;
      // A flat image would give a span of 0 and a division by it.
      span = hi > lo ? hi - lo : 1;
    }
    for (size_t y = 0; y < H; ++y) {
      auto* row = static_cast<float*>(bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x) {
        // Not clamped: values outside the window fall below 0 or above 1. With centre 40 and width
        // 400, base is -160 and a value of 40 gives 0.5.
        double f = (v[y * W + x] - base) / span;
        row[x] = (float)(mono1 ? 1.0 - f : f);
      }
    }
    params.DICOM_RangeAdjusted = true;
  }
  if (!complete) {
    if (why) *why = "pixel data shorter than the frame";
    return false;
  }
  return true;
}
