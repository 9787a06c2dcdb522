#pragma once
// Checked size arithmetic. Every size, offset or count that comes from a caller or a file
// goes through these before memory is allocated or an offset is used.
#include <cstdint>
#include <limits>

// a × b into out; false on overflow or a negative operand.
inline bool LXCheckedMul(int64_t a, int64_t b, int64_t& out) {
  if (a < 0 || b < 0) return false;
  return !__builtin_mul_overflow(a, b, &out);
}
inline bool LXCheckedAdd(int64_t a, int64_t b, int64_t& out) {
  if (a < 0 || b < 0) return false;
  return !__builtin_add_overflow(a, b, &out);
}

// Bytes per row of `width` pixels of `bitsPerPixel` bits padded to `alignBits` (a multiple
// of 8; 0 means 8). -1 when the result would not fit in 64 bits or an input is negative.
inline int64_t LXRowBytes(int64_t width, int64_t bitsPerPixel, int64_t alignBits) {
  if (alignBits <= 0) alignBits = 8;
  int64_t bits, padded;
  if (!LXCheckedMul(width, bitsPerPixel, bits)) return -1;
  if (!LXCheckedAdd(bits, alignBits - 1, padded)) return -1;
  int64_t units = padded / alignBits, bytes;
  if (!LXCheckedMul(units, alignBits / 8 > 0 ? alignBits / 8 : 1, bytes)) return -1;
  return bytes;
}

// Bytes of the meaningful part of a row (no padding); -1 on overflow.
inline int64_t LXPackedRowBytes(int64_t width, int64_t bitsPerPixel) { return LXRowBytes(width, bitsPerPixel, 8); }

// rowBytes × height; -1 on overflow.
inline int64_t LXImageBytes(int64_t rowBytes, int64_t height) {
  int64_t s;
  return LXCheckedMul(rowBytes, height, s) ? s : -1;
}
