// The thumbnail fit and the resampler.
#include "mview/thumb_fit.h"
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

TEST(ThumbFit, Table) {
  struct Case { int64_t w, h, bw, bh; int clip; TLXFitResult want; };
  // The wanted values are the scaled size followed by the visible part. For 300 x 100 in a box of
  // 100, no clipping would give a width of 100 and full clipping 300. Clip 50 lies halfway at 200,
  // the height follows as 200 / 3, rounded to 67, and the visible width is cut to 100. An empty
  // source or box gives all zeros.
  const Case cases[] = {
      {200, 100, 100, 100, 0, {100, 50, 100, 50}},
      {100, 200, 100, 100, 0, {50, 100, 50, 100}},
      {50, 25, 100, 100, 0, {100, 50, 100, 50}},        // small images are enlarged by the fit
      {200, 100, 100, 100, 100, {200, 100, 100, 100}},  // full clipping fills the height, crops the sides
      {300, 100, 100, 100, 50, {200, 67, 100, 67}},
      {300, 100, 100, 100, 150, {300, 100, 100, 100}},  // above 100 counts as 100
      {4, 1, 2, 2, 0, {2, 0, 2, 0}},                    // half rounds to even (0.5 -> 0)
      {4, 3, 2, 2, 0, {2, 2, 2, 2}},                    // 1.5 -> 2
      {0, 10, 100, 100, 0, {0, 0, 0, 0}},
      {10, 10, 0, 100, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LXThumbnailFit(c.w, c.h, c.bw, c.bh, c.clip), c.want) << c.w << "x" << c.h << " clip " << c.clip;
  }
}

TEST(ThumbFit, HugeSourcesClampInsteadOfOverflowing) {
  // Filling the height scales by 100, so the width would be 2e11, far above INT_MAX. Only the
  // scaled size is clamped, and the visible part still equals the box.
  const TLXFitResult r = LXThumbnailFit(2000000000, 1, 100, 100, 100);
  EXPECT_EQ(r.SW, INT_MAX);
  EXPECT_EQ(r.VW, 100);
  EXPECT_EQ(r.VH, 100);
}

TEST(Resample, AveragesWhenShrinkingAndKeepsTheSource) {
  TLXBitmap src(4, 2, lx24RGB);
  for (int y = 0; y < 2; ++y) {
    auto* p = (uint8_t*)src.GetScanline(y);
    // Columns alternate between 100 and 200, so halving the width averages one of each to 150.
    for (int x = 0; x < 4; ++x) p[x * 3] = p[x * 3 + 1] = p[x * 3 + 2] = (x & 1) ? 200 : 100;
  }
  uint8_t out[2 * 4];
  // A single output row is requested, so the callback can return the same buffer regardless of the
  // row. It holds two pixels of 4 bytes, and alpha comes out as 255 because the source has none.
  ASSERT_TRUE(LXResampleToBGRA(src, 2, 1, true, [&](int) { return out; }));
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(out[x * 4], 150);
    EXPECT_EQ(out[x * 4 + 3], 255);
  }
  EXPECT_EQ(((uint8_t*)src.GetScanline(0))[0], 100);
}

TEST(Resample, ReducedCopyGivesTransparentPixelsGreyOnlyInTheCopy) {
  TLXBitmap src(8, 8, lx24RGB);
  for (int y = 0; y < 8; ++y) std::memset(src.GetScanline(y), 10, (size_t)src.RowLen());
  TLXBitmap* a = src.AlphaChannel();
  // Every pixel is transparent, so the copy has to turn from 10 to the neutral grey 128.
  for (int y = 0; y < 8; ++y) std::memset(a->GetScanline(y), 0, 8);
  TLXBitmap copy;
  ASSERT_TRUE(LXMakeReducedCopy(src, 4, 4, copy));
  EXPECT_EQ(copy.PixelFormat(), lx24RGB);
  EXPECT_EQ(((uint8_t*)copy.GetScanline(0))[0], 128);
  EXPECT_EQ(((uint8_t*)src.GetScanline(0))[0], 10);  // the source keeps its colours
}
