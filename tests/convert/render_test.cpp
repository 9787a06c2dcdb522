// Rendering onto 24- and 32-bit rasters: block copy, scaling, alpha, operations, adjustments.
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/render.h"
#include "test_images.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace {
TRGB at(TLXBitmap& b, int x, int y) { return b.GetPixelRGB(x, y); }
// Allocates anew each time, so a second call wipes whatever an earlier render left in the bitmap.
void fillRGB(TLXBitmap& b, int w, int h, TLXPixelFormat pf, TRGB c) {
  b.Allocate(w, h, pf);
  b.Fill(LXRGBToColor(c));
}
}  // namespace

TEST(Render, SameSizeNormalOpaqueCopiesByteForByte) {
  TLXBitmap src, dst(97, 31, lx24RGB);
  MakeGradient(src, 97, 31);
  ASSERT_TRUE(LXRenderToTLXBitmap(src, dst, TLXRenderOptions{}));
  EXPECT_TRUE(dst.Equals(src));
  // Onto 32-bit BGRA: the colours, and opaque alpha.
  std::vector<uint8_t> mem(97 * 31 * 4, 7);
  // The target describes the caller's memory by size, bytes per row and bytes per pixel, so the
  // vector has to outlive it. It was filled with 7 beforehand so that bytes never written would be
  // noticed, above all the alpha bytes.
  auto t = TLXRenderTarget::Memory(mem.data(), 97, 31, 97 * 4, 4);
  ASSERT_TRUE(LXRenderToTarget(src, t, TLXRenderOptions{}));
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 97; ++x) {
      const uint8_t* d = &mem[(y * 97 + x) * 4];
      TRGB s = at(src, x, y);
      ASSERT_EQ(d[0], s.b); ASSERT_EQ(d[1], s.g); ASSERT_EQ(d[2], s.r); ASSERT_EQ(d[3], 255);
    }
}

TEST(Render, EveryFormatRendersItsColours) {
  TLXBitmap base;
  MakeGradient(base, 40, 20);
  for (TLXPixelFormat pf : {lx1g, lx8p, lx8g, lx16g, lx32f, lxCMYK, lx48RGB, lxCIELab, lx32RGB}) {
    SCOPED_TRACE(LXPixelFormatName(pf));
    TLXBitmap s, d(40, 20, lx24RGB), ref;
    ASSERT_TRUE(LXConvertTo(base, s, pf, lxThreshold));
    // The reference comes from the reduced image s and not from base, so colours lost on the way
    // to lx1g or lx8p are missing on both sides. The render has to agree exactly with the
    // conversion.
    ASSERT_TRUE(LXConvertTo(s, ref, lx24RGB, lxThreshold));
    ASSERT_TRUE(LXRenderToTLXBitmap(s, d, TLXRenderOptions{}));
    EXPECT_TRUE(d.Equals(ref));
  }
}

TEST(Render, AlphaKeepsOpaqueColoursExact) {
  for (int a : {255, 128, 0}) {
    SCOPED_TRACE(a);
    // Source, alpha channel and backdrop are built anew for each value, so no earlier blend shows
    // through.
    TLXBitmap s, d;
    fillRGB(s, 4, 4, lx24RGB, TRGB{255, 255, 255});
    s.AlphaChannel()->Fill(a);
    s.AlphaChannel()->SetFull(false);
    fillRGB(d, 4, 4, lx24RGB, TRGB{0, 0, 0});
    ASSERT_TRUE(LXDrawToTLXBitmap(s, d, 0, 0));
    EXPECT_EQ(at(d, 2, 2).r, a);  // 255 over 0 at 255 gives 255, at 128 gives 128
  }
  // The blend is d + a(r - d)/255 rounded, both directions.
  for (int a = 0; a <= 255; ++a)
    for (int r : {0, 1, 100, 254, 255})
      for (int dd : {0, 3, 128, 255}) {
        // r - dd may be negative, so this also covers blending towards a darker colour.
        double exact = dd + a * (r - dd) / 255.0;
        // Half a level is the most that rounding to the nearest whole number can differ. The tiny
        // addition absorbs the error of the floating-point reference.
        ASSERT_LE(std::abs(LXAlphaBlend(dd, r, a) - exact), 0.5 + 1e-9) << a << " " << r << " " << dd;
      }
}

