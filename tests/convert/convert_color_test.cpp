// CMYK and CIE L*a*b*: the formulas, round trips, and the colour-managed path.
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/convert_cms.h"
#include "model/convert_settings.h"
#include "test_images.h"
#include <gtest/gtest.h>
#include <cmath>
#include <lcms2.h>

TEST(CMYK, FormulaValuesAndRoundTrip) {
  TCMYK k = LXColorToCMYK(TRGB{0, 0, 0});
  EXPECT_EQ(k.c, 255); EXPECT_EQ(k.m, 255); EXPECT_EQ(k.y, 255); EXPECT_EQ(k.k, 0);
  EXPECT_TRUE(LXCMYKToColor(k) == (TRGB{0, 0, 0}));
  k = LXColorToCMYK(TRGB{0, 128, 255});  // (R, G, B) = (255, 128, 0)
  EXPECT_EQ(k.c, 255); EXPECT_EQ(k.m, 128); EXPECT_EQ(k.y, 0); EXPECT_EQ(k.k, 255);
  EXPECT_TRUE(LXCMYKToColor(k) == (TRGB{0, 128, 255}));
  // Over a grid of colours the formula round trip is off by at most one level per channel.
  int worst = 0;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 11) {
        TRGB c{uint8_t(b), uint8_t(g), uint8_t(r)}, back = LXCMYKToColor(LXColorToCMYK(c));
        worst = std::max({worst, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
      }
  EXPECT_LE(worst, 1);
}

TEST(Lab, RoundTripStaysClose) {
  // Stored L has 256 steps over 0..100 and a, b whole units, all truncated: near the
  // gamut edge a unit of a or b moves a dark channel far, so the bound is statistical.
  int64_t sum = 0, n = 0, within6 = 0;
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 7) {
        TRGB c{uint8_t(b), uint8_t(g), uint8_t(r)}, back = LXLabToColor(LXColorToLab(c));
        int e = std::max({std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
        sum += std::abs(back.r - r) + std::abs(back.g - g) + std::abs(back.b - b);
        n += 3;
        within6 += e <= 6;
      }
  EXPECT_LT(double(sum) / n, 1.5);
  EXPECT_GT(double(within6) / (n / 3), 0.94);
  EXPECT_TRUE(LXLabToColor(LXColorToLab(TRGB{255, 255, 255})) == (TRGB{255, 255, 255}));
  EXPECT_TRUE(LXLabToColor(LXColorToLab(TRGB{0, 0, 0})) == (TRGB{0, 0, 0}));
  for (int v = 0; v < 256; ++v) {  // grays come back within a level
    TRGB back = LXLabToColor(LXColorToLab(TRGB{uint8_t(v), uint8_t(v), uint8_t(v)}));
    ASSERT_LE(std::abs(back.g - v), 1) << v;
  }
}

TEST(Lab, MatchesPublishedSRGBValues) {
  // CIE L*a*b* (D65) of the sRGB primaries and secondaries as published; stored values
  // are Trunc(L × 2.55), Trunc(a), Trunc(b), so one unit of slack for the published rounding.
  struct { int r, g, b; double L, A, B; } ref[] = {
    {255, 0, 0, 53.24, 80.09, 67.20},   {0, 255, 0, 87.73, -86.18, 83.18}, {0, 0, 255, 32.30, 79.19, -107.86},
    {255, 255, 0, 97.14, -21.55, 94.48}, {0, 255, 255, 91.11, -48.09, -14.13}, {255, 0, 255, 60.32, 98.23, -60.82},
    {128, 128, 128, 53.59, 0, 0},        {255, 255, 255, 100, 0, 0},
  };
  for (auto c : ref) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    TCIELab l = LXColorToLab(TRGB{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)});
    EXPECT_NEAR(l.l, std::trunc(c.L * 2.55), 1);
    EXPECT_NEAR(l.a, std::trunc(c.A), 1);
    EXPECT_NEAR(l.b, std::trunc(c.B), 1);
  }
}

