#pragma once
// Row-level helpers shared by the bitmap's sources (bits, pixel copies, alpha blending).
#include "model/lxdefs.h"
#include <cstdint>
#include <cstring>
#include <string>

// Bytes holding `width` pixels of `bits` bits (no padding).
inline int64_t LXPackedRowBytesOf(int64_t width, int bits) { return (width * bits + 7) / 8; }

// Sets (white) or clears `count` 1-bit pixels from column x, most significant bit first.
inline void LXSetBitRun(uint8_t* row, int64_t x, int64_t count, bool white) {
  while (count > 0 && (x & 7)) {
    if (white) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    ++x;
    --count;
  }
  if (count >= 8) {
    std::memset(row + (x >> 3), white ? 0xFF : 0, (size_t)(count >> 3));
    x += count & ~int64_t(7);
    count &= 7;
  }
  while (count-- > 0) {
    if (white) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    ++x;
  }
}

// Copies the first `width` pixels of a row; for formats below 8 bits the bits past
// `width` in the last destination byte are cleared, so padding never carries old data.
inline void LXCopyPixels(uint8_t* dst, const uint8_t* src, int64_t width, int bits) {
  const int64_t n = LXPackedRowBytesOf(width, bits);
  if (n <= 0) return;
  std::memcpy(dst, src, (size_t)n);
  const int tail = int((width * bits) & 7);
  if (tail) dst[n - 1] &= uint8_t(0xFF << (8 - tail));
}

// Copies `width` 1-bit pixels from column sx of src to column dx of dst.
inline void LXCopyBits(uint8_t* dst, int64_t dx, const uint8_t* src, int64_t sx, int64_t width) {
  if ((sx & 7) == 0 && (dx & 7) == 0) {
    std::memcpy(dst + (dx >> 3), src + (sx >> 3), (size_t)(width >> 3));
    sx += width & ~int64_t(7);
    dx += width & ~int64_t(7);
    width &= 7;
  }
  for (int64_t i = 0; i < width; ++i, ++sx, ++dx) {
    bool on = src[sx >> 3] & (0x80 >> (sx & 7));
    if (on) dst[dx >> 3] |= uint8_t(0x80 >> (dx & 7));
    else dst[dx >> 3] &= uint8_t(~(0x80 >> (dx & 7)));
  }
}

// c over bg with alpha a (0..255), rounded: a = 255 gives c exactly, a = 0 gives bg.
inline uint8_t LXBlendOver(int c, int bg, int a) {
  int t = (c - bg) * a;
  return uint8_t(bg + (t >= 0 ? (t + 127) / 255 : -((-t + 127) / 255)));
}

// Raises the misuse error for formats a toolkit raster (lxTBitmap) cannot hold.
inline void LXCheckExternalFormat(TLXPixelFormat pf) {
  const char* name = nullptr;
  switch (pf) {
    case lx32f: name = "lx32f"; break;
    case lxCMYK: name = "lxCMYK"; break;
    case lx48RGB: name = "lxRGB48"; break;
    case lxCIELab: name = "lxCIELab"; break;
    default: return;
  }
  throw ELXException(std::string(name) + " pixel format not allowed when LXBitmap.Location=lxTBitmap");
}
