// TLXMask, TLXWorkBitmap and TLXDibbitmap.
#include "model/dibbitmap.h"
#include "model/mask.h"
#include "model/workbitmap.h"
#include "platform/memory.h"
#include <gtest/gtest.h>

// Checks three pixel stores through their public calls: a mask of 1 or 8 bits, a typed work bitmap
// and a 24-bit or 1-bit DIB. Each test allocates, writes a few pixels and reads them back through
// another route, such as row pointers, a depth change or a copy into TLXBitmap. Rows are stored
// bottom-up, so the last scanline is expected at the start of the pixel block.
TEST(Mask, PixelsRectangleAndFull) {
  TLXMask m;
  ASSERT_TRUE(m.AllocateBits(33, 4, 1));
  EXPECT_EQ(m.RowLen(), 8);
  EXPECT_TRUE(m.IsEmpty());
  m.SetPixel(32, 3, 1);
  m.SetPixel(5, 1, 7);
  m.SetPixel(40, 1, 1);  // outside: ignored
  EXPECT_NE(m.GetPixel(32, 3), 0);
  EXPECT_EQ(m.GetPixel(31, 3), 0);
  EXPECT_EQ(m.GetPixel(-1, 0), 0);
  EXPECT_EQ(m.X1(), 5);
  EXPECT_EQ(m.Y1(), 1);
  EXPECT_EQ(m.X2(), 32);
  EXPECT_EQ(m.Y2(), 3);
  EXPECT_EQ(m.GetScanline(3), m.Bits());  // bottom-up rows
  m.Fill(1);
  EXPECT_TRUE(m.Full());
  m.SetPixel(0, 0, 0);
  EXPECT_FALSE(m.Full());
  m.Empty();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetPixel(32, 3), 0);
}

TEST(Mask, DepthConversionAndResize) {
  TLXMask m(5, 3, 8, 0);
  m.SetPixel(1, 1, 30);
  m.SetPixel(4, 2, 255);
  // Going to 1 bit keeps whether a pixel is set, not its level: the 30 at (1, 1) returns as 255 at
  // 8 bits.
  m.SetBitsPerPixel(1);
  EXPECT_EQ(m.BitsPerPixel(), 1);
  EXPECT_NE(m.GetPixel(1, 1), 0);
  EXPECT_EQ(m.GetPixel(0, 0), 0);
  m.SetBitsPerPixel(8);
  EXPECT_EQ(m.GetPixel(1, 1), 255);
  EXPECT_EQ(m.GetPixel(2, 2), 0);
  m.SetBitsPerPixel(4);  // not a mask depth: nothing
  EXPECT_EQ(m.BitsPerPixel(), 8);
  m.Resize(3, 5);
  EXPECT_EQ(m.Width(), 3);
  EXPECT_EQ(m.GetPixel(1, 1), 255);
  EXPECT_EQ(m.GetPixel(2, 4), 0);
  TLXMask full(4, 4, 8, 255);
  EXPECT_TRUE(full.Full());
  // Full at 8 bits needs 255 in each pixel; a nonzero 254 is not enough.
  full.SetPixel(1, 1, 254);
  EXPECT_FALSE(full.Full());
  // Pixels come on first access; one that cannot be had gives no rows rather than a crash.
  ASSERT_TRUE(m.AllocateBits(INT32_MAX, INT32_MAX, 8));
  EXPECT_EQ(m.GetScanline(0), nullptr);
  m.SetPixel(1, 1, 5);
  EXPECT_EQ(m.GetPixel(1, 1), 0);
}

TEST(WorkBitmap, BlockAndFragmentsWithTypedAccess) {
  TLXWorkBitmap w(10, 8, 24);
  EXPECT_EQ(w.FragmentsCount(), 0);
  *w.GetPRGB(7, 9) = TRGB{1, 2, 3};
  EXPECT_EQ(w.Scanline(7), w.Bits());  // bottom-up in one block
  uint8_t* before = w.Bits();
  w.AllocateBits(10, 8, 24);  // unchanged: kept
  EXPECT_EQ(w.Bits(), before);
  EXPECT_EQ(w.GetPRGB(7, 9)->g, 2);
  {
    // 4096 x 64 bytes is exactly the scope's limit, so the single block is refused and the rows go
    // into fragments.
    TLXAllocFailScope fail(4096 * 64);
    TLXWorkBitmap f(4096, 64, 8);
    EXPECT_EQ(f.FragmentsCount(), 4);
    *f.GetPByte(63, 4095) = 9;
    *f.GetPSingle(0, 1) = 1.5f;
    f.SetBit(10, 9, true);
    EXPECT_EQ(*f.GetPByte(63, 4095), 9);
    EXPECT_EQ(*f.GetPSingle(0, 1), 1.5f);
    // Row comes first, then column. Bit 9 lies in byte 1, counted from the high end: 0x80 >> 1 =
    // 0x40.
    EXPECT_EQ(*f.GetPByte(10, 1), 0x40);
    EXPECT_TRUE(f.GetBit(10, 9));
  }
  {
    TLXAllocFailScope fail(1);
    EXPECT_THROW(TLXWorkBitmap(100, 100, 8), std::bad_alloc);
  }
  EXPECT_THROW(TLXWorkBitmap(INT32_MAX, INT32_MAX, 64), std::length_error);
}

TEST(Dibbitmap, OneAndTwentyFourBitOnly) {
  TLXDibbitmap d;
  EXPECT_FALSE(d.Allocate(4, 4, lx8g));
  EXPECT_FALSE(d.AllocateBits(0, 4, 24));
  ASSERT_TRUE(d.Allocate(5, 3, lx24RGB));
  // 5 pixels take 15 bytes, padded to a multiple of 4.
  EXPECT_EQ(d.RowLen(), 16);
  EXPECT_EQ(d.GetScanline(2), d.Bits());
  // Pixels are stored blue, green, red, so byte 2 is red.
  static_cast<uint8_t*>(d.GetScanline(0))[2] = 200;
  TLXBitmap b;
  ASSERT_TRUE(d.CopyTo(b));
  EXPECT_EQ(b.GetPixels(0, 0).r, 200);
  TLXDibbitmap e;
  ASSERT_TRUE(e.CopyFrom(b));
  EXPECT_EQ(static_cast<uint8_t*>(e.GetScanline(0))[2], 200);
  ASSERT_TRUE(d.Allocate(9, 2, lx1g));
  EXPECT_EQ(d.PixelFormat(), lx1g);
  EXPECT_EQ(d.GetPaletteLen(), 2);
  EXPECT_EQ(d.GetPalette(1).r, 255);
}
