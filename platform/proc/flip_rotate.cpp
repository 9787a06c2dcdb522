/*
 * Mirrors a row in place and rotates an image by a quarter turn, for 1-bit or whole-byte pixels.
 * The rotation copies a band of source rows into a buffer, then visits every destination row, so
 * each source row is fetched once, in order, while destination rows are requested again for every
 * band.
 */
#include "platform/proc/flip_rotate.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The leftmost pixel is the top bit: x = 10 is mask 0x20 of byte 1.
inline bool getBit(const uint8_t* row, int64_t x) { return row[x >> 3] & (0x80 >> (x & 7)); }
inline void putBit(uint8_t* row, int64_t x, bool on) {
  if (on) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
  else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}
}  // namespace

void LXReverseRow(uint8_t* row, int width, int bitsPerPixel) {
  if (!row || width <= 1) return;
  if (bitsPerPixel == 1) {
    for (int a = 0, b = width - 1; a < b; ++a, --b) {
      bool x = getBit(row, a), y = getBit(row, b);
      putBit(row, a, y);
      putBit(row, b, x);
    }
    return;
  }
  const int bpp = bitsPerPixel / 8;
  // Room for one pixel, so bitsPerPixel must not exceed 128.
  uint8_t tmp[16];
  for (int a = 0, b = width - 1; a < b; ++a, --b) {
    std::memcpy(tmp, row + (size_t)a * bpp, bpp);
    std::memcpy(row + (size_t)a * bpp, row + (size_t)b * bpp, bpp);
    std::memcpy(row + (size_t)b * bpp, tmp, bpp);
  }
}

bool LXRotateQuarter(int srcWidth, int srcHeight, int bitsPerPixel, bool clockwise,
                     const std::function<const uint8_t*(int y)>& srcRow,
                     const std::function<uint8_t*(int y)>& dstRow, size_t bandBytes) {
  if (srcWidth <= 0 || srcHeight <= 0 || !srcRow || !dstRow || (bitsPerPixel != 1 && bitsPerPixel % 8) ||
      bitsPerPixel > 128)
    return false;
  const size_t rowBytes = ((size_t)srcWidth * bitsPerPixel + 7) / 8;
  // At least one row and at most the whole image: 4000-byte rows with bandBytes 1000000 give 250
  // rows.
  const int band = (int)std::clamp<size_t>(bandBytes / std::max<size_t>(rowBytes, 1), 1, (size_t)srcHeight);
  std::vector<uint8_t> buf((size_t)band * rowBytes);
  const int bpp = bitsPerPixel / 8;
  for (int y0 = 0; y0 < srcHeight; y0 += band) {
    const int n = std::min(band, srcHeight - y0);
    for (int j = 0; j < n; ++j) {
      const uint8_t* s = srcRow(y0 + j);
      if (s) std::memcpy(buf.data() + (size_t)j * rowBytes, s, rowBytes);
      else std::memset(buf.data() + (size_t)j * rowBytes, 0, rowBytes);
    }
    // Destination row d holds source column x; source row y lands in column srcHeight-1-y
    // (clockwise) or y (counter-clockwise), and column x is row x (clockwise) or srcWidth-1-x.
    for (int d = 0; d < srcWidth; ++d) {
      // A band fills just n pixels of the row, so dstRow must return storage that keeps what
      // earlier bands wrote.
      uint8_t* out = dstRow(d);
      if (!out) continue;
      const int x = clockwise ? d : srcWidth - 1 - d;
      for (int j = 0; j < n; ++j) {
        const int y = y0 + j;
        // In an image 3 wide and 2 high turned clockwise, source pixel (0,0) goes to row 0, column
        // 1, and (2,1) to row 2, column 0.
        const int dx = clockwise ? srcHeight - 1 - y : y;
        const uint8_t* s = buf.data() + (size_t)j * rowBytes;
        if (bitsPerPixel == 1) putBit(out, dx, getBit(s, x));
        else std::memcpy(out + (size_t)dx * bpp, s + (size_t)x * bpp, bpp);
      }
    }
  }
  return true;
}
