// The image processor's pixel work and its undo stack, on small fixtures checked pixel by pixel.
#include "model/bitmap.h"
#include "model/mask.h"
#include "model/proc/image_proc.h"
#include "model/proc/undo_stack.h"
#include "../common/run_tool.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
// 8 × 6, every pixel distinct: r = 20 x + 60, g = 20 y + 60, b = 100 + x + 8 y.
TRGB FixturePixel(int x, int y) { return TRGB{uint8_t(100 + x + 8 * y), uint8_t(20 * y + 60), uint8_t(20 * x + 60)}; }
// Larger sizes repeat the 8 × 6 tile, so 40 × 30 holds five tiles each way. The highest channel
// value is 200, so nothing wraps in uint8_t. A failed ASSERT leaves only this helper.
void MakeFixture(TLXBitmap& b, int w = 8, int h = 6) {
  ASSERT_TRUE(b.Allocate(w, h, lx24RGB));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixels_lx24RGB(x, y, FixturePixel(x % 8, y % 6));
}
bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
// Counts pixels by brightness. The weights add up to 1000 and 500 rounds to nearest, so the index
// stays within 0 to 255. The fixture's first pixel, r 60, g 60, b 100, gives 65060 / 1000 = 65.
std::array<int, 256> LumaHistogram(TLXBitmap& b) {
  std::array<int, 256> h{};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      TRGB p = b.GetPixelRGB(x, y);
      ++h[(p.r * 299 + p.g * 587 + p.b * 114 + 500) / 1000];
    }
  return h;
}
}  // namespace

TEST(ImageProc, CropToSelectionKeepsTheSelectedPixelsExactly) {
  TLXBitmap b;
  MakeFixture(b);
  TLXMask sel(8, 6, 8, 0);
  // Selects columns 2 to 5 and rows 1 to 3, both ends included, which gives the 4 × 3 result;
  // result pixel (x, y) comes from source pixel (x + 2, y + 1).
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 5; ++x) sel.SetPixel(x, y, 255);
  ASSERT_TRUE(LXCropToSelection(b, sel));
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(Same(b.GetPixelRGB(x, y), FixturePixel(x + 2, y + 1))) << x << "," << y;

  // A non-rectangular selection with a fill colour paints what lies outside it.
  TLXBitmap c;
  MakeFixture(c);
  TLXMask diag(8, 6, 8, 0);
  // Two single pixels span columns 1 to 3 and rows 1 to 2, so the crop is 3 × 2 although only two
  // of its six pixels are selected.
  diag.SetPixel(1, 1, 255);
  diag.SetPixel(3, 2, 255);
  // The colour is an integer with red in the low byte, so 0x0000FF is red, while TRGB lists blue
  // first and shows it as {0, 0, 255}.
  ASSERT_TRUE(LXCropToSelection(c, diag, false, 0x0000FF));
  ASSERT_EQ(c.Width(), 3);
  ASSERT_EQ(c.Height(), 2);
  EXPECT_TRUE(Same(c.GetPixelRGB(0, 0), FixturePixel(1, 1)));
  EXPECT_TRUE(Same(c.GetPixelRGB(2, 1), FixturePixel(3, 2)));
  EXPECT_TRUE(Same(c.GetPixelRGB(1, 0), TRGB{0, 0, 255}));

  // Nothing selected: nothing changes.
  TLXBitmap d;
  MakeFixture(d);
  const std::string before = d.Hash();
  TLXMask none(8, 6, 8, 0);
  // The false return tells the caller that there was no edit, and the equal hash shows that the
  // bitmap was not touched on the way.
  EXPECT_FALSE(LXCropToSelection(d, none));
  EXPECT_EQ(d.Hash(), before);
}

