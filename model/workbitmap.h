#pragma once
// TLXWorkBitmap: a plain work buffer for processing code. Rows are bottom-up in one block,
// or top-down in fragments when one block cannot be had.
#include "model/bitmap_fragments.h"
#include "model/lxdefs.h"
#include <cstdint>

class TLXWorkBitmap {
public:
  TLXWorkBitmap() = default;
  TLXWorkBitmap(int width, int height, int bitCount) { AllocateBits(width, height, bitCount); }
  ~TLXWorkBitmap() { Free(); }
  TLXWorkBitmap(const TLXWorkBitmap&) = delete;
  TLXWorkBitmap& operator=(const TLXWorkBitmap&) = delete;

  // Does nothing when the three values are unchanged; the pixels are zero otherwise.
  // Throws std::bad_alloc when neither one block nor fragments can be had, and
  // std::length_error for an invalid or overflowing size.
  void AllocateBits(int width, int height, int bitCount);
  void Free();

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int BitCount() const { return fBitCount; }
  int64_t RowLen() const { return fRowLen; }
  int FragmentsCount() const { return fFragments.count; }
  uint8_t* Bits() const { return fBits; }

  uint8_t* Scanline(int row) const {
    if (row < 0 || row >= fHeight) return nullptr;
    return fBits ? fBits + (int64_t)(fHeight - 1 - row) * fRowLen : fFragments.Row(row, fRowLen);
  }
  // Address of pixel (row, col); unchecked fast paths.
  uint8_t* GetPByte(int row, int col) const { return Scanline(row) + col; }
  uint16_t* GetPWord(int row, int col) const { return reinterpret_cast<uint16_t*>(Scanline(row) + (int64_t)col * 2); }
  TRGB* GetPRGB(int row, int col) const { return reinterpret_cast<TRGB*>(Scanline(row) + (int64_t)col * 3); }
  double* GetPDouble(int row, int col) const { return reinterpret_cast<double*>(Scanline(row) + (int64_t)col * 8); }
  float* GetPSingle(int row, int col) const { return reinterpret_cast<float*>(Scanline(row) + (int64_t)col * 4); }
  int32_t* GetPInteger(int row, int col) const { return reinterpret_cast<int32_t*>(Scanline(row) + (int64_t)col * 4); }
  // Sets (true) or clears a 1-bit pixel, most significant bit first.
  void SetBit(int row, int col, bool value) const;
  bool GetBit(int row, int col) const { return Scanline(row)[col >> 3] & (0x80 >> (col & 7)); }

private:
  int fWidth = 0, fHeight = 0, fBitCount = 0;
  int64_t fRowLen = 0;
  uint8_t* fBits = nullptr;
  TLXBlock fBlock;
  TLXFragments fFragments;
};
