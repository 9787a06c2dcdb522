// Pixels, fill, alpha, copies, hash and format choice of TLXBitmap.
#include "bitmap_test_util.h"
#include "model/ioparams.h"
#include "model/mask.h"
#include <gtest/gtest.h>

namespace {

TEST(BitmapPixels, FillPerFormat) {
  // The bytes are those of the third pixel in a row. Three lx1g pixels set the top three bits,
  // 0xE0. The value 7.9 is cut to 7, and 258 is 0x0102, stored low byte first. lx24RGB stores blue
  // first but lx48RGB stores red first, with 255 widened to 65535. In lx32RGB the fourth byte is
  // filled with 255.
  struct Case { TLXPixelFormat pf; double value; std::vector<uint8_t> bytes; bool full; } cases[] = {
      {lx1g, 1, {0xE0}, true}, {lx1g, 0, {0x00}, false},  // 3 pixels; padding stays 0
      {lx8g, 255, {255}, true}, {lx8p, 7.9, {7}, false},
      {lx16g, 65535, {0xFF, 0xFF}, true}, {lx16g, 258, {0x02, 0x01}, false},
      {lx24RGB, 0x0000FF, {0, 0, 255}, false}, {lx24RGB, 0xFFFFFF, {255, 255, 255}, true},
      {lx32RGB, 0x102030, {0x10, 0x20, 0x30, 255}, false},
      {lx48RGB, 0x0000FF, {0xFF, 0xFF, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    TLXBitmap b;
    ASSERT_TRUE(b.Allocate(3, 2, c.pf));
    b.Fill(c.value);
    EXPECT_EQ(b.Full(), c.full) << LXPixelFormatName(c.pf);
    auto* p = static_cast<const uint8_t*>(b.GetScanline(1));
    const size_t bpp = std::max<size_t>(1, b.BitCount() / 8);
    // For lx1g the bit count divided by 8 is 0 and is raised to 1, so the offset of two pixels
    // would point at byte 2. Taking 2 off again leads back to byte 0, which holds all three
    // pixels.
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(p[bpp * 2 + i - (c.pf == lx1g ? 2 : 0)], c.bytes[i]);
  }
  TLXBitmap f;
  ASSERT_TRUE(f.Allocate(2, 2, lx32f));
  f.Fill(1.0);
  EXPECT_TRUE(f.Full());
  EXPECT_EQ(f.Pixels_lx32f(1, 1), 1.0f);
}

TEST(BitmapPixels, AllocateTransparentFill) {
  TLXBitmap b;
  // A transparent fill means white pixels under an alpha of 0, not merely an alpha channel.
  ASSERT_TRUE(b.Allocate(4, 3, lx24RGB, LX_FILL_TRANSPARENT));
  EXPECT_EQ(b.GetPixels(3, 2), (TRGB{255, 255, 255}));
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.GetAlpha(x, y), 0);
  TLXBitmap c;
  ASSERT_TRUE(c.Allocate(4, 3, lx8g, 10, 128));
  EXPECT_EQ(c.GetAlpha(1, 1), 128);
  EXPECT_EQ(c.Pixels_lx8(1, 1), 10);
}

TEST(BitmapPixels, NewAndUncoveredPixelsAreZero) {
  TempFolderScope tmp;
  for (int64_t minFile : {int64_t(1) << 40, int64_t(0)}) {
    TLXBitmap b;
    b.SetMinFileSize(minFile);
    // Five pixels of 1 leave three padding bits in the first byte. Widening to 13 turns those bits
    // into pixels, so they have to read as 0 like the rest of the new area.
    ASSERT_TRUE(b.Allocate(5, 4, lx1g, 1));
    b.SetWidth(13);
    b.SetHeight(6);
    EXPECT_EQ(b.Width(), 13);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) EXPECT_EQ(b.Pixels_lx1g(x, y), x < 5 && y < 4) << x << "," << y;
    EXPECT_FALSE(b.Full());
  }
}

TEST(BitmapPixels, WidthChangeAppliesToAlpha) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(4, 4, lx24RGB, 0x123456, 100));
  // The alpha channel is widened with the image. Its new columns are 0, not the 100 it was
  // allocated with.
  b.SetWidth(6);
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannelOpt()->Width(), 6);
  EXPECT_EQ(b.GetAlpha(3, 3), 100);
  EXPECT_EQ(b.GetAlpha(5, 3), 0);
  EXPECT_EQ(b.GetPixels(3, 0), LXColorToRGB(0x123456));
}