TEST(ImageProc, QuarterTurnsMovePixelsExactly) {
  // Counter-clockwise: the top-right corner comes to the top-left.
  const struct { double angle; int w, h; int (*mapX)(int, int); int (*mapY)(int, int); } cases[] = {
      {90, 6, 8, [](int x, int y) { return y; }, [](int x, int y) { return 7 - x; }},
      {-90, 6, 8, [](int x, int y) { return 5 - y; }, [](int x, int y) { return x; }},
      {180, 8, 6, [](int x, int y) { return 7 - x; }, [](int x, int y) { return 5 - y; }},
      {450, 6, 8, [](int x, int y) { return y; }, [](int x, int y) { return 7 - x; }},
  };
  // The maps take a source position to its place in the result. For 90 degrees, source (7, 0) goes
  // to column 0, row 7 - 7 = 0. 450 degrees must give the same result as 90.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    TLXBitmap b;
    MakeFixture(b);
    ASSERT_TRUE(LXRotate(b, c.angle, true, clWhite));
    ASSERT_EQ(b.Width(), c.w);
    ASSERT_EQ(b.Height(), c.h);
    // Exact equality is required because a quarter turn only moves pixels; any interpolation or
    // shift by one pixel would fail here.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_TRUE(Same(b.GetPixelRGB(c.mapX(x, y), c.mapY(x, y)), FixturePixel(x, y))) << x << "," << y;
  }
  TLXBitmap b;
  MakeFixture(b);
  const std::string h = b.Hash();
  // Four quarter turns make a full circle, so both size and pixels must return to the start.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(LXRotate(b, 90));
  EXPECT_EQ(b.Hash(), h);
  TLXBitmap empty;
  EXPECT_FALSE(LXRotate(empty, 90));
  // NaN compares false with everything, so range checks alone would let it through; it has to be
  // refused explicitly.
  EXPECT_FALSE(LXRotate(b, std::nan("")));
}

TEST(ImageProc, AnyAngleEnlargesTheCanvasWithTheBackground) {
  TLXBitmap b;
  MakeFixture(b, 40, 30);
  ASSERT_TRUE(LXRotate(b, 30, true, 0x00FF00));  // green background
  // |40 cos 30| + |30 sin 30| = 49.6; |40 sin 30| + |30 cos 30| = 45.98
  EXPECT_EQ(b.Width(), 50);
  EXPECT_EQ(b.Height(), 46);
  // The source's corners end up on the edges of the larger canvas, so the canvas corners are
  // covered by no source pixel and show the background.
  EXPECT_TRUE(Same(b.GetPixelRGB(0, 0), TRGB{0, 255, 0}));
  EXPECT_TRUE(Same(b.GetPixelRGB(49, 45), TRGB{0, 255, 0}));
  // The centre stays where it was: a 2 × 2 area round it matches the source's centre.
  TLXBitmap src;
  MakeFixture(src, 40, 30);
  // (20, 15) is the middle of 40 × 30 and (25, 23) the middle of 50 × 46. Neighbouring fixture
  // rows differ by 20 in green, so a tolerance of 30 allows for interpolation between them.
  const TRGB want = src.GetPixelRGB(20, 15), got = b.GetPixelRGB(25, 23);
  EXPECT_NEAR(got.g, want.g, 30);
  // The image's own alpha follows: the corners become transparent.
  TLXBitmap a;
  MakeFixture(a, 40, 30);
  // Called for its effect: it gives the bitmap an alpha channel, without which there would be none
  // to rotate.
  a.AlphaChannel();
  ASSERT_TRUE(LXRotate(a, 30));
  ASSERT_NE(a.AlphaChannelOpt(), nullptr);
  EXPECT_EQ(a.GetAlpha(0, 0), 0);
  // The middle stays fully opaque, so only the area outside the turned image loses its alpha.
  EXPECT_EQ(a.GetAlpha(25, 23), 255);
}

