// Every direct conversion rule, and the routes through lx24RGB, on known pixel values.
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/global_settings.h"
#include "test_images.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace {

// One row describes one pixel. Both vectors hold raw scanline bytes in the layout of their format,
// which is why 16-bit and float values go through U16 and F32. The name is used only to identify a
// failing row.
struct RuleCase {
  const char* name;
  TLXPixelFormat from;
  std::vector<uint8_t> in;
  TLXPixelFormat to;
  std::vector<uint8_t> out;
};


// lx8p sources use this palette: entry 0 black, 1 red, 2 (10, 200, 30).
void setTestPalette(TLXBitmap& b) {
  // TRGB lists blue, green, red, so {0, 0, 255} is pure red and entry 2 reads backwards from the
  // comment above.
  b.SetPalette(0, TRGB{0, 0, 0});
  b.SetPalette(1, TRGB{0, 0, 255});
  b.SetPalette(2, TRGB{30, 200, 10});
}

// The table is built once, on the first call, and both the ConvertTo test and the in-place test
// walk through it. A new row is therefore checked on both paths. No row targets lx1g or lx8p,
// whose results depend on a dither method or a palette.
const std::vector<RuleCase>& cases() {
  // Widening from 8 to 16 bits multiplies by 257, so 200 becomes 51400 and 255 becomes exactly
  // 65535; narrowing keeps the high byte. Pure red gives 53 in lx8g but 13893 in lx16g, not 53 ×
  // 257 = 13621, so the 16-bit gray is not a widened 8-bit one. For CMYK, the dark pixel (red 100,
  // green 0, blue 50) stores its largest channel, 100, as K and the others relative to it: 50 ×
  // 255 / 100 gives 127. Going back, 100 × 128 / 255 gives 50. The fourth byte of lx32RGB is
  // written as 255 and ignored when read.
  static const std::vector<RuleCase> c = {
    // lx1g: 0 or the maximum
    {"1g->8g", lx1g, {0x80}, lx8g, {255}},
    {"1g->16g", lx1g, {0x80}, lx16g, U16({65535})},
    {"1g->32f", lx1g, {0x80}, lx32f, F32({1.0f})},
    {"1g->48RGB", lx1g, {0x80}, lx48RGB, U16({65535, 65535, 65535})},
    {"1g->24RGB black", lx1g, {0x00}, lx24RGB, {0, 0, 0}},
    {"1g->32RGB", lx1g, {0x80}, lx32RGB, {255, 255, 255, 255}},
    // lx8p: the palette colour
    {"8p->8g", lx8p, {1}, lx8g, {53}},
    {"8p->16g", lx8p, {1}, lx16g, U16({13893})},
    {"8p->32f", lx8p, {2}, lx32f, F32({float((0.2126 * 10 + 0.7152 * 200 + 0.0722 * 30) / 255)})},
    {"8p->48RGB", lx8p, {2}, lx48RGB, U16({2570, 51400, 7710})},
    {"8p->24RGB", lx8p, {2}, lx24RGB, {30, 200, 10}},
    {"8p->32RGB", lx8p, {2}, lx32RGB, {30, 200, 10, 255}},
    // lx8g
    {"8g->16g", lx8g, {200}, lx16g, U16({51400})},
    {"8g->48RGB", lx8g, {1}, lx48RGB, U16({257, 257, 257})},
    {"8g->32f", lx8g, {51}, lx32f, F32({51 / 255.0f})},
    {"8g->32RGB", lx8g, {77}, lx32RGB, {77, 77, 77, 255}},
    {"8g->24RGB", lx8g, {77}, lx24RGB, {77, 77, 77}},
    // lx16g
    {"16g->8g", lx16g, U16({0x12FF}), lx8g, {0x12}},
    {"16g->32f", lx16g, U16({65535}), lx32f, F32({1.0f})},
    {"16g->48RGB", lx16g, U16({1234}), lx48RGB, U16({1234, 1234, 1234})},
    {"16g->32RGB", lx16g, U16({0xABCD}), lx32RGB, {0xAB, 0xAB, 0xAB, 255}},
    {"16g->24RGB", lx16g, U16({0xABCD}), lx24RGB, {0xAB, 0xAB, 0xAB}},
    // lx24RGB (bytes blue, green, red)
    {"24RGB red->8g", lx24RGB, {0, 0, 255}, lx8g, {53}},
    {"24RGB white->8g", lx24RGB, {255, 255, 255}, lx8g, {255}},
    {"24RGB red->16g", lx24RGB, {0, 0, 255}, lx16g, U16({13893})},
    {"24RGB white->16g", lx24RGB, {255, 255, 255}, lx16g, U16({65535})},
    {"24RGB white->32f", lx24RGB, {255, 255, 255}, lx32f, F32({1.0f})},
    {"24RGB->48RGB", lx24RGB, {3, 2, 1}, lx48RGB, U16({257, 514, 771})},
    {"24RGB->32RGB", lx24RGB, {3, 2, 1}, lx32RGB, {3, 2, 1, 255}},
    {"24RGB black->CMYK", lx24RGB, {0, 0, 0}, lxCMYK, {255, 255, 255, 0}},
    {"24RGB orange->CMYK", lx24RGB, {0, 128, 255}, lxCMYK, {255, 128, 0, 255}},
    {"24RGB dark->CMYK", lx24RGB, {50, 0, 100}, lxCMYK, {255, 0, 127, 100}},
    {"24RGB white->Lab", lx24RGB, {255, 255, 255}, lxCIELab, {255, 0, 0}},
    {"24RGB black->Lab", lx24RGB, {0, 0, 0}, lxCIELab, {0, 0, 0}},
    // lx32f: Trunc(v × max), clamped; NaN is black
    {"32f->8g", lx32f, F32({0.5f}), lx8g, {127}},
    {"32f over->8g", lx32f, F32({1.5f}), lx8g, {255}},
    {"32f negative->8g", lx32f, F32({-0.25f}), lx8g, {0}},
    {"32f NaN->8g", lx32f, F32({NAN}), lx8g, {0}},
    {"32f->16g", lx32f, F32({0.5f}), lx16g, U16({32767})},
    {"32f->48RGB", lx32f, F32({1.0f}), lx48RGB, U16({65535, 65535, 65535})},
    {"32f->24RGB", lx32f, F32({0.2f}), lx24RGB, {51, 51, 51}},
    {"32f->32RGB", lx32f, F32({0.2f}), lx32RGB, {51, 51, 51, 255}},
    // lxCMYK (stored inverted)
    {"CMYK->24RGB", lxCMYK, {255, 128, 0, 255}, lx24RGB, {0, 128, 255}},
    {"CMYK->24RGB half K", lxCMYK, {255, 0, 100, 128}, lx24RGB, {50, 0, 128}},
    {"CMYK->32RGB", lxCMYK, {255, 128, 0, 255}, lx32RGB, {0, 128, 255, 255}},
    // lx48RGB (red, green, blue words)
    {"48RGB->24RGB", lx48RGB, U16({0x1234, 0x5678, 0x9ABC}), lx24RGB, {0x9A, 0x56, 0x12}},
    {"48RGB->32RGB", lx48RGB, U16({0x1234, 0x5678, 0x9ABC}), lx32RGB, {0x9A, 0x56, 0x12, 255}},
    {"48RGB red->8g", lx48RGB, U16({65535, 0, 0}), lx8g, {53}},
    {"48RGB red->16g", lx48RGB, U16({65535, 0, 0}), lx16g, U16({13893})},
    {"48RGB white->16g", lx48RGB, U16({65535, 65535, 65535}), lx16g, U16({65535})},
    {"48RGB white->32f", lx48RGB, U16({65535, 65535, 65535}), lx32f, F32({1.0f})},
    // lxCIELab
    {"Lab white->24RGB", lxCIELab, {255, 0, 0}, lx24RGB, {255, 255, 255}},
    {"Lab black->32RGB", lxCIELab, {0, 0, 0}, lx32RGB, {0, 0, 0, 255}},
    // lx32RGB
    {"32RGB->24RGB", lx32RGB, {1, 2, 3, 4}, lx24RGB, {1, 2, 3}},
    // Routes through lx24RGB
    {"CMYK->8g", lxCMYK, {255, 0, 0, 255}, lx8g, {53}},
    {"CMYK->48RGB", lxCMYK, {255, 128, 0, 255}, lx48RGB, U16({65535, 128 * 257, 0})},
    {"Lab->8g", lxCIELab, {255, 0, 0}, lx8g, {255}},
    {"32RGB->48RGB", lx32RGB, {1, 2, 3, 9}, lx48RGB, U16({771, 514, 257})},
    {"32RGB->CMYK", lx32RGB, {0, 128, 255, 0}, lxCMYK, {255, 128, 0, 255}},
    {"8g->CMYK", lx8g, {100}, lxCMYK, {255, 255, 255, 100}},
    {"16g->Lab", lx16g, U16({65535}), lxCIELab, {255, 0, 0}},
    {"8p->CMYK", lx8p, {1}, lxCMYK, {255, 0, 0, 255}},
    {"1g->CMYK", lx1g, {0x00}, lxCMYK, {255, 255, 255, 0}},
    {"32f->Lab", lx32f, F32({0.0f}), lxCIELab, {0, 0, 0}},
    {"Lab->16g", lxCIELab, {255, 0, 0}, lx16g, U16({65535})},
    {"CMYK->32f", lxCMYK, {255, 255, 255, 255}, lx32f, F32({1.0f})},
  };
  return c;
}

}  // namespace

