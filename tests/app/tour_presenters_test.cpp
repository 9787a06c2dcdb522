// The presenters behind the Animation and Transition items: the cross-dissolve blends the
// pictures before and after the change and ends with a signal; the horizontal flow centres on
// the selection and steps it on a click.
#include "tour_test_util.h"

#include "app/view_presenters.h"

TEST_F(AppTest, CrossDissolveBlendsAndFinishes) {
  QImage red(8, 8, QImage::Format_RGB32), blue(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  const struct { double t; int r, b; } cases[] = {{0.0, 255, 0}, {1.0, 0, 255}, {0.5, 128, 128}, {-1, 255, 0}, {2, 0, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const QColor px = TLXViewTransition::Blend(red, blue, c.t).pixelColor(3, 3);
    EXPECT_NEAR(px.red(), c.r, 2);
    EXPECT_NEAR(px.blue(), c.b, 2);
  }

  TourWindow w;
  w.Fill({{40, 30}, {50, 20}, {64, 48}}, 0);
  TLXViewTransition& t = TLXViewTransition::Of(*w.f.ThumbView);
  EXPECT_EQ(&t, &TLXViewTransition::Of(*w.f.ThumbView));
  t.TransitionEffect = lxttCrossDissolve;
  t.TransitionDuration = 60;
  int finished = 0;
  QObject::connect(&t, &TLXViewTransition::Finished, [&] { ++finished; });
  bool changed = false;
  t.Run([&] { changed = true; });
  EXPECT_TRUE(changed);
  EXPECT_TRUE(t.TransitionRunning());
  EXPECT_TRUE(t.isVisible());
  EXPECT_TRUE(t.WaitFinished(10000));
  EXPECT_FALSE(t.TransitionRunning());
  EXPECT_FALSE(t.isVisible());
  EXPECT_EQ(finished, 1);
  // Without an effect the change shows at once.
  t.TransitionEffect = lxttNone;
  t.Run([] {});
  EXPECT_FALSE(t.TransitionRunning());
  EXPECT_EQ(finished, 2);
}

TEST_F(AppTest, TransitionItemsShowTheNextFrameSingly) {
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}, {64, 48}}, 0);
  TLumivexMView& v = w.V();
  const int frame = v.VisibleFrame();
  w.Run(4, "AnimationsTransitions", "TransitionEffect");
  EXPECT_EQ(v.DisplayMode(), mdSingle);
  EXPECT_EQ(v.VisibleFrame(), frame + 1);
  EXPECT_EQ(TLXViewTransition::Of(*w.f.ThumbView).TransitionEffect, lxttCrossDissolve);
  w.Run(4, "AnimationsTransitions", "TransitionRunning");
  EXPECT_EQ(w.Boxes(), QStringList{"information|Information|Transition done!"});
  EXPECT_EQ(v.DisplayMode(), mdGrid);
  EXPECT_EQ(v.VisibleFrame(), frame + 2);
}

TEST_F(AppTest, HorizontalFlowCentresOnTheSelection) {
  TourWindow w;
  w.Fill({{40, 40}, {40, 40}, {40, 40}, {40, 40}}, 1);
  ASSERT_TRUE(w.Run(3, "Display", "Animation"));
  TLXHorizontalFlow* flow = TLXHorizontalFlow::Find(*w.f.ThumbView);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->geometry(), w.f.ThumbView->viewport()->rect());
  flow->FlowDuration = 0;
  EXPECT_EQ(flow->Position(), 1.0);
  // The centre shows the selected image (each image has its own grey).
  auto centreGrey = [&] { return flow->grab().toImage().pixelColor(flow->width() / 2, flow->height() / 2).red(); };
  EXPECT_NEAR(centreGrey(), 40, 3);
  w.V().SetSelectedImage(3);
  flow->Follow();
  EXPECT_EQ(flow->Position(), 3.0);
  EXPECT_NEAR(centreGrey(), 100, 3);
  // A click left of the centre steps back.
  QTest::mouseClick(flow, Qt::LeftButton, {}, QPoint(2, flow->height() / 2));
  EXPECT_EQ(w.V().SelectedImage(), 2);
  EXPECT_EQ(flow->Position(), 2.0);
  // Attaching again replaces the flow; UnAnimation removes it.
  w.Run(3, "Display", "Animation");
  EXPECT_EQ(w.f.ThumbView->viewport()->findChildren<TLXHorizontalFlow*>().size(), 1);
  w.Run(3, "Display", "UnAnimation");
  EXPECT_EQ(TLXHorizontalFlow::Find(*w.f.ThumbView), nullptr);
}
