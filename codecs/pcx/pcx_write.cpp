/*
 * Encodes a bitmap as a PCX file of 1, 4, 8 or 24 bits per pixel. PCXWriteImage derives the plane
 * layout from the parameters, fills the 128-byte header, brings the pixels to bits, palette
 * indexes or RGB, and then builds each line plane by plane, run-length coded by rleLine or raw.
 * The whole file is collected in memory and written with one call at the end, so a failed
 * conversion or a stop during the lines leaves the output stream untouched.
 */
#include "codecs/gif/palette_reduce.h"
#include "codecs/pcx/pcx.h"
#include "model/convert.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

void put16(uint8_t* p, int v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

// One plane line by the PCX run rule: runs of up to 63 equal bytes, and any single byte of
// 192 or more, become (0xC0 | count, value).
void rleLine(const uint8_t* s, size_t n, std::vector<uint8_t>& o) {
  // The count has six bits, so longer runs are split: 70 bytes of 5 become FF 05 C7 05. A lone
  // byte of 0xC0 or more needs a count of 1, or a reader would take it for a run mark. Runs do not
  // cross planes, as the caller passes one plane line at a time.
  size_t i = 0;
  while (i < n) {
    size_t j = i + 1;
    while (j < n && j - i < 63 && s[j] == s[i]) ++j;
    size_t run = j - i;
    if (run > 1 || s[i] >= 0xC0) { o.push_back(uint8_t(0xC0 | run)); o.push_back(s[i]); }
    else o.push_back(s[i]);
    i = j;
  }
}

// The indexes and palette of an lx8p image whose indexes all lie below n.
bool fitsOwnPalette(TLXBitmap& bmp, int n, TLXReducedImage& out) {
  const int w = bmp.Width(), h = bmp.Height();
  out.index.resize((size_t)w * h);
  int top = 0;
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < w; ++x) top = std::max<int>(top, r[x]);
    std::memcpy(out.index.data() + (size_t)y * w, r, (size_t)w);
  }
  // With n = 16 a single pixel of index 16 or more is enough to fail, and the caller reduces the
  // colours instead. With n = 256 this cannot fail, as indexes are bytes.
  if (top >= n) return false;
  out.palette.clear();
  for (int i = 0; i < n; ++i) out.palette.push_back(bmp.GetPalette(i));
  out.width = w;
  out.height = h;
  return true;
}

}  // namespace

