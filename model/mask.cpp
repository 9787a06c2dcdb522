/*
 * Implements a transparency and selection raster whose pixel block is allocated lazily. Geometry
 * is set first, and the first write or scanline request obtains the memory through ensureBits.
 * Alongside the pixels the mask keeps a bounding rectangle and a Full flag, which single-pixel
 * writes update cheaply and the Sync methods recompute by a full scan. Code that writes through a
 * raw scanline bypasses both and has to sync afterwards.
 */
#include "model/mask.h"
#include "model/bitmap_rows.h"
#include "platform/checked.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

bool TLXMask::AllocateBits(int width, int height, int bitsPerPixel, int fillValue, bool resetSelRect) {
  Free();
  if (bitsPerPixel != 1) bitsPerPixel = 8;
  const int64_t rowLen = LXRowBytes(width, bitsPerPixel, 32);
  if (width <= 0 || height <= 0 || rowLen <= 0 || LXImageBytes(rowLen, height) < 0) return false;
  fWidth = width;
  fHeight = height;
  fBitsperpixel = bitsPerPixel;
  fRowLen = rowLen;
  if (resetSelRect) {
    // The inverted rectangle lets widen work without a special case: min and max against INT_MAX
    // and 0 make the first pixel the whole rectangle.
    fX1 = fY1 = INT_MAX;
    fX2 = fY2 = 0;
    fFull = false;
  }
  if (fillValue >= 0) Fill(fillValue);
  return true;
}

void TLXMask::Free() {
  LXFreeBlock(fBits);
  fWidth = fHeight = 0;
  fRowLen = 0;
}

bool TLXMask::ensureBits() {
  if (fBits) return true;
  if (fWidth <= 0 || fHeight <= 0) return false;
  fBits = LXAllocBlock((size_t)(fRowLen * fHeight));
  return bool(fBits);
}

uint8_t* TLXMask::Bits() { return ensureBits() ? static_cast<uint8_t*>(fBits.ptr) : nullptr; }

uint8_t* TLXMask::GetScanline(int row) {
  if (row < 0 || row >= fHeight || !ensureBits()) return nullptr;
  // The last stored row is the top one: in a mask 10 rows high, row 0 starts at 9 * fRowLen.
  return static_cast<uint8_t*>(fBits.ptr) + (int64_t)(fHeight - 1 - row) * fRowLen;
}

int TLXMask::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight || !fBits) return 0;
  const uint8_t* row = static_cast<const uint8_t*>(fBits.ptr) + (int64_t)(fHeight - 1 - y) * fRowLen;
  if (fBitsperpixel == 8) return row[x];
  // A set bit returns its mask value, not 1: x = 10 tests 0x20 in byte 1 and gives 32. Callers
  // should compare with zero.
  return row[x >> 3] & (0x80 >> (x & 7));
}

void TLXMask::widen(int x, int y) {
  fX1 = std::min(fX1, x);
  fY1 = std::min(fY1, y);
  fX2 = std::max(fX2, x);
  fY2 = std::max(fY2, y);
}

// Clearing a pixel never shrinks the rectangle, and setting the last missing one does not raise
// Full; SyncRect and SyncFull do that.
void TLXMask::SetPixel(int x, int y, int alpha) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
  uint8_t* row = GetScanline(y);
  if (!row) return;
  if (alpha != 0) widen(x, y);
  if (fBitsperpixel == 8) {
    row[x] = (uint8_t)alpha;
    if (alpha != 255) fFull = false;
  } else {
    LXSetBitRun(row, x, 1, alpha != 0);
    if (alpha == 0) fFull = false;
  }
}

void TLXMask::Fill(int alpha) {
  if (!ensureBits()) return;
  std::memset(fBits.ptr, (uint8_t)alpha, fBits.size);
  if (fBitsperpixel == 8) fFull = (uint8_t)alpha == 255;
  else fFull = (uint8_t)alpha != 0;
  if ((uint8_t)alpha != 0) SetRect(0, 0, fWidth - 1, fHeight - 1);
  else SetRect(INT_MAX, INT_MAX, 0, 0);
}

void TLXMask::Empty() {
  if (fBits) std::memset(fBits.ptr, 0, fBits.size);
  SetRect(INT_MAX, INT_MAX, 0, 0);
  fFull = false;
}

void TLXMask::SyncFull() {
  bool full = fWidth > 0 && fHeight > 0 && fBits;
  for (int y = 0; y < fHeight && full; ++y)
    for (int x = 0; x < fWidth && full; ++x) full = fBitsperpixel == 8 ? GetPixel(x, y) == 255 : GetPixel(x, y) != 0;
  fFull = full;
}

void TLXMask::SyncRect() {
  SetRect(INT_MAX, INT_MAX, 0, 0);
  for (int y = 0; y < fHeight; ++y)
    for (int x = 0; x < fWidth; ++x)
      if (GetPixel(x, y)) widen(x, y);
}

void TLXMask::SetBitsPerPixel(int bits) {
  if ((bits != 1 && bits != 8) || bits == fBitsperpixel) return;
  // Without geometry there are no pixels to convert, so only the depth is recorded.
  if (fWidth <= 0 || fHeight <= 0) {
    fBitsperpixel = bits;
    fRowLen = LXRowBytes(fWidth, bits, 32);
    return;
  }
  TLXMask m;
  if (!m.AllocateBits(fWidth, fHeight, bits, 0, false)) return;
  for (int y = 0; y < fHeight; ++y)
    for (int x = 0; x < fWidth; ++x) {
      const int v = GetPixel(x, y);
      if (v) {
        uint8_t* row = m.GetScanline(y);
        if (bits == 1) LXSetBitRun(row, x, 1, true);
        else row[x] = 255;
      }
    }
  // The temporary takes the old block and frees it on return. The rectangle stays valid because
  // non-zero pixels remain non-zero in either direction.
  std::swap(fBits, m.fBits);
  fBitsperpixel = bits;
  fRowLen = m.fRowLen;
  if (bits == 8) SyncFull();
}

void TLXMask::Resize(int newWidth, int newHeight) {
  if (newWidth == fWidth && newHeight == fHeight) return;
  TLXMask m;
  if (!m.AllocateBits(newWidth, newHeight, fBitsperpixel, 0)) {
    Free();
    return;
  }
  const int rows = std::min(newHeight, fHeight), cols = std::min(newWidth, fWidth);
  // Copying by logical row keeps the image anchored at the top, although a new height moves each
  // row's place in the bottom-up block.
  if (fBits)
    for (int y = 0; y < rows; ++y) LXCopyPixels(m.GetScanline(y), GetScanline(y), cols, fBitsperpixel);
  std::swap(fBits, m.fBits);
  fWidth = newWidth;
  fHeight = newHeight;
  fRowLen = m.fRowLen;
  // The rectangle is clipped, not recomputed, so after a crop it may be larger than the remaining
  // pixels need.
  fX2 = std::min(fX2, newWidth - 1);
  fY2 = std::min(fY2, newHeight - 1);
  if (fX1 >= newWidth || fY1 >= newHeight) SetRect(INT_MAX, INT_MAX, 0, 0);
  SyncFull();
}
