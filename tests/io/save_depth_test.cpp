// The depth a save writes: the carried depth of the file read is widened to hold the bitmap
// being saved, for every palette-writing format; a depth the caller chose is kept.
#include "io/save_depth.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

enum class Kind { BlackWhite, TwoColours, ThreeColours, TwentyColours, ManyColours, Masked1Bit, MaskedTwoColours, Gray16 };

// A 32 × 8 bitmap of the kind.
void make(Kind k, TLXBitmap& b) {
  const int w = 32, h = 8;
  if (k == Kind::BlackWhite || k == Kind::Masked1Bit) {
    b.Allocate(w, h, lx1g);
    for (int y = 0; y < h; ++y) static_cast<uint8_t*>(b.GetScanline(y))[0] = 0xA5;
  } else if (k == Kind::Gray16) {
    b.Allocate(w, h, lx16g);
  } else {
    b.Allocate(w, h, lx24RGB);
    const int colours = k == Kind::TwoColours || k == Kind::MaskedTwoColours ? 2 : k == Kind::ThreeColours ? 3
                        : k == Kind::TwentyColours ? 20 : 256;
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<uint8_t*>(b.GetScanline(y));
      for (int x = 0; x < w; ++x) {
        const int c = k == Kind::ManyColours ? y * w + x : (y * w + x) % colours;  // 256 pixels, all distinct
        r[3 * x] = uint8_t(40 + c), r[3 * x + 1] = uint8_t(c * 7), r[3 * x + 2] = uint8_t(200 - c / 2);
      }
    }
    if (k == Kind::ManyColours) b.Resize(w + 1, h);  // a black column: one colour more than a palette holds
  }
  if (k == Kind::Masked1Bit || k == Kind::MaskedTwoColours) {
    TLXBitmap* a = b.AlphaChannel();
    static_cast<uint8_t*>(a->GetScanline(0))[0] = 0;
  }
}

struct Case {
  Kind kind;
  int carriedBits, carriedSpp;
  TIOFileType fmt;
  int bits, spp;  // what the save uses
};

std::string name(TIOFileType t) {
  switch (t) {
    case fmtPNG: return "PNG"; case fmtTIFF: return "TIFF"; case fmtBMP: return "BMP"; case fmtPCX: return "PCX";
    case fmtDCX: return "DCX"; case fmtGIF: return "GIF"; case fmtJPEG: return "JPEG"; default: return std::to_string(t);
  }
}