TEST(ConvertRules, EveryDirectRuleAndRouteGivesTheKnownValue) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // Fresh bitmaps for each row keep a palette or format from an earlier row out of the result.
    TLXBitmap src, dst;
    LoadRow(src, c.from, c.in);
    if (c.from == lx8p) setTestPalette(src);
    // The method has no dithering to choose here, as no row ends in lx1g.
    ASSERT_TRUE(LXConvertTo(src, dst, c.to, lxThreshold));
    EXPECT_EQ(dst.PixelFormat(), c.to);
    // Comparing whole rows of bytes also catches a wrong channel order or a wrong number of bytes
    // per pixel.
    EXPECT_EQ(RowBytes(dst), c.out);
  }
}

TEST(ConvertRules, InPlaceConversionMatchesConvertTo) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    TLXBitmap b;
    LoadRow(b, c.from, c.in);
    if (c.from == lx8p) setTestPalette(b);
    int changes = 0;
    // The handler is attached after loading, so the count covers only what SetPixelFormat
    // triggers. More than one call is accepted; none at all would mean the handler was lost during
    // the conversion.
    b.OnChanged = [&](TLXBitmap*) { ++changes; };
    b.SetPixelFormat(c.to);
    EXPECT_EQ(b.PixelFormat(), c.to);
    EXPECT_EQ(RowBytes(b), c.out);
    EXPECT_GT(changes, 0) << "the change handler stays with the bitmap";
  }
}

