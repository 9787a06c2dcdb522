// Resampling, canvas resizing, flips, quarter turns and crops of TLXBitmap.
#include "bitmap_test_util.h"
#include "model/convert.h"
#include <gtest/gtest.h>

namespace {

TEST(BitmapGeometry, ResampleSizeRules) {
  // The source is 400 x 200. A side of -1 follows from the other by the aspect ratio, 0 keeps the
  // present side, and other negative values count by their magnitude. With keepAR the sizes are a
  // box to fit into: 1000 x 100 gives 200 x 100. With shrinkOnly, one side that would grow stops
  // the whole change, so 500 x 100 leaves 400 x 200. The last case works out a height of 0.5,
  // which must still end as one pixel.
  struct Case { int w, h; bool keepAR, shrinkOnly; int wantW, wantH; } cases[] = {
      {-1, 100, false, false, 200, 100}, {100, -1, false, false, 100, 50}, {0, 50, false, false, 400, 50},
      {-300, -20, false, false, 300, 20}, {100, 100, true, false, 100, 50}, {1000, 100, true, false, 200, 100},
      {-1, 0, false, false, 400, 200}, {500, 100, false, true, 400, 200}, {100, 100, false, true, 100, 100},
      {1, -1, false, false, 1, 1},
  };
  for (const auto& c : cases) {
    TLXBitmap b;
    ASSERT_TRUE(b.Allocate(400, 200, lx8g, 7));
    ASSERT_TRUE(b.Resample(c.w, c.h, rfTriangle, c.keepAR, c.shrinkOnly));
    EXPECT_EQ(b.Width(), c.wantW) << c.w << "," << c.h;
    EXPECT_EQ(b.Height(), c.wantH) << c.w << "," << c.h;
    EXPECT_EQ(b.Pixels_lx8(b.Width() - 1, b.Height() - 1), 7);
  }
}

TEST(BitmapGeometry, ResampleScaleRoundsHalvesToEven) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(5, 3, lx24RGB));
  ASSERT_TRUE(b.Resample(0.5, rfLinear));  // 2.5 -> 2, 1.5 -> 2
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 2);
  // A scale of zero succeeds and leaves the size alone.
  ASSERT_TRUE(b.Resample(0.0, rfLinear));
  EXPECT_EQ(b.Width(), 2);
}

TEST(BitmapGeometry, ResampleEveryFormatAndStoreKeepsFlatColour) {
  // Needed because some rounds below keep their pixels in files. It is declared before the
  // bitmaps, so it is destroyed after them.
  TempFolderScope tmp;
  const TLXPixelFormat formats[] = {lx1g, lx8p, lx8g, lx16g, lx24RGB, lx32f, lxCMYK, lx48RGB, lxCIELab, lx32RGB};
  // The threshold of 2^40 bytes keeps these small bitmaps in memory, and 0 sends them to a file,
  // so both stores run through the same checks.
  for (int64_t minFile : {int64_t(1) << 40, int64_t(0)})
    for (TLXPixelFormat pf : formats) {
      TLXBitmap b;
      b.SetMinFileSize(minFile);
      ASSERT_TRUE(b.Allocate(30, 20, pf));
      if (pf == lx8p) b.SetPalette(0, TRGB{10, 20, 30});
      b.Fill(pf == lx1g ? 1.0 : pf == lx8g || pf == lx8p || pf == lx16g ? 0.0 : 0xFFFFFF);
      const TRGB before = b.GetPixels(3, 3);
      // One transparent pixel in a corner shows that the alpha channel is resampled too: the new
      // corner mixes it in and falls below 255, while the far corner stays opaque.
      b.SetAlpha(0, 0, 0);
      ASSERT_TRUE(b.Resample(11, 7, rfLanczos3));
      EXPECT_EQ(b.Width(), 11);
      // A palette image comes back as lx24RGB, since mixed colours need not exist in the palette
      // and mixing index numbers would give unrelated colours.
      EXPECT_EQ(b.PixelFormat(), pf == lx8p ? lx24RGB : pf) << LXPixelFormatName(pf);
      const TRGB after = b.GetPixels(10, 6);
      EXPECT_NEAR(after.r, before.r, 1) << LXPixelFormatName(pf);
      EXPECT_NEAR(after.g, before.g, 1) << LXPixelFormatName(pf);
      ASSERT_NE(b.AlphaChannelOpt(), nullptr);
      EXPECT_EQ(b.AlphaChannelOpt()->Width(), 11);
      EXPECT_LT(b.GetAlpha(0, 0), 255);
      EXPECT_EQ(b.GetAlpha(10, 6), 255);
    }
}

