// The preset frames: pictures the program draws, with a transparent window exactly where the
// thumbnail goes; applying one (colours on the right frames), "Normal", and the form.
#include "forms_test_util.h"

#include "app/forms/preset_frame_form.h"
#include "app/forms/preset_frames.h"
#include "app/forms/view_extras.h"
#include "io/lumivex_io.h"
#include "pack/colorbox.h"

#include <QComboBox>
#include <QImage>

namespace {

std::unique_ptr<TLXBitmap> Decode(const TLXPresetFrame& p) {
  auto b = std::make_unique<TLXBitmap>();
  TLumivexIO io(*b);
  EXPECT_TRUE(io.LoadFromBuffer(p.Png.data(), int64_t(p.Png.size())));
  return b;
}

TRGB Pixel(TLXBitmap& b, int x, int y) {
  if (b.PixelFormat() != lx24RGB) b.SetPixelFormat(lx24RGB);
  return static_cast<TRGB*>(b.GetScanline(y))[x];
}

}  // namespace

TEST_F(AppTest, PresetPicturesHaveTheirSizeAndATransparentWindow) {
  const struct { const char* name; int w, h; TLXRect r; } expected[] = {
      {"Rounded Frame", 162, 159, {18, 29, 140, 119}},
      {"FilmStrip", 112, 100, {13, 1, 95, 98}},
      {"Spiral Notebook", 163, 108, {30, 14, 147, 92}},
      {"Picture Frame", 150, 150, {17, 17, 131, 131}},
  };
  const auto& table = LXPresetFrames();
  ASSERT_EQ(table.size(), 4u);
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    const TLXPresetFrame& p = table[i];
    EXPECT_STREQ(p.Name, e.name);
    EXPECT_EQ(p.FrameRect, e.r);
    // Read by an independent decoder: a real PNG of the size, transparent inside the window
    // (its corners and centre), opaque on the frame just outside it.
    QImage q = QImage::fromData(p.Png.data(), int(p.Png.size()), "PNG");
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.width(), e.w);
    EXPECT_EQ(q.height(), e.h);
    ASSERT_TRUE(q.hasAlphaChannel());
    const TLXRect r = e.r;
    for (QPoint in : {QPoint(r.Left + 6, r.Top + 6), QPoint(r.Right - 7, r.Bottom - 7),
                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)})
      EXPECT_EQ(qAlpha(q.pixel(in)), 0) << in.x() << "," << in.y();
    const QPoint out((r.Left + r.Right) / 2, r.Top > 2 ? r.Top - 2 : r.Bottom + 1);
    EXPECT_EQ(qAlpha(q.pixel(out)), 255) << out.x() << "," << out.y();
    // And by our own engine, as the view gets it.
    auto b = Decode(p);
    EXPECT_EQ(b->Width(), e.w);
    EXPECT_EQ(b->Height(), e.h);
    EXPECT_TRUE(b->HasAlphaChannel());
  }
}

TEST_F(AppTest, TintAddsTheColourLessWhiteClamped) {
  const struct { TColor color; TRGB in, out; } cases[] = {
      {0xFFFFFF, {10, 20, 30}, {10, 20, 30}},        // white: unchanged
      {0xC0DCC0, {200, 250, 100}, {137, 215, 37}},   // money green: -63 red/blue, -35 green
      {0x000000, {200, 250, 100}, {0, 0, 0}},        // black: clamped at 0
      {0x0000FF, {5, 5, 5}, {0, 0, 5}},              // red: blue and green go, red stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    TLXBitmap b(2, 1, lx24RGB);
    for (int x = 0; x < 2; ++x) static_cast<TRGB*>(b.GetScanline(0))[x] = c.in;
    LXTintBitmap(b, c.color);
    const TRGB got = Pixel(b, 1, 0);
    EXPECT_EQ(got.r, c.out.r);
    EXPECT_EQ(got.g, c.out.g);
    EXPECT_EQ(got.b, c.out.b);
  }
}

