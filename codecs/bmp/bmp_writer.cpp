// BMP writer: 1, 4, 8, 24 and 32 bits; core, Windows and OS/2 2.x headers; RLE4/RLE8.
#include "codecs/bmp/bmp.h"
#include "codecs/bmp/bmp_palette.h"
#include "model/convert.h"
#include <cmath>
#include <cstring>

namespace {

// Both helpers store the lowest byte first whatever the host's byte order; put16 drops everything
// above 16 bits, so callers must check the range.
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// Dots per inch to pixels per metre, held within a signed 32-bit field: 96 / 2.54 * 100 = 3779.5,
// stored as 3780.
uint32_t ppm(int dpi) {
  double v = std::nearbyint(dpi / 2.54 * 100);
  return v < 0 ? 0 : v > 2147483647.0 ? 2147483647u : (uint32_t)v;
}

// Weighted brightness, with the coefficients taken as percentages; it only serves to order the two
// colours of a 1-bit palette.
int greyOf(TRGB c) {
  const TLXGlobalSettings& g = LXGlobalSettings();
  return (int)std::lround((c.r * g.RedToGrayCoef + c.g * g.GreenToGrayCoef + c.b * g.BlueToGrayCoef) / 100.0);
}

}  // namespace

// Writes provisional headers, then the palette and the rows from the bottom up, and finally seeks
// back to fill in the sizes, so s must be seekable. The bit count picks one of three row paths:
// indexed, two-colour or true colour. On success p holds the sample layout actually written, and
// the stream stands at the end of the image.
bool BMPWriteImage(TLXStream& s, TLXBitmap& src, TIOParams& p, bool keepAlpha, TProgressRec& pr) {
  if (src.IsEmpty()) { pr.Fail("no image to write"); return false; }
  // Work on a copy when the alpha channel must be merged away, so the caller's bitmap stays.
  TLXBitmap merged;
  // May point at merged, which is declared at function level so that it outlives the block below.
  TLXBitmap* bmp = &src;
  if (!keepAlpha && src.HasAlphaChannel()) {
    merged.AssignEx(src, false);
    if (merged.PixelFormat() != lx24RGB) merged.SetPixelFormat(lx24RGB);
    merged.RemoveAlphaChannel(true, clWhite);
    bmp = &merged;
  }
  // 2. Bit count
  int b;
  // An explicit 1 or 4 bits wins over the sample count and over alpha.
  if (p.BitsPerSample == 1 || p.BitsPerSample == 4) b = p.BitsPerSample;
  else if (p.SamplesPerPixel == 1) b = 8;
  else if (bmp->HasAlphaChannel()) b = 32;
  else b = 24;

  const bool core = p.BMP_Version == ioBMP_BMOS2V1;
  // The core header has no compression field, so its rows are always stored plainly.
  const bool rle = !core && p.BMP_Compression == ioBMP_RLE && (b == 4 || b == 8);
  const int W = bmp->Width(), H = bmp->Height();
  if (core && (W > 65535 || H > 65535)) { pr.Fail("image too large for an OS/2 1.x bitmap header"); return false; }
  const int64_t start = s.Position();
  const uint32_t infoSize = core ? 12 : p.BMP_Version == ioBMP_BMOS2V2 ? 64 : 40;

  // 3, 4. Headers (sizes completed at the end)
  uint8_t fh[14] = {'B', 'M'};
  // Bit count, image size, file size and pixel offset stay zero in the first write, which mainly
  // reserves the space.
  uint8_t ih[64] = {0};
  put32(ih, infoSize);
  if (core) {
    put16(ih + 4, (uint32_t)W);
    put16(ih + 6, (uint32_t)H);
    put16(ih + 8, 1);
  } else {
    put32(ih + 4, (uint32_t)W);
    put32(ih + 8, (uint32_t)H);
    put16(ih + 12, 1);
    put32(ih + 16, rle ? (b == 4 ? 2u : 1u) : 0u);
    put32(ih + 24, ppm(p.DpiX));
    put32(ih + 28, ppm(p.DpiY));
    // Has to match the entries writePalette emits, which is why unused entries are written too.
    put32(ih + 32, b <= 8 ? (1u << b) : 0u);
    put32(ih + 36, b == 32 ? 1u : b == 24 ? 16777216u : (1u << b));
  }
  bool ok = s.WriteAll(fh, 14) && s.WriteAll(ih, infoSize);

  // 5. Palette and rows
  const int64_t rowBytes = ((int64_t)W * b + 31) / 32 * 4;
  std::vector<uint8_t> row((size_t)rowBytes + 16), idx((size_t)W);
  std::vector<uint8_t> enc;
  pr.per1 = 100.0 / H;
  // Also hands the palette to p. Entries go out blue first, with a fourth zero byte except under
  // the core header.
  auto writePalette = [&](const std::vector<TRGB>& pal) {
    p.InitColorMap((int)pal.size(), pal.data());
    for (auto& c : pal) {
      uint8_t e[4] = {c.b, c.g, c.r, 0};
      ok = ok && s.WriteAll(e, core ? 3 : 4);
    }
  };
  int64_t pixelOffset = 0;

  if (b == 4 || b == 8) {
    const int n = 1 << b;
    TLXBitmap conv;
    TLXBitmap* source = bmp;
    bool direct = false;  // indexes taken as stored
    std::vector<TRGB> pal((size_t)n);
    TLXBMPPalette quant;
    // 8-bit grey values serve directly as indexes into a grey ramp; at 4 bits grey input takes the
    // quantizer path instead.
    if (bmp->PixelFormat() == lx8p || (b == 8 && bmp->PixelFormat() == lx8g)) {
      direct = true;
      // Paletted input whose indexes do not fit the bit count is requantised from its colours.
      if (bmp->PixelFormat() == lx8p && b == 4) {
        for (int y = 0; y < H && direct; ++y) {
          auto* r = static_cast<const uint8_t*>(bmp->GetScanline(y));
          for (int x = 0; x < W; ++x) if (r[x] >= n) { direct = false; break; }
        }
      }
      if (direct) {
        for (int i = 0; i < n; ++i)
          pal[i] = bmp->PixelFormat() == lx8g ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)} : bmp->GetPalette(i);
      }
    }
    if (!direct) {
      if (bmp->PixelFormat() != lx24RGB && bmp->PixelFormat() != lx8p) {
        if (!LXConvertTo(*bmp, conv, lx24RGB, lxThreshold)) { pr.Fail("cannot convert the image"); return false; }
        source = &conv;
      }
      quant.Build(*source, n);
      // The quantizer may return fewer than n colours; the remaining entries keep their initial
      // value.
      for (size_t i = 0; i < quant.Colors().size() && i < pal.size(); ++i) pal[i] = quant.Colors()[i];
    }
    writePalette(pal);
    pixelOffset = s.Position() - start;
    for (int k = 0; k < H && ok; ++k) {
      const int y = H - 1 - k;
      auto* r = static_cast<const uint8_t*>(source->GetScanline(y));
      for (int x = 0; x < W; ++x) idx[x] = direct ? r[x] : (uint8_t)quant.Index(LXPixelToRGB(*source, r, x));
      if (rle) {
        enc.clear();
        BMPEncodeRLERow(idx.data(), W, b, enc);
        ok = s.WriteAll(enc.data(), (int64_t)enc.size());
      } else {
        // Clearing is needed both for the padding and because the nibbles are ORed in.
        std::memset(row.data(), 0, (size_t)rowBytes);
        if (b == 8) std::memcpy(row.data(), idx.data(), (size_t)W);
        else for (int x = 0; x < W; ++x) row[x / 2] |= uint8_t((idx[x] & 0x0F) << ((x & 1) ? 0 : 4));
        ok = s.WriteAll(row.data(), rowBytes);
      }
      if (!pr.Report(k + 1)) break;
    }
    // Each row already ended with its own code; this pair ends the bitmap.
    if (rle && ok && !pr.IsAborting()) {
      const uint8_t eob[2] = {0, 1};
      ok = s.WriteAll(eob, 2);
    }
  } else if (b == 1) {
    TLXBitmap conv;
    TLXBitmap* source = bmp;
    std::vector<TRGB> pal = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    bool twoColours = false;
    TRGB one{};
    if (bmp->PixelFormat() != lx1g) {
      // One or two colours keep their colours; the darker becomes entry 0.
      TRGB c[2];
      // Distinct colours seen so far; 3 means too many and ends both loops.
      int found = 0;
      for (int y = 0; y < H && found <= 2; ++y) {
        auto* r = static_cast<const uint8_t*>(bmp->GetScanline(y));
        for (int x = 0; x < W; ++x) {
          TRGB v = LXPixelToRGB(*bmp, r, x);
          if ((found >= 1 && v == c[0]) || (found >= 2 && v == c[1])) continue;
          if (found == 2) { found = 3; break; }
          c[found++] = v;
        }
      }
      if (found == 1) c[1] = c[0];  // one colour: both entries, so that it is kept too
      if (found == 1 || found == 2) {
        twoColours = true;
        if (greyOf(c[1]) < greyOf(c[0])) std::swap(c[0], c[1]);
        pal = {c[0], c[1]};
        // Pixels equal to this colour become set bits, matching its place as entry 1.
        one = c[1];
      } else {
        // With more than two colours the image is reduced by threshold and the black and white
        // palette stays.
        if (!LXConvertTo(*bmp, conv, lx1g, lxThreshold)) { pr.Fail("cannot convert the image"); return false; }
        source = &conv;
      }
    }
    writePalette(pal);
    pixelOffset = s.Position() - start;
    for (int k = 0; k < H && ok; ++k) {
      const int y = H - 1 - k;
      auto* r = static_cast<const uint8_t*>(source->GetScanline(y));
      std::memset(row.data(), 0, (size_t)rowBytes);
      if (twoColours) {
        for (int x = 0; x < W; ++x)
          if (LXPixelToRGB(*source, r, x) == one) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else {
        std::memcpy(row.data(), r, (size_t)((W + 7) / 8));
        // Clears the bits past the row end: W = 10 keeps only the top two bits of byte 1 (mask
        // 0xC0).
        if (W & 7) row[W / 8] &= uint8_t(0xFF << (8 - (W & 7)));
      }
      ok = s.WriteAll(row.data(), rowBytes);
      if (!pr.Report(k + 1)) break;
    }
  } else {
    TLXBitmap conv;
    TLXBitmap* source = bmp;
    if (bmp->PixelFormat() != lx24RGB) {
      if (!LXConvertTo(*bmp, conv, lx24RGB, lxThreshold)) { pr.Fail("cannot convert the image"); return false; }
      source = &conv;
    }
    // Taken from bmp rather than source, which may be the converted 24-bit copy.
    TLXBitmap* alpha = b == 32 && keepAlpha ? bmp->AlphaChannelOpt() : nullptr;
    pixelOffset = s.Position() - start;
    // A bitmap in memory holds its rows bottom-up in one block, as the file does: runs of rows
    // whose padding is zero go out as they stand, a few megabytes per write, without a copy.
    const bool direct = b == 24 && source->Location() == lxMemory && source->RowLen() == rowBytes;
    const int64_t used = (int64_t)W * 3;
    auto zeroPadding = [&](const uint8_t* r) {
      for (int64_t i = used; i < rowBytes; ++i)
        if (r[i]) return false;
      return true;
    };
    constexpr int64_t kRunBytes = 4 << 20;
    for (int k = 0; k < H && ok; ++k) {
      const int y = H - 1 - k;
      auto* r = static_cast<const uint8_t*>(source->GetScanline(y));
      if (direct && zeroPadding(r)) {
        int n = 1;
        // Stored order runs from y downwards, so a row joins the run only if it lies directly
        // after the previous one in memory. With rowBytes = 3000 a run ends at 1399 rows, the
        // first count to reach 4 MB.
        while (k + n < H && n * rowBytes < kRunBytes) {
          auto* next = static_cast<const uint8_t*>(source->GetScanline(y - n));
          if (next != r + n * rowBytes || !zeroPadding(next)) break;
          ++n;
        }
        ok = s.WriteAll(r, n * rowBytes);
        // The loop adds the last step itself: k = 0 and n = 5 gives k = 4, reports 5 rows and
        // resumes at row 5.
        k += n - 1;
        if (!pr.Report(k + 1)) break;
        continue;
      }
      if (b == 24) {
        // Reached when the rows cannot be written in place or their padding holds stray bytes,
        // which are zeroed here.
        std::memcpy(row.data(), r, (size_t)used);
        std::memset(row.data() + used, 0, (size_t)(rowBytes - used));
      } else {
        auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
        for (int x = 0; x < W; ++x) {
          std::memcpy(row.data() + x * 4, r + x * 3, 3);
          // Without an alpha row every pixel is written as opaque.
          row[x * 4 + 3] = a ? a[x] : 255;
        }
      }
      ok = s.WriteAll(row.data(), rowBytes);
      if (!pr.Report(k + 1)) break;
    }
  }
  if (!ok) { pr.Fail("write error"); return false; }
  // An aborted write returns before the sizes are filled in, leaving them zero in the stream.
  if (pr.IsAborting()) return false;

  // 6. Sizes
  const int64_t end = s.Position();
  const int64_t total = end - start;
  // The size fields are 32 bits wide, and the total is known only now because RLE rows vary in
  // length.
  if (total > 0xFFFFFFFFll) { pr.Fail("image too large for a BMP file"); return false; }
  put32(fh + 2, (uint32_t)total);
  put32(fh + 10, (uint32_t)pixelOffset);
  if (core) {
    put16(ih + 10, (uint32_t)b);
  } else {
    put16(ih + 14, (uint32_t)b);
    put32(ih + 20, (uint32_t)(total - pixelOffset));
  }
  s.Seek(start, soBeginning);
  ok = s.WriteAll(fh, 14) && s.WriteAll(ih, infoSize);
  // Back to the end, so that whatever the caller writes next follows the image.
  s.Seek(end, soBeginning);
  if (!ok) { pr.Fail("write error"); return false; }
  p.BitsPerSample = b <= 8 ? b : 8;
  p.SamplesPerPixel = b <= 8 ? 1 : b == 32 ? 4 : 3;
  return true;
}