TEST(BitmapPixels, GenericAccessIsChecked) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(2, 2, lx24RGB, 0xFFFFFF));
  EXPECT_EQ(b.GetPixels(-1, 0), TRGB{});
  EXPECT_EQ(b.GetPixels(2, 0), TRGB{});
  b.SetPixels(5, 5, TRGB{1, 2, 3});  // ignored
  b.SetPixels(1, 0, TRGB{1, 2, 3});
  EXPECT_EQ(b.GetPixels(1, 0), (TRGB{1, 2, 3}));
  // The white allocation made the bitmap full, and a single pixel write has to end that.
  EXPECT_FALSE(b.Full());
  TLXBitmap p;
  ASSERT_TRUE(p.Allocate(2, 1, lx8p));
  p.SetPalette(5, TRGB{10, 20, 30});
  p.SetPalette(256, TRGB{1, 1, 1});  // outside: ignored
  p.SetPalette(-1, TRGB{1, 1, 1});
  EXPECT_EQ(p.GetPaletteLen(), 256);
  // Entry 5 is one step away in each channel and is the closest match, so its index is stored and
  // reading back gives the entry's colour, not the one written.
  p.SetPixels(0, 0, TRGB{11, 19, 31});  // nearest entry
  EXPECT_EQ(p.Pixels_lx8(0, 0), 5);
  EXPECT_EQ(p.GetPixels(0, 0), (TRGB{10, 20, 30}));
}

TEST(BitmapPixels, FillRectClampsAndKeepsTheRest) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(20, 3, lx1g));
  // The right edge is clamped from 100 to 19. Pixels 0 to 2 share a byte with pixel 3 and must
  // keep their value.
  b.FillRect(3, 1, 100, 1, 1);
  for (int x = 0; x < 20; ++x) {
    EXPECT_FALSE(b.Pixels_lx1g(x, 0));
    EXPECT_EQ(b.Pixels_lx1g(x, 1), x >= 3);
  }
  TLXBitmap c;
  ASSERT_TRUE(c.Allocate(4, 4, lx48RGB));
  c.FillRect(-5, -5, 1, 1, 0xFFFFFF);
  EXPECT_EQ(c.Pixels_lx48RGB(1, 1).g, 65535);
  EXPECT_EQ(c.Pixels_lx48RGB(2, 2).g, 0);
}

TEST(BitmapAlpha, HasAlphaValidateRemovesFullChannel) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(3, 3, lx24RGB));
  EXPECT_FALSE(b.HasAlphaChannel());
  // AlphaChannel creates a missing channel, whereas AlphaChannelOpt only reports what is there.
  // Use the latter in checks, or the check itself changes the bitmap.
  b.AlphaChannel();  // created full
  EXPECT_TRUE(b.AlphaChannelOpt()->Full());
  EXPECT_TRUE(b.HasAlphaChannel());
  // With true, a channel that is opaque throughout is removed and reported as absent.
  EXPECT_FALSE(b.HasAlphaChannel(true));
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  b.SetAlpha(1, 1, 10);
  EXPECT_TRUE(b.HasAlphaChannel(true));
}