TEST(ImageProc, AnyAngleMatchesImageMagick) {
  if (RunTool("command -v magick || command -v convert-im6.q16").status != 0) GTEST_SKIP() << "no ImageMagick";
  // Prefers the magick command and falls back to the older name; the output ends with a line
  // break, which is cut off before the name goes into a command line.
  const std::string im = RunTool("command -v magick >/dev/null && echo magick || echo convert-im6.q16").out;
  const std::string tool = im.substr(0, im.find('\n'));
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time from sharing the folder.
  const fs::path dir = fs::temp_directory_path() / ("lxrot" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A smooth image: half a pixel of placement difference costs little.
  TLXBitmap b(48, 36, lx24RGB);
  // Red rises by 5 a column and green by 6 a row, reaching 235 and 210, so nothing wraps. Half a
  // pixel of shift along either axis then changes one channel by about 3 at most.
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x) b.SetPixels_lx24RGB(x, y, TRGB{128, uint8_t(y * 6), uint8_t(x * 5)});
  {
    // A binary PPM file stores red, green and blue in that order, the reverse of the TRGB fields,
    // so each channel is written by name.
    std::ofstream f(dir / "src.ppm", std::ios::binary);
    f << "P6\n48 36\n255\n";
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x) { TRGB p = b.GetPixelRGB(x, y); f.put(char(p.r)).put(char(p.g)).put(char(p.b)); }
  }
  // ImageMagick turns clockwise for positive angles.
  ASSERT_EQ(RunTool(tool + " " + (dir / "src.ppm").string() + " -background white -rotate -25 " + (dir / "im.ppm").string()).status, 0);
  // Opposite sign to the command above, so that both turn the image the same way.
  ASSERT_TRUE(LXRotate(b, 25, true, clWhite));
  std::ifstream in(dir / "im.ppm", std::ios::binary);
  std::string magic;
  int w, h, mx;
  in >> magic >> w >> h >> mx;
  // Exactly one whitespace character separates the header from the pixels. Left unread, it would
  // shift every channel by one byte.
  in.get();
  // The two may round the enlarged canvas differently, so one pixel of difference is accepted.
  EXPECT_NEAR(w, b.Width(), 1);
  EXPECT_NEAR(h, b.Height(), 1);
  std::vector<uint8_t> px(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), px.size());
  // Compare the inner part (edges differ by the half-pixel placement of each tool).
  double sum = 0;
  int n = 0;
  // Covers the middle half in each direction. The sizes differ by one pixel at most, so these
  // positions also lie inside the rotated bitmap.
  for (int y = h / 4; y < 3 * h / 4; ++y)
    for (int x = w / 4; x < 3 * w / 4; ++x) {
      const TRGB p = b.GetPixelRGB(x, y);
      const uint8_t* q = &px[(size_t(y) * w + x) * 3];
      sum += std::abs(p.r - q[0]) + std::abs(p.g - q[1]) + std::abs(p.b - q[2]);
      n += 3;
    }
  // The mean difference per channel must stay below 3 of 255 levels; a turn the wrong way or a
  // misplaced centre would go far beyond that.
  EXPECT_LT(sum / n, 3.0) << w << "x" << h << " vs " << b.Width() << "x" << b.Height();
  fs::remove_all(dir);
}

TEST(ImageProc, EnhanceStretchesTheHistogram) {
  TLXBitmap b;
  MakeFixture(b);
  const auto before = LumaHistogram(b);
  // The bounds start reversed, so the first level that occurs sets both of them.
  int lo0 = 255, hi0 = 0;
  for (int v = 0; v < 256; ++v) if (before[v]) { lo0 = std::min(lo0, v); hi0 = std::max(hi0, v); }
  ASSERT_TRUE(LXAutoImageEnhance1(b, 60, 20, 25, 2));
  const auto after = LumaHistogram(b);
  EXPECT_NE(before, after);
  int lo = 255, hi = 0;
  for (int v = 0; v < 256; ++v) if (after[v]) { lo = std::min(lo, v); hi = std::max(hi, v); }
  // The fixture's brightness runs from 65 to 170, a spread of 105, so the result must span more
  // than 157 levels.
  EXPECT_GT(hi - lo, (hi0 - lo0) * 3 / 2);
  // Order of brightness is kept.
  EXPECT_LT(b.GetPixelRGB(0, 0).r, b.GetPixelRGB(7, 5).r);

  // A single brightness leaves nothing to stretch: the spread is zero, and the call must report
  // that it made no change.
  TLXBitmap flat(8, 6, lx24RGB, 0x808080);
  const std::string h = flat.Hash();
  EXPECT_FALSE(LXAutoImageEnhance1(flat));
  EXPECT_EQ(flat.Hash(), h);
  // A full-range image is left alone.
  TLXBitmap ramp(256, 1, lx24RGB);
  for (int x = 0; x < 256; ++x) ramp.SetPixels_lx24RGB(x, 0, TRGB{uint8_t(x), uint8_t(x), uint8_t(x)});
  const std::string r = ramp.Hash();
  // The return value is deliberately not checked; what counts is that the pixels stay the same.
  LXAutoImageEnhance1(ramp, 256, 20, 0, 0);
  EXPECT_EQ(ramp.Hash(), r);
}

