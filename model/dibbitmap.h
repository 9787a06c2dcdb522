#pragma once
// TLXDibbitmap: a plain 1- or 24-bit raster in memory, rows bottom-up and 32-bit aligned,
// as the device-independent bitmaps that clipboard and printing code exchange.
#include "model/bitmap.h"

class TLXDibbitmap : public TLXBaseBitmap {
public:
  TLXDibbitmap() = default;
  ~TLXDibbitmap() override { Free(); }
  TLXDibbitmap(const TLXDibbitmap&) = delete;
  TLXDibbitmap& operator=(const TLXDibbitmap&) = delete;

  // False for a zero size, a bit count other than 1 or 24, or when memory cannot be had.
  bool AllocateBits(int width, int height, int bitCount);
  // Only lx1g and lx24RGB.
  bool Allocate(int width, int height, TLXPixelFormat pf);
  void Free();

  void* GetScanline(int row) override;
  int BitCount() const override { return fBitCount; }
  int Width() const override { return fWidth; }
  int Height() const override { return fHeight; }
  TLXPixelFormat PixelFormat() const override { return fBitCount == 1 ? lx1g : fBitCount == 24 ? lx24RGB : lxNull; }
  int64_t RowLen() const override { return fRowLen; }
  TRGB GetPalette(int index) const override;
  void SetPalette(int index, TRGB value) override;
  int GetPaletteLen() const override { return fBitCount == 1 ? 2 : 0; }
  uint8_t* Bits() const { return fBits; }

  // Copies a TLXBitmap of either format in, or this raster out into one.
  bool CopyFrom(TLXBitmap& src);
  bool CopyTo(TLXBitmap& dest);

private:
  int fWidth = 0, fHeight = 0, fBitCount = 0;
  uint32_t fRowLen = 0;
  uint8_t* fBits = nullptr;
  TLXBlock fBlock;
  TRGB fPalette[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
};
