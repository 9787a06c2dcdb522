#pragma once
// TLXMask: the 1- or 8-bit raster in which readers return transparency and selections live.
// Rows are stored bottom-up in one zero-filled block (allocated on first access); row 0 is
// the top for callers. 1-bit pixels are packed most significant bit first.
#include "platform/memory.h"
#include <climits>
#include <cstdint>
#include <utility>

class TLXMask {
public:
  TLXMask() = default;
  TLXMask(int width, int height, int bitsPerPixel, int fillValue = -1) { AllocateBits(width, height, bitsPerPixel, fillValue); }
  ~TLXMask() { LXFreeBlock(fBits); }
  TLXMask(const TLXMask&) = delete;
  TLXMask& operator=(const TLXMask&) = delete;

  // Frees the pixels and sets the geometry; resetSelRect empties the bounding rectangle and
  // clears Full; fillValue >= 0 fills. False for an invalid or too large size (then empty).
  bool AllocateBits(int width, int height, int bitsPerPixel, int fillValue = -1, bool resetSelRect = true);
  void Free();

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int BitsPerPixel() const { return fBitsperpixel; }
  // 1 <-> 8: 8 -> 1 sets the bit of every non-zero byte; 1 -> 8 gives 255 and 0.
  void SetBitsPerPixel(int bits);
  int64_t RowLen() const { return fRowLen; }

  uint8_t* GetScanline(int row);
  uint8_t* Bits();

  // 0 outside; the byte (8 bits) or non-zero for a set bit (1 bit).
  int GetPixel(int x, int y) const;
  // Ignored outside; non-zero values widen the bounding rectangle.
  void SetPixel(int x, int y, int alpha);
  void Fill(int alpha);
  void Empty();
  bool IsEmpty() const { return fX1 == INT_MAX; }
  void SyncFull();
  bool Full() const { return fFull; }
  void SetFull(bool f) { fFull = f; }
  // Keeps the overlapping rows and columns from the top-left; new pixels are 0.
  void Resize(int newWidth, int newHeight);

  // Bounding rectangle of the non-zero pixels (corners included); X1 = INT_MAX when empty.
  int X1() const { return fX1; }
  int Y1() const { return fY1; }
  int X2() const { return fX2; }
  int Y2() const { return fY2; }
  void SetRect(int x1, int y1, int x2, int y2) { fX1 = x1; fY1 = y1; fX2 = x2; fY2 = y2; }
  // Recomputes the rectangle from the pixels.
  void SyncRect();

private:
  bool ensureBits();
  void widen(int x, int y);

  int fWidth = 0, fHeight = 0, fBitsperpixel = 8;
  int64_t fRowLen = 0;
  TLXBlock fBits;  // zero-filled; large blocks fail as null rather than aborting
  int fX1 = INT_MAX, fY1 = INT_MAX, fX2 = 0, fY2 = 0;
  bool fFull = false;
};