TEST(BitmapAlpha, MergeIsRoundedSoOpaqueKeepsItsColour) {
  // The result is (c * a + bg * (255 - a)) / 255. For 100 over 200 at 51 that is (5100 + 40800) /
  // 255 = 180.
  struct Case { uint8_t c, bg, a, want; } cases[] = {
      {255, 0, 255, 255}, {0, 255, 255, 0}, {200, 0, 0, 0}, {200, 50, 0, 50},
      {255, 0, 128, 128}, {0, 255, 128, 127}, {100, 200, 51, 180},
  };
  for (const auto& c : cases) {
    TLXBitmap b;
    // The same value goes into all three channels, so checking green is enough.
    ASSERT_TRUE(b.Allocate(1, 1, lx24RGB, (double)(c.c | c.c << 8 | c.c << 16)));
    b.SetAlpha(0, 0, c.a);
    b.RemoveAlphaChannel(true, TColor(c.bg | c.bg << 8 | c.bg << 16));
    EXPECT_EQ(b.GetPixels(0, 0).g, c.want) << int(c.c) << " over " << int(c.bg) << " at " << int(c.a);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  }
}

TEST(BitmapAlpha, AlphaLocationMovesToAndFromFourthByte) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(2, 1, lx24RGB, 0x0000FF));
  b.SetAlpha(1, 0, 77);
  b.SetAlphaLocation(iaRGBA);
  EXPECT_EQ(b.PixelFormat(), lx32RGB);
  EXPECT_EQ(b.AlphaLocation(), iaRGBA);
  EXPECT_EQ(b.Pixels_lx32RGB(1, 0).a, 77);
  // Pixel 0 was never given an alpha; the channel made for pixel 1 started out opaque.
  EXPECT_EQ(b.Pixels_lx32RGB(0, 0).a, 255);
  EXPECT_EQ(b.Pixels_lx32RGB(0, 0).r, 255);
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  b.SetAlphaLocation(iaAlphaChannel);
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  EXPECT_EQ(b.GetAlpha(1, 0), 77);
  TLXBitmap g;
  ASSERT_TRUE(g.Allocate(1, 1, lx8g));
  EXPECT_EQ(g.AlphaLocation(), iaAlphaChannel);
}

TEST(BitmapAlpha, SyncAlphaChannelFitsAndClears) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(4, 4, lx24RGB, 0xFFFFFF));
  b.SyncAlphaChannel(false, true);  // no channel and clearing: nothing
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  b.SyncAlphaChannel();
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  EXPECT_TRUE(b.AlphaChannelOpt()->Full());
  auto a = std::make_unique<TLXBitmap>();
  // Half the size of the bitmap in each direction, with only the top left pixel transparent.
  ASSERT_TRUE(a->Allocate(2, 2, lx8g, 255));
  a->SetPixels_lx8(0, 0, 0);
  b.ReplaceAlphaChannel(std::move(a));
  // The channel is stretched to 4 x 4, so its transparent pixel covers (0, 0) to (1, 1). Padding
  // it instead would leave (1, 1) opaque. The colours under alpha 0 are then cleared, while
  // visible ones stay.
  b.SyncAlphaChannel(false, true);
  EXPECT_EQ(b.AlphaChannelOpt()->Width(), 4);
  EXPECT_EQ(b.GetAlpha(1, 1), 0);
  EXPECT_EQ(b.GetPixels(1, 1), TRGB{});  // hidden colour cleared
  EXPECT_EQ(b.GetPixels(3, 3), (TRGB{255, 255, 255}));
}

TEST(BitmapAlpha, AlphaFollowsParentStorage) {
  TempFolderScope tmp;
  TLXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(8, 8, lx24RGB));
  // With a threshold of 0 the bitmap lives in a file, and its alpha channel goes the same way.
  EXPECT_EQ(b.AlphaChannel()->Location(), lxFile);
  b.SetAlpha(7, 7, 3);
  EXPECT_EQ(b.GetAlpha(7, 7), 3);
  EXPECT_TRUE(b.AlphaChannelOpt()->IsAlpha());
  EXPECT_EQ(b.AlphaChannelOpt()->AlphaChannel(), nullptr);  // no alpha of its own
}