TEST(BitmapGeometry, ResampleReportsProgress) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(50, 50, lx24RGB));
  // Starts at a value that is no percentage, so the final 100 can only come from the callback.
  int last = -1;
  b.OnProgress = [&](void*, int per) { last = per; };
  ASSERT_TRUE(b.Resample(20, 20, rfBicubic));
  EXPECT_EQ(last, 100);
}

TEST(BitmapGeometry, ResizePlacesContentByAlignment) {
  // Placing 4 x 2 in 10 x 6 leaves 6 columns and 4 rows free. Centring puts half of them before
  // the content, giving (3, 2), and right with bottom puts all of them there, giving (6, 4).
  struct Case { TLXHAlign h; TLXVAlign v; int x, y; } cases[] = {
      {lxhLeft, lxvTop, 0, 0}, {lxhCenter, lxvCenter, 3, 2}, {lxhRight, lxvBottom, 6, 4},
  };
  for (const auto& c : cases) {
    TLXBitmap b;
    // A colour number holds red in its lowest byte, while TRGB lists blue, green, red. That is why
    // 0x0000FF is compared with {0, 0, 255}.
    ASSERT_TRUE(b.Allocate(4, 2, lx24RGB, 0x0000FF));
    b.Resize(10, 6, 0x00FF00, 100, c.h, c.v);
    EXPECT_EQ(b.Width(), 10);
    EXPECT_EQ(b.Height(), 6);
    EXPECT_EQ(b.GetPixels(c.x, c.y), (TRGB{0, 0, 255}));
    EXPECT_EQ(b.GetPixels(c.x + 3, c.y + 1), (TRGB{0, 0, 255}));
    EXPECT_EQ(b.GetAlpha(c.x, c.y), 255);
    // Picks a corner that the content does not reach: the far column or row when the content
    // starts at 0, otherwise the first.
    const int ox = c.x == 0 ? 9 : 0, oy = c.y == 0 ? 5 : 0;
    EXPECT_EQ(b.GetPixels(ox, oy), (TRGB{0, 255, 0}));
    EXPECT_EQ(b.GetAlpha(ox, oy), 100);
  }
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(4, 2, lx8g));
  EXPECT_THROW(b.Resize(-1, 10), ELXException);
  try {
    b.Resize(-1, 10);
  } catch (const ELXException& e) {
    EXPECT_STREQ(e.what(), "Invalid size");
  }
  // The bitmap is still 4 x 2 and usable after the two refused sizes.
  b.Resize(8, 2, LX_FILL_TRANSPARENT);
  EXPECT_EQ(b.GetAlpha(7, 0), 0);
  EXPECT_EQ(b.GetAlpha(0, 0), 255);
}

TEST(BitmapGeometry, ResizeBySidesCropsAndClears) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(10, 10, lx8g));
  b.SetPixels_lx8(5, 5, 200);
  // The amounts are for left, top, right and bottom. The width becomes 10 - 5 + 2 = 7 and the
  // height 10 - 5 = 5, the pixel at (5, 5) moves to (0, 0), and the added columns take the value
  // 9.
  b.ResizeBy(-5, -5, 2, 0, 9);
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.Pixels_lx8(0, 0), 200);
  EXPECT_EQ(b.Pixels_lx8(6, 0), 9);
  // The width is 7 by now, so the sum is 7 - 20 + 15 = 2.
  b.ResizeBy(-20, 0, 15, 0, 3);  // the whole image goes: a cleared image of the summed size
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Pixels_lx8(0, 0), 3);
}

