// A program linking only the model converts to lx8p through the built-in palette builder.
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/palette_builder.h"
#include "test_images.h"
#include <gtest/gtest.h>

TEST(PaletteFallback, BuiltinBuilderWithoutTheCodecs) {
  // Confirms which builder is active, as the rest of the test would otherwise measure a different
  // one.
  EXPECT_STREQ(LXPaletteBuilderName(), "builtin");
  TLXBitmap few(10, 10, lx24RGB), p;
  few.Fill(0x102030);
  // Changes the blue byte of one pixel, giving the image exactly two colours, few enough for an
  // exact palette.
  static_cast<uint8_t*>(few.GetScanline(3))[0] = 200;
  ASSERT_TRUE(LXConvertTo(few, p, lx8p, lxThreshold));
  EXPECT_EQ(PSNR(few, p), 99);  // exact palette

  TLXBitmap g;
  MakeGradient(g, 128, 96);
  ASSERT_TRUE(LXConvertTo(g, p, lx8p, lxThreshold));
  EXPECT_GT(PSNR(g, p), 24);  // uniform palette
  TRGB map[2];
  // Calls the builder directly with room for two colours, which the gradient exceeds.
  auto m = LXBuildPaletteBuiltin(g, 2, false, map);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ColorCount(), 2);
}

TEST(PaletteFallback, DitheredMappingKeepsTheMeanColour) {
  TLXBitmap flat(64, 64, lx24RGB), d;
  flat.Fill(0x808080);
  const TRGB bw[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  ASSERT_TRUE(LXMapToPalette(flat, d, bw, 2, nullptr, true));
  int white = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) white += static_cast<const uint8_t*>(d.GetScanlineRO(y))[x];
  // Index 1 is white, so the sum of the indexes is the number of white pixels.
  EXPECT_NEAR(white / 4096.0, 128 / 255.0, 0.02);
}
