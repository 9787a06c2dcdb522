// The pack's Qt side: bitmap <-> QImage, the single-image view, the status bar.
#include "app_test_env.h"

#include "model/bitmap.h"
#include "pack/imageview.h"
#include "pack/qimage_convert.h"
#include "pack/statusbar.h"

#include <QTest>
#include <cstring>

// Each case fills one pixel with raw bytes. In 24 and 32 bits blue comes first, so {10, 20, 30}
// reads as red 30, green 20, blue 10. The 48-bit row starts with red, and of each little-endian
// sample only the high byte survives: 0x00, 0x11 becomes 0x11.
TEST_F(AppTest, BitmapToQImageForEachKindOfRow) {
  const struct { TLXPixelFormat pf; std::vector<uint8_t> px; QRgb expect; } cases[] = {
      {lx24RGB, {10, 20, 30}, qRgb(30, 20, 10)},
      {lx32RGB, {10, 20, 30, 0}, qRgb(30, 20, 10)},
      {lx8g, {77}, qRgb(77, 77, 77)},
      {lx1g, {0x80}, qRgb(255, 255, 255)},
      {lx48RGB, {0x00, 0x11, 0x00, 0x22, 0x00, 0x33}, qRgb(0x11, 0x22, 0x33)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LXPixelFormatName(c.pf));
    TLXBitmap b;
    ASSERT_TRUE(b.Allocate(3, 2, c.pf));
    std::memcpy(b.GetScanline(1), c.px.data(), c.px.size());
    QImage img = LXBitmapToQImage(b);
    ASSERT_EQ(img.size(), QSize(3, 2));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(0, 1), c.expect);
    // Row 0 was never written, so black here shows both that Allocate clears the rows and that the
    // conversion does not flip them.
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  }
  TLXBitmap p;
  ASSERT_TRUE(p.Allocate(2, 1, lx8p));
  p.SetPalette(5, TRGB{1, 2, 3});
  // Pixel 1 takes palette entry 5, whose members are blue, green, red in that order; hence {1, 2,
  // 3} comes out as qRgb(3, 2, 1).
  static_cast<uint8_t*>(p.GetScanline(0))[1] = 5;
  EXPECT_EQ(LXBitmapToQImage(p).pixel(1, 0), qRgb(3, 2, 1));
  TLXBitmap empty;
  EXPECT_TRUE(LXBitmapToQImage(empty).isNull());
}

TEST_F(AppTest, QImageRoundTripKeepsPixelsAndAlpha) {
  QImage src(5, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) src.setPixel(x, y, qRgba(x * 50, y * 60, 200, x == 2 ? 0 : 255));
  TLXBitmap b;
  ASSERT_TRUE(LXQImageToBitmap(src, b));
  EXPECT_EQ(b.PixelFormat(), lx24RGB);
  ASSERT_NE(b.AlphaChannelOpt(), nullptr);
  // The alpha channel is a bitmap of its own with one byte per pixel, and column 2 is the only
  // transparent one.
  EXPECT_EQ(static_cast<uint8_t*>(b.AlphaChannelOpt()->GetScanline(3))[2], 0);
  QImage back = LXBitmapToQImage(b);
  EXPECT_EQ(back.format(), QImage::Format_ARGB32);
  EXPECT_EQ(back.pixel(4, 3), src.pixel(4, 3));
  EXPECT_EQ(qAlpha(back.pixel(2, 1)), 0);
  // With false the alpha is ignored, and the colour kept under the transparent pixel shows again:
  // 2 * 50, 1 * 60, 200.
  EXPECT_EQ(LXBitmapToQImage(b, false).pixel(2, 1), qRgb(100, 60, 200));

  // An opaque image loses a stale alpha channel.
  QImage rgb(2, 2, QImage::Format_RGB32);
  rgb.fill(qRgb(9, 8, 7));
  // b still carries the alpha of the ARGB image, so reusing it is what makes this check work.
  ASSERT_TRUE(LXQImageToBitmap(rgb, b));
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  EXPECT_EQ(LXBitmapToQImage(b).pixel(1, 1), qRgb(9, 8, 7));

  QImage gray(3, 1, QImage::Format_Grayscale8);
  gray.fill(123);
  ASSERT_TRUE(LXQImageToBitmap(gray, b));
  EXPECT_EQ(b.PixelFormat(), lx8g);
  QImage mono(9, 1, QImage::Format_Mono);
  mono.fill(0);
  // Pixel 8 is the first one in the second byte of a 1-bit row, so the copy has to go past a byte
  // boundary.
  mono.setPixel(8, 0, 1);
  ASSERT_TRUE(LXQImageToBitmap(mono, b));
  EXPECT_EQ(b.PixelFormat(), lx1g);
  EXPECT_EQ(LXBitmapToQImage(b).pixel(8, 0), mono.pixel(8, 0));
  EXPECT_FALSE(LXQImageToBitmap(QImage(), b));
}

TEST_F(AppTest, ImageViewFitsAndZooms) {
  TLumivexView v;
  v.resize(220, 120);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  ASSERT_TRUE(v.IEBitmap().Allocate(400, 100, lx24RGB));
  v.Update();
  EXPECT_FALSE(v.IsEmpty());
  const QSize vp = v.viewport()->size();
  v.Fit();
  // The smaller ratio wins, so that the whole image is visible: a 220 x 120 viewport would give 55
  // and 120, hence 55.
  EXPECT_DOUBLE_EQ(v.Zoom(), std::min(vp.width() * 100.0 / 400, vp.height() * 100.0 / 100));
  v.SetZoom(100000);
  EXPECT_EQ(v.Zoom(), 5000);
  v.SetZoom(0);
  EXPECT_EQ(v.Zoom(), 1);
  // Auto-shrink never enlarges a small image.
  ASSERT_TRUE(v.IEBitmap().Allocate(10, 10, lx24RGB));
  // The zoom was left at 1 above, so the 100 below has to come from these calls, although 10 x 10
  // pixels would fit far larger.
  v.SetAutoShrink(true);
  v.Update();
  EXPECT_EQ(v.Zoom(), 100);
  v.Blank();
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_TRUE(v.IEBitmap().IsEmpty());
}

TEST_F(AppTest, StatusBarPanelsDoNotRaiseTheMinimumWidth) {
  TLXStatusBar s;
  s.SetPanelWidths({300, 300, 300});
  EXPECT_EQ(s.minimumSizeHint().width(), 0);
  EXPECT_EQ(s.PanelRect(2), QRect(600, 0, 300, s.height()));
  // A new list replaces the old panels instead of adding to them, and asking for an index past the
  // end gives a null rectangle.
  s.SetPanelWidths({10});
  EXPECT_EQ(s.PanelCount(), 1);
  EXPECT_EQ(s.PanelRect(1), QRect());
}