TEST(ImageProc, AutoCropFindsTheContentWithinTolerance) {
  TLXBitmap b(8, 6, lx24RGB, 0);
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) b.SetPixels_lx24RGB(x, y, FixturePixel(x, y));
  b.SetPixels_lx24RGB(7, 5, TRGB{8, 8, 8});  // noise within the tolerance
  // The returned rectangle is in the coordinates of the image before the crop and includes both
  // corners, so columns 2 to 4 make a width of 3. The noise pixel must not stretch it to (7, 5).
  const TLXProcRect r = LXAutoCrop(b, 10, clBlack, true, false, 0);
  EXPECT_EQ(r.x1, 2);
  EXPECT_EQ(r.y1, 1);
  EXPECT_EQ(r.x2, 4);
  EXPECT_EQ(r.y2, 3);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 3);
  EXPECT_TRUE(Same(b.GetPixelRGB(0, 0), FixturePixel(2, 1)));
  EXPECT_TRUE(Same(b.GetPixelRGB(2, 2), FixturePixel(4, 3)));
  // All background: nothing changes.
  TLXBitmap black(8, 6, lx24RGB, 0);
  // An empty rectangle is how the caller learns that no content was found; the bitmap keeps its
  // size.
  EXPECT_TRUE(LXAutoCrop(black).Empty());
  EXPECT_EQ(black.Width(), 8);
}

TEST(ImageProc, CanvasResizeKeepsContentTopLeft) {
  TLXBitmap b;
  MakeFixture(b);
  ASSERT_TRUE(LXCanvasResize(b, 12, 9, 0x0000FF, 255));
  ASSERT_EQ(b.Width(), 12);
  ASSERT_EQ(b.Height(), 9);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_TRUE(Same(b.GetPixelRGB(x, y), FixturePixel(x, y)));
  // The corner lies beyond the old image in both directions and (9, 0) beyond it only to the
  // right, so both kinds of new area are checked.
  EXPECT_TRUE(Same(b.GetPixelRGB(11, 8), TRGB{0, 0, 255}));
  EXPECT_TRUE(Same(b.GetPixelRGB(9, 0), TRGB{0, 0, 255}));
  EXPECT_EQ(b.GetAlpha(11, 8), 255);
  // A zero width is refused with false.
  EXPECT_FALSE(LXCanvasResize(b, 0, 5));
}

TEST(ImageProc, SoftShadowFallsBelowRightAndFades) {
  TLXBitmap b;
  MakeFixture(b);
  ASSERT_TRUE(LXSoftShadow(b, 4, 4, 100, 128));
  // Both sides grow by 8 pixels to make room for the shadow, while the image keeps its place at
  // the top left.
  ASSERT_EQ(b.Width(), 16);
  ASSERT_EQ(b.Height(), 14);
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  // The image itself is untouched and opaque.
  EXPECT_TRUE(Same(b.GetPixelRGB(3, 2), FixturePixel(3, 2)));
  EXPECT_EQ(b.GetAlpha(3, 2), 255);
  // Below-right of the image: dark shadow, fading outwards; far corners clear.
  EXPECT_GT(b.GetAlpha(9, 8), 100);
  EXPECT_TRUE(Same(b.GetPixelRGB(9, 8), TRGB{0, 0, 0}));
  // (9, 8) lies just outside the 8 × 6 image and (13, 12) further out, so the alpha must fall
  // between them.
  EXPECT_GT(b.GetAlpha(9, 8), b.GetAlpha(13, 12));
  EXPECT_EQ(b.GetAlpha(15, 0), 0);
  EXPECT_EQ(b.GetAlpha(0, 13), 0);
  // Flattened onto white the transparent corner becomes white.
  LXFlattenAlpha(b, clWhite);
  // Once blended onto the colour, the image no longer needs its alpha channel, and it is removed.
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  EXPECT_TRUE(Same(b.GetPixelRGB(15, 0), TRGB{255, 255, 255}));
}