TEST(ConvertRules, GrayAndOneBitTargetsOfLx8pGetTheirPalettes) {
  TLXBitmap b, p;
  // 0x40 is 01000000, so the first pixel has a clear bit and the second a set one.
  LoadRow(b, lx1g, {0x40}, 2);  // black, white
  ASSERT_TRUE(LXConvertTo(b, p, lx8p, lxThreshold));
  // The bit value itself becomes the index, and entries 0 and 1 must hold black and white to match
  // it.
  EXPECT_EQ(RowBytes(p), (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(p.GetPalette(0) == (TRGB{0, 0, 0}));
  EXPECT_TRUE(p.GetPalette(1) == (TRGB{255, 255, 255}));

  for (TLXPixelFormat gray : {lx8g, lx16g, lx32f}) {
    SCOPED_TRACE(LXPixelFormatName(gray));
    TLXBitmap g;
    if (gray == lx8g) LoadRow(g, lx8g, {7, 200}, 2);
    // The low byte 9 must disappear: only the high byte, 7, becomes the index.
    if (gray == lx16g) LoadRow(g, lx16g, U16({7 * 256 + 9, 200 * 256}), 2);
    // The fractions lie between two levels, 7.5 and 200.2 out of 255, so truncation gives 7 and
    // 200 and a tiny float error cannot tip the value to the level below.
    if (gray == lx32f) LoadRow(g, lx32f, F32({7.5f / 255, 200.2f / 255}), 2);
    ASSERT_TRUE(LXConvertTo(g, p, lx8p, lxThreshold));
    EXPECT_EQ(RowBytes(p), (std::vector<uint8_t>{7, 200}));
    // Samples entries 0, 51, 102, 153, 204 and 255. Each must be the gray of its own index, since
    // the pixels use their gray level as the index.
    for (int i = 0; i < 256; i += 51) EXPECT_TRUE(p.GetPalette(i) == (TRGB{uint8_t(i), uint8_t(i), uint8_t(i)}));
  }
}

TEST(ConvertRules, LosslessRoundTrips) {
  // 8g <-> 16g keeps the high byte; 24 <-> 48 and 24 <-> 32 keep every colour.
  TLXBitmap g8(256, 1, lx8g);
  // One pixel for each byte value, so the round trip is checked for the complete 8-bit range.
  for (int i = 0; i < 256; ++i) static_cast<uint8_t*>(g8.GetScanline(0))[i] = uint8_t(i);
  TLXBitmap g16, back;
  ASSERT_TRUE(LXConvertTo(g8, g16, lx16g, lxThreshold));
  ASSERT_TRUE(LXConvertTo(g16, back, lx8g, lxThreshold));
  // This holds because v × 257 has v as its high byte: 200 becomes 51400, which is 0xC8C8, and
  // returns as 200.
  EXPECT_TRUE(back.Equals(g8));

  TLXBitmap rgb;
  MakeGradient(rgb, 97, 31);
  // Both middle formats hold at least 8 bits per channel, so the return trip must be exact rather
  // than merely close.
  for (TLXPixelFormat mid : {lx48RGB, lx32RGB}) {
    SCOPED_TRACE(LXPixelFormatName(mid));
    TLXBitmap m, r;
    ASSERT_TRUE(LXConvertTo(rgb, m, mid, lxThreshold));
    ASSERT_TRUE(LXConvertTo(m, r, lx24RGB, lxThreshold));
    EXPECT_TRUE(r.Equals(rgb));
  }
}

TEST(ConvertRules, AlphaChannelTravelsWithTheImage) {
  TLXBitmap b;
  MakeGradient(b, 8, 4);
  // 77 is neither 0 nor 255, so a channel that was recreated fully transparent or fully opaque
  // would be noticed.
  b.AlphaChannel()->Fill(77);
  b.SetPixelFormat(lx48RGB);
  // Stops the test before the pointer is needed: AlphaChannelOpt gives null when the bitmap has no
  // alpha channel.
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  // Row 3, column 7 is the last pixel of the 8 × 4 image, so the whole channel must have been
  // carried over, not just its start.
  EXPECT_EQ(static_cast<uint8_t*>(b.AlphaChannel()->GetScanline(3))[7], 77);
  TLXBitmap d;
  ASSERT_TRUE(LXConvertTo(b, d, lx8g, lxThreshold));
  ASSERT_NE(d.AlphaChannelOpt(), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(d.AlphaChannel()->GetScanline(0))[0], 77);
}

TEST(ConvertRules, CopyAndConvertFormatNeedsEqualSizes) {
  TLXBitmap src, dst(3, 3, lx8g);
  MakeGradient(src, 4, 3);
  // 3 × 3 against 4 × 3: a difference in width alone is enough for a refusal, as nothing is
  // scaled.
  EXPECT_FALSE(LXCopyAndConvertFormat(dst, src));
  // The format the destination already has chooses the conversion, so it is allocated as lx48RGB
  // beforehand and must still be lx48RGB afterwards.
  dst.Allocate(4, 3, lx48RGB);
  EXPECT_TRUE(LXCopyAndConvertFormat(dst, src));
  EXPECT_EQ(dst.PixelFormat(), lx48RGB);
  EXPECT_TRUE(dst.GetPixelRGB(2, 1) == src.GetPixelRGB(2, 1));
}

TEST(ConvertRules, RefusesImpossibleRequests) {
  TLXBitmap empty, b(2, 2, lx24RGB), d;
  // The refusals in turn: an empty source, no target format, the same bitmap as source and
  // destination, and a value outside the format list.
  EXPECT_FALSE(LXConvertTo(empty, d, lx8g, lxThreshold));
  EXPECT_FALSE(LXConvertTo(b, d, lxNull, lxThreshold));
  EXPECT_FALSE(LXConvertTo(b, b, lx8g, lxThreshold));
  EXPECT_FALSE(LXConvertPixelFormat(b, (TLXPixelFormat)42, lxThreshold));
  // A refused request must leave the bitmap in its old format.
  EXPECT_EQ(b.PixelFormat(), lx24RGB);
}

TEST(ConvertRules, GrayWeightsComeFromTheSettings) {
  TLXBitmap b, g;
  LoadRow(b, lx24RGB, {0, 0, 100});
  // This is a reference to settings shared by the whole process, so a changed weight would reach
  // every later conversion.
  auto& s = LXGlobalSettings();
  s.RedToGrayCoef = 50;
  ASSERT_TRUE(LXConvertTo(b, g, lx8g, lxThreshold));
  // The weight goes back before the result is checked. Other expectations depend on 21: pure red
  // gives 255 × 21 / 100 = 53. With 50, the red value 100 gives the 50 expected below.
  s.RedToGrayCoef = 21;
  EXPECT_EQ(RowBytes(g), std::vector<uint8_t>{50});
}

TEST(ConvertRules, RGBAAlphaMovesToTheAlphaChannel) {
  TLXBitmap b;
  LoadRow(b, lx32RGB, {10, 20, 30, 0}, 2);
  b.SetAlphaLocation(iaRGBA);
  auto* p = static_cast<uint8_t*>(b.GetScanline(0));
  // The alpha values are written after the location is set, at the fourth byte of each of the two
  // pixels, offsets 3 and 7. Different values show that each pixel keeps its own alpha.
  p[3] = 40;
  p[7] = 200;
  b.SetPixelFormat(lx24RGB);
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  EXPECT_EQ(RowBytes(*b.AlphaChannelOpt()), (std::vector<uint8_t>{40, 200}));
  // lx24RGB has no fourth byte, so the bitmap must now report the separate channel as the place of
  // its alpha.
  EXPECT_EQ(b.AlphaLocation(), iaAlphaChannel);
}

TEST(ConvertRules, CheckFormatConvertsForReal) {
  TLXBitmap b;
  MakeGradient(b, 12, 5);
  TRGB c = b.GetPixelRGB(7, 3);
  ASSERT_TRUE(b.CheckFormat({lx48RGB}, true));
  EXPECT_EQ(b.PixelFormat(), lx48RGB);
  // Exact, because 8-bit colours survive the widening to 16 bits.
  EXPECT_TRUE(b.GetPixelRGB(7, 3) == c);
  b.SetPixelFormat(lxCIELab);
  ASSERT_TRUE(b.CheckFormat({lx24RGB}, true));
  EXPECT_EQ(b.PixelFormat(), lx24RGB);
  // Lab stored in 8-bit channels cannot hold every colour exactly, so the way back is allowed a
  // deviation of up to 6 levels.
  EXPECT_LE(std::abs(b.GetPixelRGB(7, 3).g - c.g), 6);
}

TEST(ConvertRules, FileBackedImagesConvertRowByRow) {
  TLXBitmap mem;
  MakeGradient(mem, 150, 90);
  TLXBitmap file;
  file.SetMinFileSize(0);  // every allocation goes to a temporary file
  file.Assign(mem);
  ASSERT_EQ(file.Location(), lxFile);
  // lx8p and lx1g are the demanding targets, since a palette depends on the complete image and
  // diffusion carries its error from one row to the next. Reading rows from a file must not
  // disturb either.
  for (TLXPixelFormat pf : {lx8g, lx48RGB, lxCMYK, lx8p, lx1g}) {
    SCOPED_TRACE(LXPixelFormatName(pf));
    TLXBitmap a, b;
    // The destination is file-backed too, so both reading and writing go through the file.
    b.SetMinFileSize(0);
    ASSERT_TRUE(LXConvertTo(mem, a, pf, lxDithering));
    ASSERT_TRUE(LXConvertTo(file, b, pf, lxDithering));
    EXPECT_EQ(b.Location(), lxFile);
    EXPECT_TRUE(a.Equals(b));
  }
  // The same check for a conversion in place, where the file-backed bitmap is source and result at
  // once.
  file.SetPixelFormat(lx16g);
  TLXBitmap ref;
  ASSERT_TRUE(LXConvertTo(mem, ref, lx16g, lxThreshold));
  EXPECT_TRUE(file.Equals(ref));
}
