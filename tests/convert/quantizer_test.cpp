// TLXQuantizer: exact palettes, gray ramps, method choice, box splitting, lx8p sources.
#include "codecs/quantizer/quantizer.h"
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/convert_settings.h"
#include "model/palette_builder.h"
#include "test_images.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

// An lx24RGB image with exactly n distinct colours, first appearing in a known order.
void distinctColours(TLXBitmap& b, int n, int w = 64, int h = 64) {
  b.Allocate(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x, p += 3) {
      // Pixels are numbered row by row, so colour i first appears at pixel i. The image needs at
      // least n pixels for every colour to occur.
      int i = (y * w + x) % n;
      // Blue and green wrap around at 256, but red is 255 - i and differs for each i below 256.
      // That keeps the colours distinct up to n = 256.
      p[0] = uint8_t(i * 37); p[1] = uint8_t(i * 91 + 5); p[2] = uint8_t(255 - i);
    }
  }
}

// Builds 0xRRGGBB from bytes stored as blue, green, red, the same order LXRGBKey is compared with
// below.
uint32_t keyAt(const TLXBitmap& b, int x, int y) {
  auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y)) + 3 * x;
  return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

}  // namespace

TEST(Quantizer, InstalledAsThePaletteBuilderWhenTheCodecsAreLinked) {
  EXPECT_STREQ(LXPaletteBuilderName(), "TLXQuantizer");
}

TEST(Quantizer, ExactPaletteInOrderOfFirstAppearance) {
  for (int n : {1, 2, 16, 200, 256}) {
    SCOPED_TRACE(n);
    TLXBitmap b;
    distinctColours(b, n);
    TRGB map[256];
    TLXQuantizer q(b, false, 256, map);
    EXPECT_EQ(q.FoundColors(), n);
    // -1 means that no reduction method ran: the colours fitted and were taken over as they are.
    EXPECT_EQ(q.Method(), -1);
    for (int i = 0; i < n; ++i) {
      // With rows of 64 pixels, (i % 64, i / 64) is pixel i, the place where colour i is first
      // seen.
      EXPECT_EQ(LXRGBKey(map[i]), keyAt(b, i % 64, i / 64));
      EXPECT_EQ(q.GetRGBIndex(LXRGBKey(map[i])), i);
    }
    for (int i = n; i < 256; ++i) EXPECT_TRUE(map[i] == TRGB{}) << "unfilled entries are zero";
    // No pixel has this colour: red 0x12 belongs to i = 237, whose green is 0x44. An exact palette
    // reports an unknown colour as -1, whereas box splitting reports 0.
    EXPECT_EQ(q.GetRGBIndex(0x123456), -1);
    // Converting to lx8p maps every pixel back to its own colour.
    TLXBitmap p;
    ASSERT_TRUE(LXConvertTo(b, p, lx8p, lxThreshold));
    EXPECT_EQ(PSNR(b, p), 99);
  }
}

TEST(Quantizer, OneColourMoreSwitchesToTheAutomaticMethod) {
  TLXBitmap b;
  TRGB map[256];
  // Each image has one colour more than its palette can hold, which is the smallest excess that
  // forces a reduction.
  distinctColours(b, 17);
  TLXQuantizer q16(b, false, 16, map);
  EXPECT_EQ(q16.Method(), 1);  // box splitting below 128 colours
  distinctColours(b, 128);
  TLXQuantizer q127(b, false, 127, map);
  EXPECT_EQ(q127.Method(), 1);
  distinctColours(b, 129);
  TLXQuantizer q128(b, false, 128, map);
  EXPECT_EQ(q128.Method(), 0);  // the neural network from 128 colours
  auto& s = LXConvertSettings();
  s.ColorReductionAlgorithm = 1;
  TLXQuantizer forced(b, false, 128, map);
  // The quantizer chose its method while it was constructed, so the shared setting can go back to
  // automatic before the result is checked.
  s.ColorReductionAlgorithm = -1;
  EXPECT_EQ(forced.Method(), 1);
}

