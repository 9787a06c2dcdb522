// The display window: gray to colour, StretchValues, inverted windows, carried windows.
#include "model/bitmap.h"
#include "model/convert.h"
#include "test_images.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {
// Copies the two bytes instead of casting the pointer, which avoids any alignment or aliasing
// assumption about the scanline.
uint16_t px16(const TLXBitmap& b, int x) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(b.GetScanlineRO(0)) + 2 * x, 2);
  return v;
}
}  // namespace

TEST(DisplayWindow, FormulaAndEdges) {
  EXPECT_EQ(LXDisplayWindow(0, 0, 1000, 65535), 0);
  // The exact value is 32767.5, so this fixes the rounding: halves go up.
  EXPECT_EQ(LXDisplayWindow(500, 0, 1000, 65535), 32768);
  EXPECT_EQ(LXDisplayWindow(1000, 0, 1000, 65535), 65535);
  EXPECT_EQ(LXDisplayWindow(100, 100, 200, 255), 0);
  // Values past the white end stay at the maximum instead of running on.
  EXPECT_EQ(LXDisplayWindow(201, 100, 200, 255), 255);
  // An inverted window (white below black) is the inverted ramp, continuous at both ends.
  EXPECT_EQ(LXDisplayWindow(100, 200, 100, 255), 255);
  EXPECT_EQ(LXDisplayWindow(200, 200, 100, 255), 0);
  // At the midpoint the normal ramp rounds 127.5 up to 128, so the inverted one must give 127.
  // Calculating and rounding it separately could give 128 in both directions.
  EXPECT_EQ(LXDisplayWindow(150, 200, 100, 255), 255 - LXDisplayWindow(150, 100, 200, 255));
  EXPECT_EQ(LXDisplayWindow(50, 200, 100, 255), 255);
  EXPECT_EQ(LXDisplayWindow(250, 200, 100, 255), 0);
}

TEST(StretchValues, SixteenBitWindowZeroToThousand) {
  TLXBitmap b;
  LoadRow(b, lx16g, U16({0, 500, 1000, 2000, 65535}), 5);
  b.SetBlackValue(0);
  b.SetWhiteValue(1000);
  ASSERT_TRUE(LXStretchValues(b));
  EXPECT_EQ(px16(b, 0), 0);
  EXPECT_EQ(px16(b, 1), 32768);
  EXPECT_EQ(px16(b, 2), 65535);
  EXPECT_EQ(px16(b, 3), 65535);
  EXPECT_EQ(px16(b, 4), 65535);
  // The pixels now contain the stretched values, so the window is cleared to 0 and 0, which means
  // no window. Otherwise it would be applied a second time on display or conversion.
  EXPECT_EQ(b.BlackValue(), 0);
  EXPECT_EQ(b.WhiteValue(), 0);
}

TEST(StretchValues, EightBitColourAndFloat) {
  TLXBitmap g;
  LoadRow(g, lx8g, {10, 60, 110}, 3);
  g.SetBlackValue(10);
  g.SetWhiteValue(110);
  ASSERT_TRUE(LXStretchValues(g));
  // (60 - 10) / 100 × 255 is 127.5, rounded to 128.
  EXPECT_EQ(RowBytes(g), (std::vector<uint8_t>{0, 128, 255}));

  TLXBitmap c;
  LoadRow(c, lx24RGB, {10, 60, 110});
  // One window serves all three channels: each byte is stretched on its own, like a gray value.
  c.SetBlackValue(10);
  c.SetWhiteValue(110);
  ASSERT_TRUE(LXStretchValues(c));
  EXPECT_EQ(RowBytes(c), (std::vector<uint8_t>{0, 128, 255}));

  // lx32f keeps its nominal 0..1 range.
  TLXBitmap f;
  LoadRow(f, lx32f, F32({0.25f, 0.5f, 0.75f}), 3);
  f.SetBlackValue(0.25);
  f.SetWhiteValue(0.75);
  ASSERT_TRUE(LXStretchValues(f));
  float v[3];
  std::memcpy(v, f.GetScanlineRO(0), 12);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  // The middle is 128 / 255 and not 0.5, because the result is rounded to one of 255 steps before
  // it is scaled back to 0..1.
  EXPECT_FLOAT_EQ(v[1], 128 / 255.0f);
  EXPECT_FLOAT_EQ(v[2], 1.0f);

  TLXBitmap none;
  LoadRow(none, lx8g, {5});
  EXPECT_FALSE(LXStretchValues(none));  // no window
  TLXBitmap other;
  LoadRow(other, lx48RGB, U16({1, 2, 3}));
  other.SetWhiteValue(10);
  EXPECT_FALSE(LXStretchValues(other));
  // A refused stretch leaves the window in place.
  EXPECT_EQ(other.WhiteValue(), 10);
}

TEST(DisplayWindow, GrayToColourAppliesAndResetsIt) {
  TLXBitmap b;
  LoadRow(b, lx16g, U16({0, 500, 1000}), 3);
  b.SetWhiteValue(1000);
  b.SetPixelFormat(lx24RGB);
  // The 16-bit values pass through the window before they become 8-bit colour; without it, 1000
  // would end up nearly black, at 3.
  EXPECT_EQ(RowBytes(b), (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
  EXPECT_EQ(b.WhiteValue(), 0);

  TLXBitmap g;
  LoadRow(g, lx8g, {100, 150, 200}, 3);
  g.SetBlackValue(100);
  g.SetWhiteValue(200);
  TLXBitmap k;
  ASSERT_TRUE(LXConvertTo(g, k, lxCMYK, lxThreshold));  // through lx24RGB, window included
  // Bytes 3 and 11 are the K values of the first and last pixel. K is stored inverted, so 0 is
  // black and 255 is white.
  EXPECT_EQ(RowBytes(k)[3], 0);
  EXPECT_EQ(RowBytes(k)[11], 255);
}

TEST(DisplayWindow, IsRescaledBetweenGrayFormats) {
  TLXBitmap b;
  LoadRow(b, lx16g, U16({0}));
  b.SetBlackValue(256);
  b.SetWhiteValue(2560);
  b.SetPixelFormat(lx8g);
  EXPECT_DOUBLE_EQ(b.BlackValue(), 1);
  EXPECT_DOUBLE_EQ(b.WhiteValue(), 10);
  b.SetPixelFormat(lx16g);
  // Down is a division by 256 and up a multiplication by 257, so 2560 becomes 10 and returns as
  // 2570. The window follows the same steps as the pixels, whose 10 would also widen to 2570.
  EXPECT_DOUBLE_EQ(b.WhiteValue(), 2570);
}