TEST(Render, TransparencyAndOpacityWithoutAlpha) {
  TLXBitmap s, d;
  fillRGB(s, 4, 4, lx24RGB, TRGB{200, 200, 200});
  fillRGB(d, 4, 4, lx24RGB, TRGB{0, 0, 0});
  TLXRenderOptions o;
  o.Opacity = 0.5;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  // 200 × 127 / 255 is 99.6, so the blend rounds to 100; truncating it would give 99.
  EXPECT_EQ(at(d, 0, 0).g, 100);  // a = Trunc(0.5 × 255) = 127: 200 × 127 / 255
  fillRGB(d, 4, 4, lx24RGB, TRGB{0, 0, 0});
  // Resets Opacity as well, so only Transparency affects the next render.
  o = TLXRenderOptions{};
  // Despite the name, 0 makes the source invisible: the backdrop stays black.
  o.Transparency = 0;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(at(d, 0, 0).g, 0);
}

TEST(Render, NearestScalingThroughLookupTables) {
  // A 2 × 2 checker scaled to 8 × 8 keeps 4 × 4 blocks.
  TLXBitmap s(2, 2, lx8g), d(8, 8, lx24RGB);
  // Only the diagonal is set to white here; the other two pixels count as black.
  static_cast<uint8_t*>(s.GetScanline(0))[0] = 255;
  static_cast<uint8_t*>(s.GetScanline(1))[1] = 255;
  TLXRenderOptions o;
  // The rectangle is left, top, width, height. Scaling follows from its size differing from that
  // of the source.
  o.Dst = TLXRenderRect{0, 0, 8, 8};
  std::vector<int> xl, yl;
  // The tables belong to the caller and are filled by the render: entry x holds the source column
  // for target column x. Columns 0 to 3 map to 0 and columns 4 to 7 map to 1.
  o.XLUT = &xl;
  o.YLUT = &yl;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(xl.size(), 8u);
  EXPECT_EQ(at(d, 3, 3).r, 255);
  EXPECT_EQ(at(d, 4, 3).r, 0);
  EXPECT_EQ(at(d, 7, 7).r, 255);
  // Tables that do not fit are rebuilt, never trusted.
  xl.assign(8, 1000);
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  // The value 1000 lies far outside the two-pixel source, so using the old table would read beyond
  // the row. The rebuilt table must end with column 1.
  EXPECT_EQ(xl[7], 1);
}

TEST(Render, FilteredShrinkAveragesAndKeepsFlatAreasFlat) {
  TLXBitmap s(64, 64, lx8g), d(8, 8, lx24RGB);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) static_cast<uint8_t*>(s.GetScanline(y))[x] = (x + y) & 1 ? 255 : 0;
  TLXRenderOptions o;
  o.Dst = TLXRenderRect{0, 0, 8, 8};
  o.Filter = rfFastLinear;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  // Nearest sampling at a step of 8 would meet the same square colour each time and give a solid
  // image. Only real averaging comes near 128.
  EXPECT_NEAR(at(d, 4, 4).g, 128, 3);  // a checkerboard averages to mid gray
  TLXBitmap flat, out(10, 10, lx24RGB);
  // 33 × 17 does not divide evenly into 10 × 10, so the filter weights differ from pixel to pixel.
  // They still have to add up to one, or the flat colour would drift.
  fillRGB(flat, 33, 17, lx24RGB, TRGB{10, 20, 30});
  o.Dst = TLXRenderRect{0, 0, 10, 10};
  ASSERT_TRUE(LXRenderToTLXBitmap(flat, out, o));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_TRUE(at(out, x, y) == (TRGB{10, 20, 30}));
}

TEST(Render, ClipsToTargetAndUpdateRect) {
  TLXBitmap s, d;
  fillRGB(s, 10, 10, lx24RGB, TRGB{255, 255, 255});
  fillRGB(d, 8, 8, lx24RGB, TRGB{0, 0, 0});
  TLXRenderOptions o;
  // Starts left of the target, so on the 8 × 8 bitmap it covers columns 0 to 4 and rows 4 to 7.
  o.Dst = TLXRenderRect{-5, 4, 10, 10};
  // Together with the destination this leaves columns 0 to 2 and rows 4 and 5. The pixel (2, 5)
  // checked below is the last corner of that area.
  o.Update = TLXRenderRect{0, 0, 3, 6};
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(at(d, 2, 5).r, 255);
  EXPECT_EQ(at(d, 3, 5).r, 0);  // outside the update rectangle
  EXPECT_EQ(at(d, 2, 3).r, 0);  // above the destination rectangle
  o.Dst = TLXRenderRect{100, 100, 10, 10};
  // Nothing of the destination lies on the target, which is reported as false.
  EXPECT_FALSE(LXRenderToTLXBitmap(s, d, o));
}