bool PCXWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    if (bmp.IsEmpty()) { pr.Fail("nothing to write: the bitmap is empty"); return false; }
    const int w = bmp.Width(), h = bmp.Height();
    if (w > 65535 || h > 65535) { pr.Fail("PCX images are at most 65535 pixels wide and high"); return false; }
    // Alpha is not stored: four or more samples count as three. One-bit samples give a bilevel
    // file whatever the sample count.
    int spp = params.SamplesPerPixel >= 4 ? 3 : std::max(params.SamplesPerPixel, 1);
    int total = params.BitsPerSample == 1 ? 1 : params.BitsPerSample * spp;
    if (total != 1 && total != 4 && total != 8 && total != 24) {
      pr.Fail("PCX cannot store " + std::to_string(total) + " bits per pixel (1, 4, 8 or 24)");
      return false;
    }
    int bits, planes, bpl;
    if (total == 1) { bits = 1; planes = 1; bpl = (w + 7) / 8; }
    else if (total == 4) { bits = 1; planes = 4; bpl = (w + 7) / 8; }  // the standard 16-colour layout
    else if (total == 8) { bits = 8; planes = 1; bpl = w; }
    else { bits = 8; planes = 3; bpl = w; }
    // Bytes per line are kept even: 17 pixels of 1 bit need 3 bytes and get 4.
    bpl += bpl & 1;

    uint8_t hd[128]{};
    hd[0] = 10;
    hd[1] = uint8_t(std::clamp(params.PCX_Version, 0, 5));
    const bool rle = params.PCX_Compression == ioPCX_RLE;
    hd[2] = rle ? 1 : 0;
    hd[3] = uint8_t(bits);
    // The window holds inclusive last coordinates, so a width of 640 is stored as 639; its origin
    // stays 0.
    put16(hd + 8, w - 1);
    put16(hd + 10, h - 1);
    put16(hd + 12, std::clamp(params.DpiX, 0, 65535));
    put16(hd + 14, std::clamp(params.DpiY, 0, 65535));
    hd[65] = uint8_t(planes);
    put16(hd + 66, bpl);
    put16(hd + 68, total == 24 ? 0 : 1);

    TLXBitmap conv;
    TLXBitmap* src = &bmp;
    TLXReducedImage red;
    if (total == 1) {
      if (bmp.PixelFormat() != lx1g) {
        if (!LXConvertTo(bmp, conv, lx1g, bmp.DefaultDitherMethod())) { pr.Fail("cannot convert the image to 1 bit"); return false; }
        src = &conv;
      }
      hd[16 + 3] = hd[16 + 4] = hd[16 + 5] = 255;  // black, white
    } else if (total <= 8 && bmp.PixelFormat() == lx8p && fitsOwnPalette(bmp, total == 4 ? 16 : 256, red)) {
      // A palette image keeps its own table and indexes.
      if (total == 4)
        for (size_t i = 0; i < red.palette.size(); ++i) {
          hd[16 + i * 3] = red.palette[i].r; hd[16 + i * 3 + 1] = red.palette[i].g; hd[16 + i * 3 + 2] = red.palette[i].b;
        }
    } else {
      if (bmp.PixelFormat() != lx24RGB) {
        if (!LXConvertTo(bmp, conv, lx24RGB, bmp.DefaultDitherMethod())) { pr.Fail("cannot convert the image to RGB"); return false; }
        src = &conv;
      }
      if (total <= 8) {
        if (!LXReducePalette(*src, total == 4 ? 16 : 256, nullptr, red)) { pr.Fail("cannot build a palette"); return false; }
        if (total == 4)
          for (size_t i = 0; i < red.palette.size(); ++i) {
            hd[16 + i * 3] = red.palette[i].r; hd[16 + i * 3 + 1] = red.palette[i].g; hd[16 + i * 3 + 2] = red.palette[i].b;
          }
      }
    }
    std::vector<uint8_t> out(hd, hd + 128);
    std::vector<uint8_t> line((size_t)bpl * planes);
    for (int y = 0; y < h; ++y) {
      std::fill(line.begin(), line.end(), 0);
      auto* r = static_cast<const uint8_t*>(src->GetScanline(y));
      if (total == 1) {
        std::memcpy(line.data(), r, (size_t)(w + 7) / 8);
        // Clears the unused bits after the last pixel: for w = 10, byte 1 is masked with 0xC0.
        if (w & 7) line[(size_t)w / 8] &= uint8_t(0xFF << (8 - (w & 7)));
      } else if (total == 24) {
        for (int x = 0; x < w; ++x) { line[x] = r[x * 3 + 2]; line[bpl + x] = r[x * 3 + 1]; line[2 * bpl + x] = r[x * 3]; }
      } else {
        // For 16 colours bit p of an index goes to plane p, so index 5 sets a bit in planes 0 and
        // 2. The line must have been zeroed first, since bits are only OR-ed in.
        const uint8_t* ix = red.index.data() + (size_t)y * w;
        if (total == 8) std::memcpy(line.data(), ix, (size_t)w);
        else
          for (int x = 0; x < w; ++x)
            for (int p = 0; p < 4; ++p)
              if ((ix[x] >> p) & 1) line[(size_t)p * bpl + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
      }
      for (int p = 0; p < planes; ++p) {
        const uint8_t* pl = line.data() + (size_t)p * bpl;
        if (rle) rleLine(pl, (size_t)bpl, out);
        else out.insert(out.end(), pl, pl + bpl);
      }
      if (!pr.Report(100.0 * (y + 1) / h)) return false;
    }
    if (total == 8) {
      // The 256-colour table closes the file, and PCXReadImage looks for this 0x0C exactly 769
      // bytes before the end. Shorter palettes are padded with black to keep that distance.
      out.push_back(0x0C);
      for (int i = 0; i < 256; ++i) {
        TRGB c = i < (int)red.palette.size() ? red.palette[i] : TRGB{};
        out.push_back(c.r); out.push_back(c.g); out.push_back(c.b);
      }
    }
    if (!s.WriteAll(out.data(), (int64_t)out.size())) { pr.Fail("cannot write the PCX image"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory writing the PCX image", TLXResult::NoMemory);
    return false;
  }
}
