// Conversion to lx1g: each method keeps black and white, and reproduces mid levels.
#include "model/bitmap.h"
#include "model/convert.h"
#include "test_images.h"
#include <gtest/gtest.h>

namespace {

// A set bit counts as white. Pixels are packed from the high bit down: pixel 0 is bit 7 of byte 0,
// and pixel 10 is bit 5 of byte 1.
double whiteFraction(const TLXBitmap& b) {
  int64_t white = 0;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    for (int x = 0; x < b.Width(); ++x) white += (p[x >> 3] >> (7 - (x & 7))) & 1;
  }
  // Converting the width first makes the whole product floating point. An empty bitmap would
  // divide zero by zero, so callers pass filled ones.
  return double(white) / (double(b.Width()) * b.Height());
}

// Fills in lx24RGB first and converts afterwards, so each source format starts from the same gray;
// level 128 becomes the colour 0x808080. The result points to the caller's own bitmap and passes
// no ownership.
TLXBitmap* flat(TLXBitmap& b, TLXPixelFormat pf, int level) {
  b.Allocate(64, 64, lx24RGB);
  b.Fill(TColor(level | (level << 8) | (level << 16)));
  b.SetPixelFormat(pf);
  return &b;
}

const TLXDitherMethod kMethods[] = {lxOrdered, lxThreshold, lxDithering};
const TLXPixelFormat kSources[] = {lx8g, lx16g, lx24RGB, lx32f, lx48RGB, lx8p, lxCMYK, lx32RGB};

}  // namespace

TEST(Dither, BlackStaysBlackAndWhiteStaysWhite) {
  for (TLXDitherMethod m : kMethods)
    for (TLXPixelFormat pf : kSources) {
      SCOPED_TRACE(testing::Message() << "method " << m << " from " << LXPixelFormatName(pf));
      TLXBitmap b, d;
      ASSERT_TRUE(LXConvertTo(*flat(b, pf, 0), d, lx1g, m));
      // Exact comparison works here: 0 / 4096 and 4096 / 4096 have no rounding error.
      EXPECT_EQ(whiteFraction(d), 0.0);
      ASSERT_TRUE(LXConvertTo(*flat(b, pf, 255), d, lx1g, m));
      EXPECT_EQ(whiteFraction(d), 1.0);
    }
}

TEST(Dither, OrderedAndDiffusionReproduceTheMeanLevel) {
  // lxThreshold is left out because a flat image gives every pixel the same answer, all black or
  // all white.
  for (TLXDitherMethod m : {lxOrdered, lxDithering})
    for (int level : {32, 64, 128, 192, 230}) {
      SCOPED_TRACE(testing::Message() << "method " << m << " level " << level);
      TLXBitmap b, d;
      ASSERT_TRUE(LXConvertTo(*flat(b, lx8g, level), d, lx1g, m));
      // The 8 × 8 matrix can only produce steps of 1/64, about 0.016, so the tolerance has to be
      // wider than that.
      EXPECT_NEAR(whiteFraction(d), level / 255.0, 0.02);
    }
}

TEST(Dither, OrderedFollowsTheMatrix) {
  // Level 128 gives g = 32: a pixel is white where the matrix entry is below 32.
  TLXBitmap b, d;
  ASSERT_TRUE(LXConvertTo(*flat(b, lx8g, 128), d, lx1g, lxOrdered));
  auto bit = [&](int x, int y) { return (static_cast<const uint8_t*>(d.GetScanlineRO(y))[x >> 3] >> (7 - (x & 7))) & 1; };
  EXPECT_EQ(bit(0, 0), 1);  // M[0][0] = 0
  EXPECT_EQ(bit(0, 1), 0);  // M[0][1] = 32
  EXPECT_EQ(bit(1, 1), 1);  // M[1][1] = 16
  EXPECT_EQ(bit(7, 0), 0);  // M[7][0] = 63
  // The matrix repeats every 8 pixels, so (8, 8) uses the same entry as (0, 0).
  EXPECT_EQ(bit(8, 8), 1);
}

TEST(Dither, ThresholdIsTheGrayOfTheMeanColour) {
  // Left half 50, right half 150: the mean is 100, so the right half is white.
  TLXBitmap b(8, 2, lx8g), d;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) static_cast<uint8_t*>(b.GetScanline(y))[x] = x < 4 ? 50 : 150;
  ASSERT_TRUE(LXConvertTo(b, d, lx1g, lxThreshold));
  // 0x0F is 00001111: the four left pixels, 50, are black and the four right ones, 150, are white.
  EXPECT_EQ(RowBytes(d, 0), std::vector<uint8_t>{0x0F});
  EXPECT_EQ(RowBytes(d, 1), std::vector<uint8_t>{0x0F});
}

TEST(Dither, DefaultMethodOfTheBitmapIsUsedInPlace) {
  TLXBitmap b;
  flat(b, lx8g, 64);
  b.SetDefaultDitherMethod(lxDithering);
  // No method is passed here, so the bitmap's own default decides. A threshold would turn this
  // flat image into one solid value, far from 0.25.
  b.SetPixelFormat(lx1g);
  EXPECT_EQ(b.PixelFormat(), lx1g);
  EXPECT_NEAR(whiteFraction(b), 64 / 255.0, 0.02);
  EXPECT_EQ(b.DefaultDitherMethod(), lxDithering);
}

TEST(Dither, GradientKeepsItsMeanWithDiffusion) {
  TLXBitmap g, d;
  MakeGradient(g, 200, 120);
  TLXBitmap gray;
  ASSERT_TRUE(LXConvertTo(g, gray, lx8g, lxThreshold));
  double mean = 0;
  for (int y = 0; y < gray.Height(); ++y)
    for (int x = 0; x < gray.Width(); ++x) mean += static_cast<const uint8_t*>(gray.GetScanlineRO(y))[x];
  // Dividing by 255 as well as by the pixel count turns the mean into a fraction of full white,
  // comparable with whiteFraction.
  mean /= 255.0 * gray.Width() * gray.Height();
  // The source is the colour gradient, not the gray copy, so the reduction to gray inside the
  // conversion is tested too.
  ASSERT_TRUE(LXConvertTo(g, d, lx1g, lxDithering));
  EXPECT_NEAR(whiteFraction(d), mean, 0.01);
}
