/*
 * Allocates and releases the work buffer, and writes its single bits. AllocateBits frees the old
 * pixels before trying one block and then, if the global setting allows, fragments. The dimensions
 * are stored last, so a throw leaves an empty buffer of size zero.
 */
#include "model/workbitmap.h"
#include "model/global_settings.h"
#include "platform/checked.h"
#include <new>
#include <stdexcept>

void TLXWorkBitmap::Free() {
  LXFreeBlock(fBlock);
  fBits = nullptr;
  fFragments.Free();
  fWidth = fHeight = fBitCount = 0;
  fRowLen = 0;
}

void TLXWorkBitmap::AllocateBits(int width, int height, int bitCount) {
  if (width == fWidth && height == fHeight && bitCount == fBitCount && (fBits || fFragments.count)) return;
  Free();
  const int64_t rowLen = LXRowBytes(width, bitCount, 32);
  const int64_t size = rowLen > 0 ? LXImageBytes(rowLen, height) : -1;
  if (width <= 0 || height <= 0 || bitCount <= 0 || size <= 0) throw std::length_error("Invalid work bitmap size");
  fBlock = LXAllocBlock((size_t)size, TLXAllocSource::Auto);
  fBits = static_cast<uint8_t*>(fBlock.ptr);
  if (!fBits && !(LXGlobalSettings().AutoFragmentBitmap && LXAllocateFragments(rowLen, height, fFragments)))
    throw std::bad_alloc();
  fWidth = width;
  fHeight = height;
  fBitCount = bitCount;
  fRowLen = rowLen;
}

void TLXWorkBitmap::SetBit(int row, int col, bool value) const {
  // Column 10 is in byte 1, under mask 0x80 >> 2 = 0x20. The row is not checked.
  uint8_t* p = Scanline(row) + (col >> 3);
  if (value) *p |= uint8_t(0x80 >> (col & 7));
  else *p &= uint8_t(~(0x80 >> (col & 7)));
}
