/*
 * Decodes one PCX image from a stream into a bitmap. PCXReadImage checks the 128-byte header,
 * fills the parameters and the palette, and stops there when only parameters are wanted. Otherwise
 * it loads the rest of the data, lets unpack expand it into one buffer of plane lines, and turns
 * each line into 1-bit, palette or 24-bit pixels. The size and layout checks come before the
 * buffers are allocated, because the later loops index by the header's values.
 */
#include "codecs/pcx/pcx.h"
#include "platform/byte_view.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Weighted brightness; the weights add up to 100, so white gives 25500 and black 0.
inline int lum(TRGB c) { return c.r * 21 + c.g * 71 + c.b * 8; }

// Expands RLE (or copies raw) data into a buffer of exactly `need` bytes; a run that passes
// the end of a line simply continues on the next, as the format allows. Missing data stay 0.
void unpack(const uint8_t* src, size_t n, bool rle, uint8_t* dst, size_t need) {
  if (!rle) {
    std::memcpy(dst, src, std::min(n, need));
    return;
  }
  size_t i = 0, o = 0;
  while (o < need && i < n) {
    uint8_t b = src[i++];
    // Both top bits set mark a run: 0xC5 followed by 0x07 writes five bytes of 7. Other bytes
    // stand for themselves.
    if ((b & 0xC0) == 0xC0) {
      size_t cnt = b & 0x3F;
      if (i >= n) break;
      uint8_t v = src[i++];
      cnt = std::min(cnt, need - o);
      std::memset(dst + o, v, cnt);
      o += cnt;
    } else {
      dst[o++] = b;
    }
  }
}

}  // namespace