TEST(BitmapGeometry, FlipAndRotateAllFormatsAndStores) {
  TempFolderScope tmp;
  for (int64_t minFile : {int64_t(1) << 40, int64_t(0)})
    for (TLXPixelFormat pf : {lx1g, lx8g, lx24RGB, lx48RGB, lx32RGB}) {
      TLXBitmap b;
      b.SetMinFileSize(minFile);
      // A width of 13 is no whole number of bytes in lx1g, so a flip that merely reversed bytes
      // would misplace the marked pixel.
      ASSERT_TRUE(b.Allocate(13, 5, pf));
      b.SetPixels(0, 0, TRGB{255, 255, 255});  // marks the top-left corner
      b.SetAlpha(0, 0, 9);
      TLXBitmap ref;
      ref.Assign(b);
      b.Flip(fdHorizontal);
      EXPECT_EQ(b.GetPixels(12, 0).g, 255);
      EXPECT_EQ(b.GetAlpha(12, 0), 9);
      b.Flip(fdHorizontal);
      b.Flip(fdVertical);
      EXPECT_EQ(b.GetPixels(0, 4).g, 255);
      b.Flip(fdVertical);
      EXPECT_TRUE(b.Equals(ref));
      ASSERT_TRUE(b.Rotate(90));  // counter-clockwise: top-left goes to bottom-left
      EXPECT_EQ(b.Width(), 5);
      EXPECT_EQ(b.Height(), 13);
      EXPECT_EQ(b.GetPixels(0, 12).g, 255) << LXPixelFormatName(pf);
      EXPECT_EQ(b.GetAlpha(0, 12), 9);
      ASSERT_TRUE(b.Rotate(-90));
      EXPECT_TRUE(b.Equals(ref));
      ASSERT_TRUE(b.Rotate(270));  // clockwise: top-left goes to top-right
      EXPECT_EQ(b.GetPixels(4, 0).g, 255);
      // 270 and 90 make a full turn, so the half turn that follows starts from the original and
      // takes the mark to (12, 4).
      ASSERT_TRUE(b.Rotate(90));
      ASSERT_TRUE(b.Rotate(180));
      EXPECT_EQ(b.GetPixels(12, 4).g, 255);
      // 540 degrees is one turn and a half, which undoes the half turn before it.
      ASSERT_TRUE(b.Rotate(540));
      EXPECT_TRUE(b.Equals(ref));
      // Only quarter turns are done; another angle returns false and leaves the image as it was.
      EXPECT_FALSE(b.Rotate(45));
      EXPECT_TRUE(b.Equals(ref));
    }
}

TEST(BitmapGeometry, CropAndAssignRect) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(10, 10, lx24RGB));
  WritePattern(b);
  TLXBitmap copy;
  copy.Assign(b);
  // Both corners belong to the crop: columns 2 to 5 make 4. Row 100 is clamped to 9, so rows 3 to
  // 9 make 7.
  copy.Crop(2, 3, 5, 100);
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_EQ(copy.Height(), 7);
  EXPECT_EQ(copy.GetPixels(0, 0), b.GetPixels(2, 3));
  TLXBitmap r;
  r.AssignRect(b, 8, 8, 9, 9);
  EXPECT_EQ(r.Width(), 2);
  EXPECT_EQ(r.GetPixels(1, 1), b.GetPixels(9, 9));
}

TEST(BitmapGeometry, CopyRectToClipsAndConverts) {
  TLXBitmap a, b, g;
  ASSERT_TRUE(a.Allocate(4, 4, lx24RGB, 0x0000FF));
  a.SetAlpha(0, 0, 50);
  ASSERT_TRUE(b.Allocate(4, 4, lx24RGB));
  // The 10 x 10 request is cut down to the 2 x 2 pixels that fit from (2, 2) onwards. The last
  // argument takes the alpha along, so the 50 from (0, 0) arrives at (2, 2).
  a.CopyRectTo(b, 0, 0, 2, 2, 10, 10, true);
  EXPECT_EQ(b.GetPixels(3, 3).r, 255);
  EXPECT_EQ(b.GetPixels(1, 1).r, 0);
  EXPECT_EQ(b.GetAlpha(2, 2), 50);
  ASSERT_TRUE(g.Allocate(4, 4, lx8g));
  a.CopyRectTo(g, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(g.Pixels_lx8(0, 0), LXRGBToGray(TRGB{0, 0, 255}));
}

TEST(BitmapGeometry, AssignToSizeRules) {
  TLXBitmap src;
  ASSERT_TRUE(src.Allocate(400, 200, lx24RGB));
  // Negative limits give the exact size whatever the aspect ratio. Positive ones are a box to fit
  // into: for 400 x 50 the height decides, which gives 100 x 50. A zero keeps the source size,
  // even with a limit on the other side.
  struct Case { int mw, mh; int w, h; } cases[] = {{-30, -40, 30, 40}, {0, 100, 400, 200}, {100, 100, 100, 50}, {400, 50, 100, 50}};
  for (const auto& c : cases) {
    TLXBitmap d;
    src.AssignTo(d, c.mw, c.mh, rfTriangle);
    EXPECT_EQ(d.Width(), c.w);
    EXPECT_EQ(d.Height(), c.h);
  }
  TLXBitmap d;
  src.AssignTo(d, 0.25, rfTriangle);
  EXPECT_EQ(d.Width(), 100);
  EXPECT_EQ(d.Height(), 50);
}

}  // namespace