TEST(BitmapCopy, AssignCopiesEverythingAcrossStores) {
  TempFolderScope tmp;
  // Runs the four pairings of memory and file for source and destination.
  for (int64_t srcMin : {int64_t(1) << 40, int64_t(0)})
    for (int64_t dstMin : {int64_t(1) << 40, int64_t(0)}) {
      TLXBitmap a, b;
      a.SetMinFileSize(srcMin);
      b.SetMinFileSize(dstMin);
      ASSERT_TRUE(a.Allocate(11, 7, lx8p));
      a.SetPalette(9, TRGB{1, 2, 3});
      WritePattern(a);
      a.SetAlpha(2, 3, 40);
      a.Params().DpiX = 72;
      a.SetBlackValue(3);
      b.Assign(a);
      EXPECT_EQ(CountPatternMismatches(b), 0);
      EXPECT_EQ(b.GetPalette(9), (TRGB{1, 2, 3}));
      EXPECT_EQ(b.GetAlpha(2, 3), 40);
      EXPECT_EQ(b.Params().DpiX, 72);
      EXPECT_EQ(b.BlackValue(), 3);
      EXPECT_TRUE(a.Equals(b));
      EXPECT_EQ(a.Hash(), b.Hash());
      // Where the copy lives depends on the destination's own threshold, not on where the source
      // was.
      EXPECT_EQ(b.Location(), dstMin == 0 ? lxFile : lxMemory);
      TLXBitmap c;
      c.AlphaChannel();
      c.AssignEx(a, false);
      TLXBitmap none;
      ASSERT_TRUE(none.Allocate(2, 2, lx8g));
      c.Assign(none);  // no alpha in the source: the destination's goes
      EXPECT_EQ(c.AlphaChannelOpt(), nullptr);
    }
}

TEST(BitmapCopy, AssignImageKeepsAlpha) {
  TLXBitmap a, b;
  ASSERT_TRUE(a.Allocate(3, 3, lx24RGB, 0x00FF00));
  ASSERT_TRUE(b.Allocate(3, 3, lx24RGB, 0, 60));
  // Unlike Assign, this leaves the destination's own alpha in place.
  b.AssignImage(a);
  EXPECT_EQ(b.GetPixels(1, 1).g, 255);
  EXPECT_EQ(b.GetAlpha(1, 1), 60);
}

TEST(BitmapCopy, RectangleConstructorClamps) {
  TLXBitmap src;
  ASSERT_TRUE(src.Allocate(10, 8, lx24RGB));
  WritePattern(src);
  src.SetAlpha(9, 7, 5);
  // The corners are inclusive and clamped to the source: columns 6 to 9 make 4 and rows 5 to 7
  // make 3.
  TLXBitmap part(src, 6, 5, 20, 30);  // reaches past the source
  EXPECT_EQ(part.Width(), 4);
  EXPECT_EQ(part.Height(), 3);
  EXPECT_EQ(part.GetPixels(0, 0), src.GetPixels(6, 5));
  EXPECT_EQ(part.GetPixels(3, 2), src.GetPixels(9, 7));
  EXPECT_EQ(part.GetAlpha(3, 2), 5);
  EXPECT_FALSE(part.Modified());
  TLXBitmap outside(src, 50, 50, 60, 60);
  EXPECT_TRUE(outside.IsEmpty());
  TLXBitmap bits;
  ASSERT_TRUE(bits.Allocate(20, 2, lx1g));
  bits.SetPixels_lx1g(13, 1, true);
  // Column 11 lies inside a byte, so the bits have to be shifted: source column 13 becomes column
  // 2.
  TLXBitmap bpart(bits, 11, 0, 15, 1);
  EXPECT_TRUE(bpart.Pixels_lx1g(2, 1));
  EXPECT_FALSE(bpart.Pixels_lx1g(1, 1));
}

