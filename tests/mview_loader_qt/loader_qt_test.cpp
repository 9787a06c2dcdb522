// The background loaders through the Qt adapter: results arrive through the event loop on the
// GUI thread, a widget destroyed with loads in flight leaves nothing behind, and files that
// cannot be shown get an icon.
#include "mview/load_queue.h"
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {
QApplication* App() {
  static int argc = 1;
  static char name[] = "test_mview_loader_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

// A decoder that takes a little time and makes a small picture; names with "bad" fail.
bool SlowDecode(const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out) {
  for (int i = 0; i < 20 && !abort.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  if (abort.load() || r.FileName.find("bad") != std::string::npos) return false;
  out.Bitmap = std::make_unique<TLXBitmap>();
  out.Params = std::make_unique<TIOParams>();
  return out.Bitmap->Allocate(40, 30, lx24RGB, 0x3060C0);
}

void AddEntries(TLumivexMView& m, int n, const std::string& stem) {
  m.LockPaint();
  for (int i = 0; i < n; ++i) {
    const int idx = m.InsertImageEx(m.ImageCount(), imsNever);
    m.Entry(idx)->Filename = "/nowhere/" + stem + std::to_string(i) + ".jpg";
    m.Entry(idx)->OnDemand = true;
  }
  m.UnlockPaint();
  m.Update();
}
}  // namespace

TEST(LoaderQt, ResultsArriveOnTheGuiThreadAndFillTheVisibleCells) {
  App();
  TLXQtMView v;
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  TLumivexMView& m = v.MView();
  std::atomic<bool> offThread{false};
  m.OnImageLoaded = [&](TLXCustomMView*, int) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) offThread = true;
  };
  m.BackgroundDecoder = SlowDecode;
  AddEntries(m, 300, "f");
  v.viewport()->update();
  QElapsedTimer t;
  t.start();
  auto allVisibleLoaded = [&] {
    for (int i = 0; i < m.ImageCount(); ++i)
      if (m.IsVisible(i) && !m.Entry(i)->image && !m.Entry(i)->cacheImage) return false;
    return true;
  };
  while (!allVisibleLoaded() && t.elapsed() < 10000) QTest::qWait(10);
  EXPECT_TRUE(allVisibleLoaded());
  EXPECT_FALSE(offThread);
  EXPECT_EQ(m.Entry(299)->image, nullptr);  // far below: never loaded
}

TEST(LoaderQt, DestroyingTheWidgetWithLoadsInFlightIsSafe) {
  App();
  for (int round = 0; round < 30; ++round) {
    auto* v = new TLXQtMView;
    v->resize(600, 500);
    v->show();
    TLumivexMView& m = v->MView();
    m.BackgroundDecoder = SlowDecode;
    AddEntries(m, 200, "g");
    v->Grab();  // a paint: loads are queued and start
    std::this_thread::sleep_for(std::chrono::microseconds(300 * (round % 7)));
    if (round % 2) QCoreApplication::processEvents();
    delete v;
    // Hand-overs posted before the widget went away are dropped with it.
    QCoreApplication::processEvents();
  }
}

TEST(LoaderQt, FilesThatCannotBeShownGetAnIconOnce) {
  App();
  TLXQtMView v;
  v.resize(400, 300);
  v.show();
  TLumivexMView& m = v.MView();
  m.BackgroundDecoder = SlowDecode;
  AddEntries(m, 3, "bad");
  QElapsedTimer t;
  t.start();
  // Loads run side by side and may end in any order: wait for all three.
  auto allIcons = [&] {
    for (int i = 0; i < 3; ++i)
      if (m.Entry(i)->SourceType != lxstFileIcon) return false;
    return true;
  };
  while (!allIcons() && t.elapsed() < 10000) {
    v.Grab();
    QTest::qWait(10);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.Entry(i)->SourceType, lxstFileIcon) << i;
    EXPECT_FALSE(m.Entry(i)->OnDemand) << i;
  }
  // With an icon theme the entry shows the file type's icon; without one the placeholder. Either
  // way the picture is never retried.
  const int64_t started = m.LoadsStarted();
  v.Grab();
  QTest::qWait(20);
  EXPECT_EQ(m.LoadsStarted(), started);
}