TEST(Lab, AgreesWithLittleCMS) {
  // lcms works in a D50 connection space, so its Lab of sRGB differs by the chromatic
  // adaptation; lightness (the same in both) agrees within the storage step.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);
  double worstL = 0;
  for (int v = 0; v < 256; v += 5) {
    uint8_t in[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
    cmsCIELab refLab;
    cmsDoTransform(t, in, &refLab, 1);
    TCIELab ours = LXColorToLab(TRGB{uint8_t(v), uint8_t(v), uint8_t(v)});
    worstL = std::max(worstL, std::abs(ours.l / 2.55 - refLab.L));
    EXPECT_EQ(ours.a, 0);
    EXPECT_EQ(ours.b, 0);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  EXPECT_LT(worstL, 0.6);
}

TEST(CMYK, ProfilePathIsUsedWhenEnabledAndValid) {
  auto& s = LXConvertSettings();
  std::string profile = LXDefaultCMYKProfileCandidate();
  if (profile.empty()) GTEST_SKIP() << "no CMYK profile on this machine";
  s.UseCMYKProfile = true;
  ASSERT_NE(LXCMYKProfileTransforms(), nullptr);
  // Paper white and full black survive; mid colours come back close.
  TRGB white = LXCMYKToColor(LXColorToCMYK(TRGB{255, 255, 255}));
  EXPECT_GE(std::min({white.r, white.g, white.b}), 250);
  TCMYK noInk = LXColorToCMYK(TRGB{255, 255, 255});
  EXPECT_GE(std::min({noInk.c, noInk.m, noInk.y, noInk.k}), 250) << "white needs no ink (stored inverted)";
  int worst = 0;
  for (TRGB c : {TRGB{120, 130, 140}, TRGB{60, 90, 200}, TRGB{200, 180, 160}, TRGB{128, 128, 128}}) {
    TRGB back = LXCMYKToColor(LXColorToCMYK(c));
    worst = std::max({worst, std::abs(back.r - c.r), std::abs(back.g - c.g), std::abs(back.b - c.b)});
  }
  EXPECT_LE(worst, 12);
  // A whole image goes through the same transform.
  TLXBitmap b, k, back;
  MakeGradient(b, 40, 30);
  ASSERT_TRUE(LXConvertTo(b, k, lxCMYK, lxThreshold));
  ASSERT_TRUE(LXConvertTo(k, back, lx24RGB, lxThreshold));
  EXPECT_GT(PSNR(b, back), 18);  // a saturated gradient leaves the press gamut
  // A bad profile path falls back to the formulas.
  s.SetCMYKProfilePath("/nonexistent/profile.icc");
  EXPECT_EQ(LXCMYKProfileTransforms(), nullptr);
  TCMYK f = LXColorToCMYK(TRGB{0, 128, 255});
  EXPECT_EQ(f.m, 128);
  s.SetCMYKProfilePath("");
  s.UseCMYKProfile = false;
}

TEST(Pixels, ReadsEveryFormatAsColour) {
  TLXBitmap b;
  LoadRow(b, lx16g, U16({0xC0FF}));
  EXPECT_TRUE(b.GetPixelRGB(0, 0) == (TRGB{0xC0, 0xC0, 0xC0}));
  LoadRow(b, lx32f, F32({2.0f}));
  EXPECT_TRUE(b.GetPixelRGB(0, 0) == (TRGB{255, 255, 255}));
  LoadRow(b, lx32f, F32({0.999f}));
  EXPECT_EQ(b.GetPixelRGB(0, 0).r, 254);  // Trunc(v × 255)
  LoadRow(b, lxCMYK, {255, 128, 0, 255});
  EXPECT_TRUE(b.GetPixelRGB(0, 0) == (TRGB{0, 128, 255}));
}
