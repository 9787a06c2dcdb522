/*
 * Keeps a 1- or 24-bit raster in one owned block and exchanges its pixels with a TLXBitmap.
 * Allocation sets the size, bit count and row length together once the block is obtained, and the
 * copies depend on them. Callers number rows from the top; GetScanline alone turns that into the
 * bottom-up order in memory.
 */
#include "model/dibbitmap.h"
#include "platform/checked.h"
#include <algorithm>
#include <cstring>

void TLXDibbitmap::Free() {
  LXFreeBlock(fBlock);
  fBits = nullptr;
  fWidth = fHeight = fBitCount = 0;
  fRowLen = 0;
}

bool TLXDibbitmap::AllocateBits(int width, int height, int bitCount) {
  // The old raster goes first, so a failed call leaves this one empty, not unchanged.
  Free();
  if (width <= 0 || height <= 0 || (bitCount != 1 && bitCount != 24)) return false;
  const int64_t rowLen = LXRowBytes(width, bitCount, 32);
  // The row length must fit the 32-bit fRowLen; a longer one becomes -1 and fails below.
  const int64_t size = rowLen > 0 && rowLen <= UINT32_MAX ? LXImageBytes(rowLen, height) : -1;
  if (size <= 0) return false;
  fBlock = LXAllocBlock((size_t)size);
  if (!fBlock) return false;
  fBits = static_cast<uint8_t*>(fBlock.ptr);
  fWidth = width;
  fHeight = height;
  fBitCount = bitCount;
  fRowLen = (uint32_t)rowLen;
  return true;
}

bool TLXDibbitmap::Allocate(int width, int height, TLXPixelFormat pf) {
  if (pf != lx1g && pf != lx24RGB) return false;
  return AllocateBits(width, height, pf == lx1g ? 1 : 24);
}

void* TLXDibbitmap::GetScanline(int row) {
  if (!fBits || row < 0 || row >= fHeight) return nullptr;
  // With a height of 3, row 0 starts at 2 × fRowLen and row 2 at 0.
  return fBits + (int64_t)(fHeight - 1 - row) * fRowLen;
}

TRGB TLXDibbitmap::GetPalette(int index) const {
  return fBitCount == 1 && index >= 0 && index < 2 ? fPalette[index] : TRGB{};
}

void TLXDibbitmap::SetPalette(int index, TRGB value) {
  if (fBitCount == 1 && index >= 0 && index < 2) fPalette[index] = value;
}

bool TLXDibbitmap::CopyFrom(TLXBitmap& src) {
  if (src.IsEmpty() || (src.PixelFormat() != lx1g && src.PixelFormat() != lx24RGB)) return false;
  if (!Allocate(src.Width(), src.Height(), src.PixelFormat())) return false;
  // The two sides may pad their rows differently, so only the shorter length is copied.
  const size_t n = (size_t)std::min<int64_t>(fRowLen, src.RowLen());
  for (int y = 0; y < fHeight; ++y)
    if (const void* s = src.GetScanline(y)) std::memcpy(GetScanline(y), s, n);
  return true;
}

bool TLXDibbitmap::CopyTo(TLXBitmap& dest) {
  if (!fBits) return false;
  if (!dest.Allocate(fWidth, fHeight, PixelFormat())) return false;
  const size_t n = (size_t)std::min<int64_t>(fRowLen, dest.RowLen());
  for (int y = 0; y < fHeight; ++y)
    if (void* d = dest.GetScanline(y)) std::memcpy(d, GetScanline(y), n);
  return true;
}