TEST(BitmapCopy, CopyFromMemoryChecksRowLength) {
  const uint8_t buf[2][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}};  // 1 × 2 lx24RGB, rows of 4 bytes
  TLXBitmap b;
  EXPECT_FALSE(b.CopyFromMemory(nullptr, 1, 2, lx24RGB, lxboTOPLEFT, 4));
  EXPECT_FALSE(b.CopyFromMemory(buf, 1, 2, lx24RGB, lxboTOPLEFT, 2));  // shorter than one pixel row
  ASSERT_TRUE(b.CopyFromMemory(buf, 1, 2, lx24RGB, lxboTOPLEFT, 4));
  EXPECT_EQ(b.GetPixels(0, 1), (TRGB{4, 5, 6}));
  // With rows of 3 bytes the second row is bytes 3 to 5, that is 0, 4, 5. From the bottom left,
  // that second row is the top one.
  ASSERT_TRUE(b.CopyFromMemory(buf, 1, 2, lx24RGB, lxboBOTTOMLEFT, 3));  // exactly the pixels
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{0, 4, 5}));
}

TEST(BitmapCopy, HashCoversPixelsPaletteAndAlphaButNotPadding) {
  TLXBitmap a, b;
  ASSERT_TRUE(a.Allocate(3, 2, lx1g));
  ASSERT_TRUE(b.Allocate(3, 2, lx1g));
  // 0x1F leaves the top three bits, the only pixels of this row, at 0.
  static_cast<uint8_t*>(b.GetScanline(0))[0] = 0x1F;  // only padding bits
  EXPECT_EQ(a.Hash(), b.Hash());
  EXPECT_TRUE(a.Equals(b));
  b.SetPixels_lx1g(2, 0, true);
  EXPECT_NE(a.Hash(), b.Hash());
  EXPECT_FALSE(a.Equals(b));
  TLXBitmap c, d;
  ASSERT_TRUE(c.Allocate(2, 2, lx8g));
  ASSERT_TRUE(d.Allocate(2, 2, lx8g));
  // A fully opaque channel has to hash like no channel at all.
  d.AlphaChannel();  // full: no difference
  EXPECT_EQ(c.Hash(), d.Hash());
  d.SetAlpha(0, 0, 1);
  EXPECT_NE(c.Hash(), d.Hash());
  TLXBitmap e;
  ASSERT_TRUE(e.Allocate(2, 2, lx8p));
  TLXBitmap f;
  f.Assign(e);
  f.SetPalette(0, TRGB{1, 0, 0});
  EXPECT_NE(e.Hash(), f.Hash());
  TLXBitmap g;
  ASSERT_TRUE(g.Allocate(2, 2, lx16g));
  EXPECT_NE(c.Hash(), g.Hash());  // size and format count
  EXPECT_EQ(c.Hash().size(), 32u);
}

TEST(BitmapCopy, SwitchSwapAndStates) {
  TempFolderScope tmp;
  TLXBitmap a, b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(a.Allocate(4, 4, lx8g, 1));
  ASSERT_TRUE(b.Allocate(6, 2, lx24RGB, 0xFF));
  // The storage goes along with the pixels, so a is now the one in a file.
  a.Swap(b);
  EXPECT_EQ(a.Width(), 6);
  EXPECT_EQ(a.Location(), lxFile);
  EXPECT_EQ(b.Pixels_lx8(3, 3), 1);
  a.SaveState();
  a.Fill(0.0);
  EXPECT_EQ(a.SavedStatesCount(), 1);
  ASSERT_TRUE(a.RestoreState());
  EXPECT_EQ(a.GetPixels(5, 1).r, 255);
  // Restoring used up the one saved state, so a second attempt finds none.
  EXPECT_FALSE(a.RestoreState());
  TLXBitmap c;
  a.SwitchTo(c);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(c.Width(), 6);
  // After the switch only c may still hold a file; the saved state and the emptied bitmap must
  // leave none behind.
  EXPECT_EQ(tmp.FileCount(), c.Location() == lxFile ? 1 : 0);
}