TEST(Quantizer, GrayImagesGetTheGrayRamp) {
  TLXBitmap b(64, 4, lx24RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) {
      // Gives 64 grays from 0 to 252, more than the 16 wanted, so an exact palette is not
      // possible.
      uint8_t v = uint8_t(x * 4);
      uint8_t* p = static_cast<uint8_t*>(b.GetScanline(y)) + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
  TRGB map[256];
  TLXQuantizer q(b, false, 16, map);
  EXPECT_TRUE(q.GrayScale());
  // 16 entries spread over 0..255 are 17 apart, so entry 12 is 204.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map[i].r, (int)std::trunc(i * 17 + 0.5));
  EXPECT_EQ(q.GetRGBIndex(0xC8C8C8), 12);  // red 200 -> 200 × 16 div 256
  // AlwaysSubSample never takes the ramp.
  TLXQuantizer sub(b, true, 16, map);
  EXPECT_FALSE(sub.GrayScale());
  // A single colour must not divide by zero: level 0.
  TRGB one[1];
  TLXQuantizer q1(b, false, 1, one);
  EXPECT_TRUE(one[0] == TRGB{});
  // With one entry, even white must land on index 0, the only valid index.
  EXPECT_EQ(q1.GetRGBIndex(0xFFFFFF), 0);
}

TEST(Quantizer, CMYKAndLabSourcesCountAsGray) {
  for (TLXPixelFormat pf : {lxCMYK, lxCIELab}) {
    TLXBitmap b;
    MakeGradient(b, 16, 16);
    b.SetPixelFormat(pf);
    TRGB map[4];
    TLXQuantizer q(b, false, 4, map);
    // The gradient is full of colour, so it is the pixel format and not the content that leads to
    // the gray ramp here.
    EXPECT_TRUE(q.GrayScale());
    // Four entries are 85 apart: 0, 85, 170 and 255.
    EXPECT_EQ(map[3].r, 255);
  }
}

TEST(Quantizer, BoxSplittingStopsWhenNoBoxCanBeCut) {
  // 300 colours, but all inside two histogram cells: at most two boxes.
  TLXBitmap b(30, 10, lx24RGB);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) {
      uint8_t* p = static_cast<uint8_t*>(b.GetScanline(y)) + 3 * x;
      int i = y * 30 + x;
      // Blue and green stay within 0..7. Red is 16..18 for the first 150 pixels and 202..204 for
      // the rest, so the colours form two tight groups far apart in red.
      p[0] = uint8_t(i % 8); p[1] = uint8_t((i / 8) % 8); p[2] = uint8_t(i < 150 ? 16 + (i / 64) % 8 : 200 + (i / 64) % 8);
    }
  // Makes sure that the colours do not fit into the palette; otherwise it would be exact and no
  // box would be cut.
  ASSERT_GT(CountColors(b), 64);
  TRGB map[64];
  TLXQuantizer q(b, false, 64, map);
  EXPECT_EQ(q.Method(), 1);
  // Only two of the 64 entries can be filled, and the loop below checks that the others stay zero.
  EXPECT_EQ(q.UsedColors(), 2);
  for (int i = 2; i < 64; ++i) EXPECT_TRUE(map[i] == TRGB{});
  // Both boxes are the mean colours of their pixels.
  int idxLow = q.GetRGBIndex(keyAt(b, 0, 0)), idxHigh = q.GetRGBIndex(keyAt(b, 29, 9));
  EXPECT_NE(idxLow, idxHigh);
  // The mean red of the lower group is about 16.7, that of the upper one about 203. The tolerance
  // of 2 covers both.
  EXPECT_NEAR(map[idxLow].r, 18, 2);
  EXPECT_NEAR(map[idxHigh].r, 203, 2);
  // A colour in no box maps to 0.
  EXPECT_EQ(q.GetRGBIndex(0x00FF00), 0);
}

TEST(Quantizer, BoxSplittingKeepsWhiteWhite) {
  // Dark colours below, a white band on top: the white box's colour is white itself.
  TLXBitmap b(128, 64, lx24RGB);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* p = static_cast<uint8_t*>(b.GetScanline(y)) + 3 * x;
      // Eight rows of 128 pixels, an eighth of the image, are pure white.
      if (y < 8) { p[0] = p[1] = p[2] = 255; continue; }
      // The other pixels stay at 127 or below in each channel, so no near-white colour shares a
      // box with the white band.
      p[0] = uint8_t(x); p[1] = uint8_t(y * 2); p[2] = uint8_t((x + y) & 127);
    }
  TLXBitmap d;
  ASSERT_GT(LXQuantize(b, d, 16), 0);
  // Demands exact white: a rounding loss in the average, such as 254, would already be visible as
  // a gray tint.
  EXPECT_TRUE(d.GetPixelRGB(0, 0) == (TRGB{255, 255, 255}));
}

