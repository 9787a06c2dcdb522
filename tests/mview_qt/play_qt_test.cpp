// Frame playing through the Qt adapter with real timers: an animated GIF loaded frame by frame
// plays in the file's order, each grab showing one of its frames.
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QApplication* App() {
  static int argc = 1;
  static char name[] = "test_mview_play_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}
}  // namespace

TEST(PlayQt, AnimatedGifPlaysInOrder) {
  App();
  const std::string gif = std::string(LUMIVEX_CORPUS_DIR) + "/gif/animated-red-blue.gif";
  TLXQtMView v;
  v.resize(160, 140);
  v.show();
  TLumivexMView& m = v.MView();
  TLumivexMIO mio;
  mio.SetAttachedMView(&m);
  ASSERT_TRUE(mio.LoadFromFile(gif));
  const int n = m.ImageCount();
  ASSERT_EQ(n, 4);
  EXPECT_DOUBLE_EQ(m.ImageDelayTime(2), 300);
  // What each frame looks like in single-frame mode.
  m.SetDisplayMode(mdSingle);
  std::vector<QImage> frames;
  for (int i = 0; i < n; ++i) {
    m.SetVisibleFrame(i);
    frames.push_back(v.Grab());
  }
  for (int i = 1; i < n; ++i) ASSERT_NE(frames[i], frames[i - 1]) << "frames " << i - 1 << " and " << i << " look alike";
  m.SetDisplayMode(mdGrid);
  m.SetVisibleFrame(0);

  std::vector<int> order;
  m.OnPlayFrame = [&](TLXCustomMView*, int idx, bool&) { order.push_back(idx); };
  m.PlaySpeed = 1.0;  // 100 to 400 ms: slow enough that a grab every few ms misses no frame
  m.SetPlaying(true);
  EXPECT_EQ(m.DisplayMode(), mdSingle);
  std::vector<int> seen;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3000 && order.size() < 6) {
    QTest::qWait(5);
    const QImage g = v.Grab();
    int which = -1;
    for (int i = 0; i < n; ++i)
      if (g == frames[i]) which = i;
    ASSERT_GE(which, 0) << "a grab showed none of the frames";
    if (seen.empty() || seen.back() != which) seen.push_back(which);
  }
  m.SetPlaying(false);
  EXPECT_EQ(m.DisplayMode(), mdGrid);
  // The handler saw the frames in the file's order, round after round ...
  ASSERT_GE(order.size(), 5u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], (int)(i % n));
  // ... and so did the screen: every change of picture goes to the next frame.
  ASSERT_GE(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], (seen[i - 1] + 1) % n) << "grab " << i;
}