TEST(Render, OperationsOnChannels) {
  // Each row is source, destination, result. Subtraction is destination minus source, 200 - 50 =
  // 150, and division is destination by source, 200 / 3 = 66, with a zero source leaving the
  // destination as it is. Add stops at 255 and Subtractive at 0. Negation is 255 - |255 - 200 -
  // 100| = 210.
  struct { TLXRenderOperation op; int s, d, r; } cases[] = {
    {lxlAdd, 200, 100, 255}, {lxlSub, 50, 200, 150}, {lxlDiv, 0, 200, 200}, {lxlDiv, 3, 200, 66},
    {lxlMul, 128, 200, 100}, {lxlOR, 0x0F, 0xF0, 0xFF}, {lxlAND, 0x3C, 0x0F, 0x0C}, {lxlXOR, 0xFF, 0x0F, 0xF0},
    {lxlMAX, 3, 9, 9}, {lxlMIN, 3, 9, 3}, {lxlAverage, 3, 8, 5}, {lxlScreen, 128, 128, 191},
    {lxlSubtractive, 200, 100, 44}, {lxlSubtractive, 100, 100, 0}, {lxlNegation, 200, 100, 210},
    {lxlExclusion, 255, 100, 155}, {lxlColorEdge, 0, 77, 77}, {lxlColorBurn, 255, 77, 77},
  };
  for (auto c : cases) EXPECT_EQ(LXBlendChannel(c.op, c.s, c.d), c.r) << "operation " << c.op;
  // Red, Green and Blue take one channel of the source.
  TLXBitmap s, d;
  fillRGB(s, 2, 2, lx24RGB, TRGB{10, 20, 30});
  fillRGB(d, 2, 2, lx24RGB, TRGB{200, 200, 200});
  TLXRenderOptions o;
  o.Operation = lxlGreen;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  // TRGB lists blue, green, red: only the middle value comes from the source, while blue and red
  // keep the backdrop's 200.
  EXPECT_TRUE(at(d, 0, 0) == (TRGB{200, 20, 200}));
  // Every operation runs on every pixel without leaving the channel range.
  for (int op = 0; op < LX_RENDER_OPERATION_COUNT; ++op) {
    TLXBitmap g, out;
    MakeGradient(g, 16, 16);
    MakeGradient(out, 16, 16);
    o.Operation = (TLXRenderOperation)op;
    EXPECT_TRUE(LXRenderToTLXBitmap(g, out, o)) << op;
  }
}

TEST(Render, ContrastOffsetWindowAndColorMap) {
  TLXBitmap s, d(1, 1, lx24RGB);
  LoadRow(s, lx24RGB, {100, 128, 150});
  TLXRenderAdjustments adj;
  adj.Contrast = 10;  // w = 2: 128 + 2 (c - 128)
  TLXRenderOptions o;
  // The options hold only a pointer. Later changes to adj therefore take effect at the next render
  // without setting it again, and adj must live as long as the options are used.
  o.Adjustments = &adj;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  // 128 + 2 × (100 - 128) is 72 and 128 + 2 × (150 - 128) is 172, while 128 is the fixed point.
  EXPECT_EQ(RowBytes(d), (std::vector<uint8_t>{72, 128, 172}));
  adj.Contrast = -1000;  // clamped to -100: everything becomes 128
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(RowBytes(d), (std::vector<uint8_t>{128, 128, 128}));
  adj.Contrast = 0;
  adj.EnableChannelOffset = true;
  // The offsets count from red, but the pixel bytes start with blue, so the change from 150 to 160
  // appears in the last byte.
  adj.ChannelOffset[0] = 10;  // red
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(RowBytes(d), (std::vector<uint8_t>{100, 128, 160}));
  // Clears the offset from the step before, so that the colour map is tested alone.
  adj = TLXRenderAdjustments{};
  adj.ColorMap.assign(4, TRGB{1, 2, 3});
  adj.ColorMap[2] = TRGB{9, 9, 9};
  // The map is indexed by the gray of the pixel scaled to its length: 130 × 4 / 256 gives 2.
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));  // gray8 130 of 4 entries: index 2
  EXPECT_EQ(RowBytes(d), (std::vector<uint8_t>{9, 9, 9}));
  // A 16-bit gray image is windowed on its own values.
  TLXBitmap g;
  LoadRow(g, lx16g, U16({500}));
  g.SetWhiteValue(1000);
  // Removes the colour map, which would otherwise replace the windowed gray.
  o.Adjustments = nullptr;
  ASSERT_TRUE(LXRenderToTLXBitmap(g, d, o));
  // The window 0 to 1000 puts 500 at 127.5, rounded to 128. Taking the high byte first would leave
  // just 1.
  EXPECT_EQ(RowBytes(d), (std::vector<uint8_t>{128, 128, 128}));
}