TEST(SaveDepth, CarriedDepthIsWidenedToHoldTheBitmap) {
  const std::vector<Case> cases = {
      // Black and white fits one bit everywhere.
      {Kind::BlackWhite, 1, 1, fmtPNG, 1, 1}, {Kind::BlackWhite, 1, 1, fmtTIFF, 1, 1},
      {Kind::BlackWhite, 1, 1, fmtPCX, 1, 1}, {Kind::BlackWhite, 1, 1, fmtGIF, 1, 1},
      // Two colours read from a 1-bit palette: a palette of those colours, not black and white.
      {Kind::TwoColours, 1, 1, fmtPNG, 8, 1}, {Kind::TwoColours, 1, 1, fmtTIFF, 8, 1},
      {Kind::TwoColours, 1, 1, fmtPCX, 8, 1}, {Kind::TwoColours, 1, 1, fmtDCX, 8, 1},
      {Kind::TwoColours, 1, 1, fmtGIF, 1, 1}, {Kind::TwoColours, 1, 1, fmtBMP, 1, 1},
      // A composed frame with more colours than the table it was read with.
      {Kind::ThreeColours, 1, 1, fmtGIF, 2, 1}, {Kind::ThreeColours, 1, 1, fmtBMP, 4, 1},
      {Kind::TwentyColours, 4, 1, fmtGIF, 5, 1}, {Kind::TwentyColours, 4, 1, fmtBMP, 8, 1},
      {Kind::TwentyColours, 4, 1, fmtPCX, 8, 1}, {Kind::TwentyColours, 4, 1, fmtPNG, 8, 1},
      {Kind::TwentyColours, 2, 1, fmtTIFF, 8, 1},
      // Depths a format cannot store become one it can.
      {Kind::TwentyColours, 7, 1, fmtPCX, 8, 1}, {Kind::TwentyColours, 7, 1, fmtGIF, 7, 1},
      {Kind::TwentyColours, 16, 3, fmtPCX, 8, 3}, {Kind::TwentyColours, 16, 3, fmtPNG, 16, 3},
      {Kind::Gray16, 16, 1, fmtPCX, 8, 3}, {Kind::Gray16, 2, 1, fmtPNG, 8, 1},
      // More than a palette holds: direct colour, or GIF's fullest table.
      {Kind::ManyColours, 8, 1, fmtPNG, 8, 3}, {Kind::ManyColours, 8, 1, fmtBMP, 8, 3},
      {Kind::ManyColours, 8, 1, fmtPCX, 8, 3}, {Kind::ManyColours, 4, 1, fmtGIF, 8, 1},
      {Kind::ManyColours, 8, 1, fmtTIFF, 8, 3},
      // Alpha kept where the format stores it; GIF needs one more entry for it.
      {Kind::MaskedTwoColours, 1, 1, fmtTIFF, 8, 4}, {Kind::MaskedTwoColours, 1, 1, fmtBMP, 8, 4},
      {Kind::MaskedTwoColours, 1, 1, fmtGIF, 2, 1}, {Kind::Masked1Bit, 1, 1, fmtTIFF, 8, 4},
      {Kind::Masked1Bit, 1, 1, fmtBMP, 8, 4},
      // Formats that take the bitmap as it is are left alone.
      {Kind::TwoColours, 1, 1, fmtJPEG, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.fmt) + " kind " + std::to_string((int)c.kind) + " carried " + std::to_string(c.carriedBits) +
                 "x" + std::to_string(c.carriedSpp));
    TLXBitmap b;
    make(c.kind, b);
    TIOParams p;
    p.BitsPerSample = c.carriedBits;
    p.SamplesPerPixel = c.carriedSpp;
    LXMarkLoadedDepth(p);
    LXReconcileSaveParams(b, p, c.fmt);
    EXPECT_EQ(p.BitsPerSample, c.bits);
    EXPECT_EQ(p.SamplesPerPixel, c.spp);
    if (c.fmt == fmtTIFF && c.kind == Kind::TwoColours) EXPECT_EQ(p.TIFF_PhotometInterpret, ioTIFF_RGBPALETTE);
    if (c.fmt == fmtTIFF && c.spp == 4) EXPECT_EQ(p.TIFF_PhotometInterpret, ioTIFF_RGB);
    if (c.fmt == fmtBMP && c.spp == 4) EXPECT_TRUE(p.BMP_HandleTransparency);
    if (c.kind == Kind::Masked1Bit && c.spp == 4) EXPECT_EQ(b.PixelFormat(), lx8g);
    // The widened depth counts as the file's own for a later save of the same parameters.
    EXPECT_TRUE(LXDepthIsCarried(p));
  }
}

TEST(SaveDepth, ChosenDepthIsKept) {
  for (TIOFileType fmt : {fmtPNG, fmtTIFF, fmtBMP, fmtPCX, fmtGIF}) {
    SCOPED_TRACE(name(fmt));
    TLXBitmap b;
    make(Kind::TwentyColours, b);
    TIOParams p;  // never loaded: the caller's own
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    LXReconcileSaveParams(b, p, fmt);
    EXPECT_EQ(p.BitsPerSample, 1);
    // Loaded, then changed by the caller.
    p.BitsPerSample = 8;
    LXMarkLoadedDepth(p);
    p.BitsPerSample = 4;
    LXReconcileSaveParams(b, p, fmt);
    EXPECT_EQ(p.BitsPerSample, 4);
    LXMarkLoadedDepth(p);
    LXMarkChosenDepth(p);
    p.BitsPerSample = 1;
    LXReconcileSaveParams(b, p, fmt);
    EXPECT_EQ(p.BitsPerSample, 1);
  }
}

TEST(SaveDepth, CensusCountsColoursUpToWhatAPaletteHolds) {
  struct C { Kind k; int colours; bool bw, gray; };
  for (const C& c : std::vector<C>{{Kind::BlackWhite, 2, true, true}, {Kind::TwoColours, 2, false, false},
                                   {Kind::TwentyColours, 20, false, false}, {Kind::ManyColours, 257, false, false}}) {
    TLXBitmap b;
    make(c.k, b);
    const TLXColourCensus n = LXColourCensus(b);
    EXPECT_EQ(n.Colours, c.colours) << (int)c.k;
    EXPECT_EQ(n.BlackWhite, c.bw) << (int)c.k;
    EXPECT_EQ(n.Gray, c.gray) << (int)c.k;
  }
  TLXBitmap g;
  g.Allocate(16, 1, lx8g);
  for (int x = 0; x < 16; ++x) static_cast<uint8_t*>(g.GetScanline(0))[x] = uint8_t(x * 17);
  const TLXColourCensus n = LXColourCensus(g);
  EXPECT_EQ(n.Colours, 16);
  EXPECT_TRUE(n.Gray);
  EXPECT_FALSE(n.BlackWhite);
}

}  // namespace