TEST(ImageProc, IntensityAddsAndClamps) {
  const struct { int dr, dg, db; TRGB in, out; } cases[] = {
      {10, -10, 0, {100, 100, 100}, {100, 90, 110}},
      {200, 0, -200, {50, 50, 50}, {0, 50, 250}},     // blue clamped to 0
      {0, 0, 0, {1, 2, 3}, {1, 2, 3}},
      {-255, -255, -255, {9, 9, 9}, {0, 0, 0}},
      {255, 255, 255, {9, 9, 9}, {255, 255, 255}},
  };
  // The changes are given as red, green, blue, but TRGB lists blue first: adding 10, -10, 0 to
  // {100, 100, 100} gives {100, 90, 110}, where 110 is red.
  for (const auto& c : cases) {
    TLXBitmap b(1, 1, lx24RGB);
    b.SetPixels_lx24RGB(0, 0, c.in);
    ASSERT_TRUE(LXIntensityRGBall(b, c.dr, c.dg, c.db));
    EXPECT_TRUE(Same(b.GetPixelRGB(0, 0), c.out)) << c.dr << " " << c.dg << " " << c.db;
  }
  TLXBitmap t(1, 1, lx24RGB, 0x808080);
  // Red is the low byte, 0x80, and falls short of 255 by 127, so red goes from 128 to 1. The other
  // two bytes are 255 and take nothing away.
  ASSERT_TRUE(LXTint(t, 0xFFFF80));  // r = 0x80: red loses 127
  EXPECT_TRUE(Same(t.GetPixelRGB(0, 0), TRGB{128, 128, 1}));
}

TEST(UndoStack, UndoAndRedoRestoreBitForBit) {
  TLXUndoStack u;
  TLXBitmap b;
  MakeFixture(b);
  // One alpha value that differs from the rest shows later whether undo restores the alpha channel
  // as well as the colours.
  b.AlphaChannel()->SetPixels_lx8(1, 1, 7);
  const std::string h0 = b.Hash();
  // A step is saved before the edit, so it holds the state to return to, and its caption names the
  // edit that follows.
  u.SaveUndo(b, "CropSel 0");
  ASSERT_TRUE(LXAutoImageEnhance1(b));
  // Still part of the first edit, so undoing it must bring a removed channel back and redoing it
  // must take the channel away again.
  b.RemoveAlphaChannel();
  const std::string h1 = b.Hash();
  u.SaveUndo(b, "AutoImageEnhance1 1");
  ASSERT_TRUE(LXRotate(b, 90));
  const std::string h2 = b.Hash();
  EXPECT_EQ(u.UndoCount(), 2);
  EXPECT_EQ(u.UndoCaption(), "AutoImageEnhance1 1");

  // With true, the current state is kept as a redo step before the older one is restored; the redo
  // checks below depend on this.
  ASSERT_TRUE(u.Undo(b, true));
  EXPECT_EQ(b.Hash(), h1);
  ASSERT_TRUE(u.Undo(b, true));
  EXPECT_EQ(b.Hash(), h0);
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  EXPECT_EQ(b.GetAlpha(1, 1), 7);
  // With no step left, Undo reports false.
  EXPECT_FALSE(u.Undo(b, true));
  EXPECT_EQ(u.RedoCount(), 2);
  ASSERT_TRUE(u.Redo(b, true));
  EXPECT_EQ(b.Hash(), h1);
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  ASSERT_TRUE(u.Redo(b, true));
  EXPECT_EQ(b.Hash(), h2);
  // Each redo put its undo step back, so both edits can be undone again.
  EXPECT_EQ(u.UndoCount(), 2);
  // A new edit forgets what could be redone.
  ASSERT_TRUE(u.Undo(b, true));
  // Redo steps belong to the state before this edit, so saving a new undo step has to discard
  // them.
  u.SaveUndo(b);
  EXPECT_FALSE(u.CanRedo());
  // Redo without saving an undo step.
  TLXUndoStack v;
  v.SaveRedo(b);
  ASSERT_TRUE(v.Redo(b, false));
  EXPECT_FALSE(v.CanUndo());
}