TEST(BitmapCopy, IsSizeAndEmpty) {
  TLXBitmap b;
  // These are the values of a bitmap that was never allocated. Location reports lxFile although
  // there are no pixels yet.
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Location(), lxFile);
  EXPECT_EQ(b.Origin(), lxboBOTTOMLEFT);
  EXPECT_EQ(b.BitAlignment(), 32);
  EXPECT_EQ(b.MemoryAllocator(), lxmaAuto);
  EXPECT_EQ(b.PaletteUsed(), 256);
  EXPECT_EQ(b.DefaultDitherMethod(), lxThreshold);
  EXPECT_EQ(b.CanvasCurrentAlpha(), -1);
  EXPECT_FALSE(b.Modified());
  ASSERT_TRUE(b.Allocate(3, 4, lx16g));
  EXPECT_TRUE(b.IsSize(3, 4, lx16g));
  EXPECT_FALSE(b.IsSize(3, 4, lx8g));
  EXPECT_TRUE(b.Modified());
}

TEST(BitmapFormat, CheckFormatPreferences) {
  TLXBitmap b;
  // An empty set of formats sets no limit, so any bitmap passes, even one without pixels.
  EXPECT_TRUE(b.CheckFormat({}, false));
  ASSERT_TRUE(b.Allocate(2, 2, lxCIELab));
  EXPECT_TRUE(b.CheckFormat({}, false));
  // Without leave to convert, a format outside the set is only reported and the pixels stay as
  // they are.
  EXPECT_FALSE(b.CheckFormat({lx24RGB}, false));
  EXPECT_EQ(b.PixelFormat(), lxCIELab);
  EXPECT_TRUE(b.CheckFormat({lx24RGB}, true));
  EXPECT_EQ(b.PixelFormat(), lx24RGB);
  // lx24RGB prefers lxCMYK over lx8g.
  EXPECT_TRUE(b.CheckFormat({lx8g, lxCMYK}, true));
  EXPECT_EQ(b.PixelFormat(), lxCMYK);
  // Nothing preferred allowed: the richest allowed format, never lxNull.
  TLXBitmap g;
  ASSERT_TRUE(g.Allocate(2, 2, lx1g));
  EXPECT_TRUE(g.CheckFormat({lx8p, lx32RGB}, true));
  EXPECT_EQ(g.PixelFormat(), lx32RGB);
  TLXBitmap n;
  ASSERT_TRUE(n.Allocate(2, 2, lx8g, 9));
  // lxNull is no format to convert to, so the call fails and keeps both format and pixels.
  EXPECT_FALSE(n.CheckFormat({lxNull}, true));
  EXPECT_EQ(n.PixelFormat(), lx8g);
  EXPECT_EQ(n.Pixels_lx8(1, 1), 9);
}

TEST(BitmapMaskCopy, FromMaskBothDepths) {
  TLXMask m(10, 3, 1, 0);
  m.SetPixel(9, 2, 1);
  TLXBitmap b;
  b.CopyFromTLXMask(&m);
  EXPECT_EQ(b.PixelFormat(), lx1g);
  EXPECT_TRUE(b.Pixels_lx1g(9, 2));
  EXPECT_FALSE(b.Pixels_lx1g(8, 2));
  TLXMask m8(4, 4, 8, 255);
  b.CopyFromTLXMask(&m8);
  EXPECT_EQ(b.PixelFormat(), lx8g);
  EXPECT_TRUE(b.Full());
  // A null mask changes nothing: the copy of m8 is still there.
  b.CopyFromTLXMask(nullptr);
  EXPECT_EQ(b.Pixels_lx8(2, 2), 255);
  // An alpha channel stays lx8g even when the mask has one bit per pixel, so a set bit is widened
  // to 255.
  auto alpha = TLXBitmap::CreateAsAlphaChannel(10, 3, lxMemory);
  alpha->CopyFromTLXMask(&m);
  EXPECT_EQ(alpha->PixelFormat(), lx8g);
  EXPECT_EQ(alpha->Pixels_lx8(9, 2), 255);
  EXPECT_EQ(alpha->Pixels_lx8(0, 0), 0);
}

}  // namespace