TEST(Render, FilteredRenderingCarriesAlpha) {
  TLXBitmap s, d;
  fillRGB(s, 40, 40, lx24RGB, TRGB{255, 255, 255});
  // The colour stays white while the alpha is zero, so a filter path that ignored alpha would turn
  // the target white.
  s.AlphaChannel()->Fill(0);
  fillRGB(d, 10, 10, lx24RGB, TRGB{0, 0, 0});
  TLXRenderOptions o;
  o.Dst = TLXRenderRect{0, 0, 10, 10};
  o.Filter = rfBilinear;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(at(d, 5, 5).r, 0);  // fully transparent
  // The target is still black from the first render, so white can now only come from the source
  // drawn without its alpha.
  o.EnableAlpha = false;
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, o));
  EXPECT_EQ(at(d, 5, 5).r, 255);
}

TEST(Render, BitmapAdjustmentsAndRGBAAlpha) {
  TLXBitmap s, d(1, 1, lx24RGB);
  LoadRow(s, lx24RGB, {100, 128, 150});
  // The same contrast as in the adjustments test, but stored in the bitmap: it must apply without
  // any adjustments in the options and give the same bytes.
  s.SetContrast(10);
  ASSERT_TRUE(LXRenderToTLXBitmap(s, d, TLXRenderOptions{}));
  EXPECT_EQ(RowBytes(d), (std::vector<uint8_t>{72, 128, 172}));

  // Alpha in the fourth byte of lx32RGB pixels.
  TLXBitmap rgba;
  LoadRow(rgba, lx32RGB, {255, 255, 255, 128});
  rgba.SetAlphaLocation(iaRGBA);
  ASSERT_EQ(rgba.AlphaLocation(), iaRGBA);
  // Written after the location is set, so the value to be blended is certain to be 128 at that
  // moment. Over black, white then becomes 255 × 128 / 255 = 128.
  static_cast<uint8_t*>(rgba.GetScanline(0))[3] = 128;
  TLXBitmap black(1, 1, lx24RGB);
  ASSERT_TRUE(LXRenderToTLXBitmap(rgba, black, TLXRenderOptions{}));
  EXPECT_EQ(RowBytes(black), (std::vector<uint8_t>{128, 128, 128}));
}

TEST(Render, FileBackedSourceWithAlphaRendersLikeMemory) {
  TLXBitmap mem;
  MakeGradient(mem, 120, 80);
  // A partial alpha lets the backdrop show through, so a mistake in reading either the colours or
  // the alpha from the file changes the result.
  mem.AlphaChannel()->Fill(100);
  mem.AlphaChannel()->SetFull(false);
  TLXBitmap file;
  // Must come before Assign, since it decides where the copy is stored. The assertion below
  // confirms that the copy really is in a file.
  file.SetMinFileSize(0);
  file.Assign(mem);
  ASSERT_EQ(file.Location(), lxFile);
  // Covers both ways of reading the source: single pixels picked by position, and neighbouring
  // rows combined by a filter.
  for (TResampleFilter f : {rfNone, rfFastLinear}) {
    TLXBitmap a, b;
    // Both targets start with the same backdrop, as it is part of every blended pixel and a
    // difference there would spoil the comparison.
    fillRGB(a, 50, 40, lx24RGB, TRGB{9, 9, 9});
    fillRGB(b, 50, 40, lx24RGB, TRGB{9, 9, 9});
    TLXRenderOptions o;
    o.Dst = TLXRenderRect{0, 0, 50, 40};
    o.Filter = f;
    ASSERT_TRUE(LXRenderToTLXBitmap(mem, a, o));
    ASSERT_TRUE(LXRenderToTLXBitmap(file, b, o));
    EXPECT_TRUE(a.Equals(b)) << f;
  }
}