TEST_F(AppTest, FilmStripPresetSetsFrameSizeAndColoursOnTheRightFrames) {
  auto v = MakeFilledView({{40, 30}, {50, 60}});
  TLumivexMView& m = v->MView();
  m.SelectionWidth = 3;
  m.SetThumbnailOptionsEx(m.ThumbnailOptionsEx() | lxtxFillWithImgBackground);
  ASSERT_TRUE(LXApplyPresetFrame(*v, 1, 0xC0DCC0, 0xFFFFFF));
  EXPECT_EQ(m.ThumbWidth(), 112);
  EXPECT_EQ(m.ThumbHeight(), 100);
  EXPECT_EQ(m.ThumbnailFrameRect, (TLXRect{13, 1, 95, 98}));
  EXPECT_FALSE(m.ShowText);
  EXPECT_EQ(m.SelectionWidth, 0);
  EXPECT_FALSE(m.FillThumbnail);
  EXPECT_TRUE(m.EnableAlphaChannel);
  EXPECT_FALSE(m.HasOption(lxtxFillWithImgBackground));
  EXPECT_EQ(m.LockUpdateCount(), 0);
  TLXBitmap* normal = LXThumbnailFrame(*v);
  TLXBitmap* selected = LXThumbnailFrameSelected(*v);
  ASSERT_TRUE(normal && selected);
  // White for the unselected frame leaves its picture as drawn; the selected one is green.
  auto drawn = Decode(LXPresetFrames()[1]);
  const TRGB d = Pixel(*drawn, 1, 50), n = Pixel(*normal, 1, 50), s = Pixel(*selected, 1, 50);
  EXPECT_EQ(n.r, d.r);
  EXPECT_EQ(n.g, d.g);
  EXPECT_EQ(n.b, d.b);
  EXPECT_EQ(s.r, std::max(0, d.r - 63));
  EXPECT_EQ(s.g, std::max(0, d.g - 35));
  EXPECT_EQ(s.b, std::max(0, d.b - 63));
  EXPECT_TRUE(selected->HasAlphaChannel());

  // An index outside the table removes the frames and changes nothing else.
  LXApplyPresetFrame(*v, 7, 0xC0DCC0, 0xFFFFFF);
  EXPECT_EQ(LXThumbnailFrame(*v), nullptr);
  EXPECT_EQ(LXThumbnailFrameSelected(*v), nullptr);
  EXPECT_EQ(m.ThumbWidth(), 112);
  EXPECT_EQ(m.SelectionWidth, 0);
}

TEST_F(AppTest, NormalAfterAPresetGivesSquareThumbnailsOfTheClientWidth) {
  auto v = MakeFilledView({{40, 30}, {50, 60}}, 260, 400);
  TLumivexMView& m = v->MView();
  LXApplyPresetFrame(*v, 3, 0xC0DCC0, 0xFFFFFF);
  m.SetHorizBorder(7);
  m.SetScrollBars(ssNone);  // the client width then stays what it is when measured
  LXResetPresetFrame(*v);
  EXPECT_EQ(LXThumbnailFrame(*v), nullptr);
  const int side = m.Host().ClientWidth() - 2 * 7;
  EXPECT_GT(side, 100);
  EXPECT_EQ(m.ThumbWidth(), side);
  EXPECT_EQ(m.ThumbHeight(), side);
  EXPECT_EQ(m.SelectionWidth, 2);
  EXPECT_EQ(m.SelectionColor, 16752800u);
  EXPECT_EQ(m.ThumbnailsBackground, clWindow);
  EXPECT_EQ(m.Background, clWindow);
  EXPECT_EQ(m.BottomGap(), 10);
  EXPECT_EQ(m.UpperGap(), 10);
  EXPECT_EQ(m.VertBorder(), 10);
  EXPECT_FALSE(m.ThumbnailsInternalBorder);
}

TEST_F(AppTest, PresetFormActsOnTheViewAtOnce) {
  auto v = MakeFilledView({{40, 30}});
  TFormPresetThumbnailFrame f(v.get());
  EXPECT_EQ(f.windowTitle(), QString("Preset Thumbnail Frame"));
  EXPECT_EQ(f.PresetFrameIndex1->currentText(), QString("Normal"));
  EXPECT_EQ(f.SelectedColor1->currentText(), QString("MoneyGreen"));
  EXPECT_EQ(f.UnselectedColor1->currentText(), QString("White"));
  std::vector<int> told;
  f.OnPresetChanged = [&](int i) { told.push_back(i); };
  // Presetting the list does not act.
  f.SetPresetIndex(2);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(LXThumbnailFrame(*v), nullptr);
  f.PresetFrameIndex1->setCurrentIndex(1);
  EXPECT_EQ(told, std::vector<int>{1});
  EXPECT_EQ(v->MView().ThumbWidth(), 112);
  ASSERT_NE(LXThumbnailFrameSelected(*v), nullptr);
  // A colour change re-applies the preset with both colours.
  f.UnselectedColor1->SetSelected(0x000000);
  f.ColorChange();
  EXPECT_EQ(Pixel(*LXThumbnailFrame(*v), 1, 50).g, 0);
  // "Normal" resets; a colour change then only sets the style.
  f.PresetFrameIndex1->setCurrentIndex(4);
  EXPECT_EQ(told, (std::vector<int>{1, 4}));
  EXPECT_EQ(LXThumbnailFrame(*v), nullptr);
  v->MView().SetStyle(lxmsColumns);
  f.ColorChange();
  EXPECT_EQ(v->MView().Style(), lxmsFlat);
  EXPECT_EQ(LXThumbnailFrame(*v), nullptr);
}