// Reads the image that starts at the stream's current position and takes byteSize bytes; a
// negative or too large size means everything up to the end.
bool PCXReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, bool paramsOnly, TProgressRec& pr, int64_t byteSize) {
  try {
    int64_t start = s.Position();
    int64_t avail = s.Size() - start;
    if (byteSize < 0 || byteSize > avail) byteSize = avail;
    uint8_t h[128];
    if (byteSize < 128 || !s.ReadExact(h, 128)) { pr.Fail("the PCX header is cut short", TLXResult::Incomplete); return false; }
    const int bits = h[3], planes = h[65], bpl = LXLE16(h + 66);
    if (h[0] != 10 || h[2] > 1 || bits == 0 || bits > 8) { pr.Fail("not a PCX image"); return false; }
    // Packed pixels never straddle a byte: 1, 2, 4 or 8 bits only.
    if (8 % bits != 0) { pr.Fail("unsupported PCX layout: " + std::to_string(bits) + " bits per plane", TLXResult::Unsupported); return false; }
    const int x0 = LXLE16(h + 4), y0 = LXLE16(h + 6), x1 = LXLE16(h + 8), y1 = LXLE16(h + 10);
    if (x1 < x0 || y1 < y0) { pr.Fail("the PCX window is empty"); return false; }
    const int w = x1 - x0 + 1, ht = y1 - y0 + 1;
    if (planes < 1 || planes > 4) { pr.Fail("unsupported PCX layout: " + std::to_string(planes) + " planes", TLXResult::Unsupported); return false; }
    // A plane line must hold w pixels, or the loops below would read into the next line. Ten 1-bit
    // pixels need 2 bytes: with one byte 8 < 10 and the file is refused.
    if ((int64_t)bpl * 8 < (int64_t)w * bits) { pr.Fail("PCX bytes per line are too few for the width"); return false; }
    std::string why;
    if (!LXCheckImageSize(w, ht, &why)) { pr.Fail(why, LXImageSizeResult(w, ht)); return false; }
    // Palette layouts are one plane of up to 8 bits, or up to four 1-bit planes whose bits join
    // into an index. Two 8-bit planes fit neither case.
    const bool paletted = planes == 1 || (bits == 1 && planes <= 4);
    const bool rgb = bits == 8 && planes >= 3;
    if (!paletted && !rgb) {
      pr.Fail("unsupported PCX layout: " + std::to_string(planes) + " planes of " + std::to_string(bits) + " bits", TLXResult::Unsupported);
      return false;
    }
    const int dpx = LXLE16(h + 12), dpy = LXLE16(h + 14);
    params.ImageCount = 1;
    // Fields that repeat the image size or lie below 2 are not taken as a resolution; 300 stands
    // in.
    if (dpx == w || dpy == ht || dpx < 2 || dpy < 2) params.DpiX = params.DpiY = 300;
    else { params.DpiX = dpx; params.DpiY = dpy; }
    params.PCX_Version = h[1];
    params.PCX_Compression = h[2] ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
    params.Width = params.OriginalWidth = w;
    params.Height = params.OriginalHeight = ht;

    // Palette: 16 header entries for up to 4 bits, 256 trailing ones (after 0x0C) for 8 bits.
    TRGB pal[256]{};
    const int idxBits = paletted ? bits * planes : 8;
    for (int i = 0; i < 16; ++i) pal[i] = TRGB{h[16 + i * 3 + 2], h[16 + i * 3 + 1], h[16 + i * 3]};
    if (bits == 8 && planes == 1) {
      uint8_t tail[769];
      bool have = false;
      if (byteSize >= 128 + 769) {
        // The palette is located from the end, so byteSize must end exactly where this image does.
        // The position then returns to the pixel data.
        s.SetPosition(start + byteSize - 769);
        have = s.ReadExact(tail, 769) && tail[0] == 0x0C;
      }
      if (have) for (int i = 0; i < 256; ++i) pal[i] = TRGB{tail[1 + i * 3 + 2], tail[1 + i * 3 + 1], tail[1 + i * 3]};
      else for (int i = 0; i < 256; ++i) pal[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};  // greyscale file
      s.SetPosition(start + 128);
    }
    // Two equal entries would give every pixel the same colour, so 1-bit images fall back to black
    // and white.
    if (idxBits == 1 && pal[0] == pal[1]) { pal[0] = TRGB{0, 0, 0}; pal[1] = TRGB{255, 255, 255}; }
    if (paletted) {
      params.BitsPerSample = idxBits;
      params.SamplesPerPixel = 1;
      params.ColorMap.assign(pal, pal + (1 << idxBits));
      params.ColorMapCount = 1 << idxBits;
    } else {
      params.BitsPerSample = 8;
      params.SamplesPerPixel = planes;
      params.ColorMap.clear();
      params.ColorMapCount = 0;
    }
    if (paramsOnly) return true;

    const size_t lineLen = (size_t)bpl * planes;
    const size_t need = lineLen * (size_t)ht;
    int64_t dataLen = byteSize - 128;
    if (dataLen <= 0) { pr.Fail("the PCX image has no data"); return false; }
    // RLE never expands a byte into more than 63, raw data are stored as they are.
    if ((double)need > (double)dataLen * 64.0 + (double)lineLen) {
      pr.Fail("the PCX data are far too short for the image size", TLXResult::Incomplete);
      return false;
    }
    std::vector<uint8_t> src((size_t)dataLen);
    // For 8-bit palette images src also holds the trailing table; unpack fills its target before
    // reaching it when the pixel data are complete. A short read leaves zeros at the end of lines.
    int64_t got = s.Read(src.data(), dataLen);
    if (got <= 0) { pr.Fail("cannot read the PCX data"); return false; }
    std::vector<uint8_t> lines(need, 0);
    unpack(src.data(), (size_t)got, h[2] == 1, lines.data(), need);

    // A two-colour palette of black and white (either way round) stays one bit.
    const bool bw = idxBits == 1 && ((pal[0] == TRGB{0, 0, 0} && pal[1] == TRGB{255, 255, 255}) ||
                                     (pal[1] == TRGB{0, 0, 0} && pal[0] == TRGB{255, 255, 255}));
    // A set bit in lx1g is the light colour, so the bits are flipped when entry 0 is the lighter
    // one.
    const bool invert = bw && lum(pal[0]) > lum(pal[1]);
    TLXPixelFormat pf = bw ? lx1g : (paletted && params.NativePixelFormat) ? lx8p : lx24RGB;
    if (!bmp.Allocate(w, ht, pf)) { pr.Fail("cannot allocate the PCX image", TLXResult::NoMemory); return false; }
    bmp.RemoveAlphaChannel();
    if (pf == lx8p) {
      for (int i = 0; i < 256; ++i) bmp.SetPalette(i, pal[i]);
      bmp.SetPaletteUsed(1 << idxBits);
    }
    TLXBitmap* alpha = rgb && planes == 4 ? bmp.AlphaChannel() : nullptr;
    std::vector<uint8_t> idx((size_t)w);
    for (int y = 0; y < ht; ++y) {
      const uint8_t* L = lines.data() + (size_t)y * lineLen;
      auto* d = static_cast<uint8_t*>(bmp.GetScanline(y));
      if (pf == lx1g) {
        size_t n = (size_t)(w + 7) / 8;
        for (size_t i = 0; i < n; ++i) d[i] = invert ? uint8_t(~L[i]) : L[i];
      } else if (rgb) {
        for (int x = 0; x < w; ++x) { d[x * 3 + 2] = L[x]; d[x * 3 + 1] = L[bpl + x]; d[x * 3] = L[2 * bpl + x]; }
        if (alpha) std::memcpy(alpha->GetScanline(y), L + 3 * bpl, (size_t)w);
      } else {
        if (planes == 1) {
          for (int x = 0; x < w; ++x) {
            int bitpos = x * bits;
            // The leftmost pixel sits in the high bits: with 2 bits and x = 5, bitpos is 10, so
            // byte 1 is shifted right by 4 and masked with 3.
            idx[x] = uint8_t((L[bitpos >> 3] >> (8 - bits - (bitpos & 7))) & ((1 << bits) - 1));
          }
        } else {
          for (int x = 0; x < w; ++x) {
            int v = 0;
            // Plane p supplies bit p of the index. For x = 9 the bit is in byte 1 of each plane,
            // shifted right by 6.
            for (int p = 0; p < planes; ++p) v |= ((L[(size_t)p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
            idx[x] = uint8_t(v);
          }
        }
        if (pf == lx8p) std::memcpy(d, idx.data(), (size_t)w);
        else for (int x = 0; x < w; ++x) { const TRGB& c = pal[idx[x]]; d[x * 3] = c.b; d[x * 3 + 1] = c.g; d[x * 3 + 2] = c.r; }
      }
      if (!pr.Report(100.0 * (y + 1) / ht)) return false;
    }
    if (alpha) {
      alpha->SyncFull();
      if (alpha->Full()) bmp.RemoveAlphaChannel();
    }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the PCX image", TLXResult::NoMemory);
    return false;
  }
}