TEST(UndoStack, LimitDropsTheOldestSteps) {
  TLXUndoStack u;
  u.SetUndoLimit(3);
  TLXBitmap b(2, 2, lx24RGB);
  for (int i = 0; i < 5; ++i) {
    // The fill value equals the step number, so the pixels tell which step was restored.
    b.Fill(double(i));
    u.SaveUndo(b, std::to_string(i));
  }
  EXPECT_EQ(u.UndoCount(), 3);
  EXPECT_EQ(u.UndoCaption(), "4");
  // Five saves with a limit of 3 leave steps 2, 3 and 4. Three undos go back through 4 and 3 to 2.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(u.Undo(b, false));
  EXPECT_EQ(b.GetPixelRGB(0, 0).r, 2);  // steps 0 and 1 are gone
  u.SetUndoLimit(0);
  // A limit of 0 is raised to 1, so one step can still be undone.
  EXPECT_EQ(u.UndoLimit(), 1);
}

#include "model/proc/layer_stream.h"

TEST(LayerStream, RoundTripAndDamagedStreams) {
  TLXBitmap base;
  MakeFixture(base);
  TLXBitmap grey(3, 2, lx8g, 77);
  grey.AlphaChannel()->SetPixels_lx8(1, 1, 9);
  // The second layer differs from the first in format, alpha, name and visibility, and has a
  // negative position, so a field that is lost or read as unsigned shows up.
  const std::vector<TLXLayerSource> src = {{&base, 0, 0, "", true, true}, {&grey, -4, 7, "Layer 1", false, true}};
  const std::vector<uint8_t> s = LXWriteLayerStream(src);
  std::vector<TLXLayerRecord> back;
  ASSERT_TRUE(LXReadLayerStream(s.data(), s.size(), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Bitmap->Hash(), base.Hash());
  EXPECT_EQ(back[1].PosX, -4);
  EXPECT_EQ(back[1].PosY, 7);
  EXPECT_EQ(back[1].Name, "Layer 1");
  EXPECT_FALSE(back[1].Visible);
  EXPECT_EQ(back[1].Bitmap->PixelFormat(), lx24RGB);  // written as colour
  EXPECT_EQ(back[1].Bitmap->GetPixelRGB(2, 1).g, 77);
  EXPECT_EQ(back[1].Bitmap->GetAlpha(1, 1), 9);
  // Writing the layers that were read must give the same bytes again, so nothing stored in the
  // stream is lost or changed by reading.
  EXPECT_EQ(LXWriteLayerStream({{back[0].Bitmap.get(), 0, 0, "", true, true},
                                {back[1].Bitmap.get(), -4, 7, "Layer 1", false, true}}),
            s);
  // Every truncation fails cleanly; so do sizes the stream cannot hold.
  for (size_t cut = 0; cut < s.size(); ++cut) {
    std::vector<TLXLayerRecord> out;
    EXPECT_FALSE(LXReadLayerStream(s.data(), cut, out)) << cut;
    EXPECT_TRUE(out.empty());
  }
  // Layer 0 starts at 12: position 12..19, flags 20..21, name length 22..25, width 26..29.
  const struct { size_t at; uint8_t v; } patches[] = {
      {0, 'X'},    // magic
      {8, 0},      // no layers
      {9, 0x10},   // 4097 layers
      {22, 0xFF},  // a name longer than the stream
      {23, 0x10},  // a name over the limit
      {27, 0xFF},  // more pixels than the stream holds
      {28, 0x01},  // wider than the limit
  };
  for (const auto& p : patches) {
    // Each patch starts from a fresh copy, so every bad field has to be caught by itself. Numbers
    // are stored low byte first: a 1 at offset 28 turns the width of 8 into 65536 + 8 = 65544.
    std::vector<uint8_t> bad = s;
    bad[p.at] = p.v;
    std::vector<TLXLayerRecord> out;
    EXPECT_FALSE(LXReadLayerStream(bad.data(), bad.size(), out)) << p.at;
  }
}