TEST(Quantizer, PaletteSourcesKeepTheirPaletteOrAreReduced) {
  TLXBitmap p(8, 1, lx8p);
  for (int i = 0; i < 8; ++i) {
    p.SetPalette(i, TRGB{uint8_t(i * 30), uint8_t(10), uint8_t(200 - i)});
    static_cast<uint8_t*>(p.GetScanline(0))[i] = uint8_t(i);
  }
  TRGB map[16];
  // The eight indexes in use fit into 16 entries, so the palette is kept in its own order.
  TLXQuantizer keep(p, false, 16, map);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(map[i] == p.GetPalette(i));
    EXPECT_EQ(keep.GetRGBIndex(LXRGBKey(p.GetPalette(i))), i);
  }
  // Indexes beyond the wanted colours: the colours themselves are quantized, so no index is out of range.
  TRGB four[4];
  TLXQuantizer reduce(p, false, 4, four);
  for (int i = 0; i < 8; ++i) {
    int k = reduce.GetRGBIndex(LXRGBKey(p.GetPalette(i)));
    // Both bounds matter: -1 would mean that a source colour was not found, and 4 or more would
    // point past the end of the palette.
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 4);
  }
}

TEST(Quantizer, NeuQuantSamplingFactor) {
  // The first argument runs against the result: 100 gives 1, 50 gives 15 and 0 gives 30. With -1
  // the factor comes from the second argument instead, and the last three lines show it growing
  // from 1 to its limit of 30.
  EXPECT_EQ(LXNeuQuantSamplingFactor(100, 1000000), 1);
  EXPECT_EQ(LXNeuQuantSamplingFactor(0, 1000000), 30);
  EXPECT_EQ(LXNeuQuantSamplingFactor(50, 10), 15);
  EXPECT_EQ(LXNeuQuantSamplingFactor(-1, 1999), 1);
  EXPECT_EQ(LXNeuQuantSamplingFactor(-1, 20000), 4);   // Round(234000 / 148000 + 2)
  EXPECT_EQ(LXNeuQuantSamplingFactor(-1, 100000000), 30);
}

TEST(Quantizer, WriterApiMapsWithAndWithoutDither) {
  TLXBitmap g;
  MakeGradient(g, 160, 120);
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither);
    TLXBitmap d;
    TLXQuantizeOptions o;
    o.Dither = dither;
    int used = LXQuantize(g, d, 16, o);
    ASSERT_GT(used, 0);
    ASSERT_LE(used, 16);
    EXPECT_EQ(d.PixelFormat(), lx8p);
    // Entries past the number reported as used must be zero, so a writer can cut the palette at
    // that number.
    for (int i = used; i < 256; ++i) EXPECT_TRUE(d.GetPalette(i) == TRGB{});
    int maxIdx = 0;
    for (int y = 0; y < d.Height(); ++y)
      for (int x = 0; x < d.Width(); ++x) maxIdx = std::max<int>(maxIdx, static_cast<const uint8_t*>(d.GetScanlineRO(y))[x]);
    // No pixel may refer to an entry beyond the used ones; a writer that stores a shortened
    // palette depends on this.
    EXPECT_LT(maxIdx, used);
    EXPECT_GT(PSNR(g, d), 16);  // a gradient filling the colour cube, in 16 colours
  }
  TRGB map[8];
  // Starts as true, so the false expected below can only come from the call itself.
  bool gray = true;
  EXPECT_EQ(LXBuildQuantizedPalette(g, 8, map, &gray), 8);
  EXPECT_FALSE(gray);
  TLXBitmap empty, out;
  // An empty source reports 0 colours, the value that the other calls test against as failure.
  EXPECT_EQ(LXQuantize(empty, out, 16), 0);
}

TEST(Quantizer, DeterministicAcrossRuns) {
  TLXBitmap g, a, b;
  MakeGradient(g, 300, 200);
  // From 128 colours on, the automatic choice is the neural network, so this compares two separate
  // trainings. They match byte for byte only if neither random numbers nor state left by the first
  // run has any influence.
  ASSERT_GT(LXQuantize(g, a, 256), 0);
  ASSERT_GT(LXQuantize(g, b, 256), 0);
  EXPECT_TRUE(a.Equals(b));
}
