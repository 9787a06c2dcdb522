// The view moved to a screen of twice the density: through the adapter it stays locked while
// resizes settle, then re-lays out with its thumbnails at the new density and its selection shown.
#include "mview/mview_settings.h"
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// Two offscreen screens side by side, the second scaled to twice the density.
void App() {
  if (qApp) return;
  static const QString config = QDir::temp().filePath(QString("lumivex-density-%1.json").arg(QCoreApplication::applicationPid()));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(R"({"synchronousWindowSystemEvents": false, "screens": [
    {"x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},
    {"x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96}]})");
  f.close();
  static int argc = 1;
  static char name[] = "test_mview_density_qt";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  qputenv("QT_SCREEN_SCALE_FACTORS", "1;2");  // in the order the platform lists them
  new QApplication(argc, argv);
  QFile::remove(config);
}
}  // namespace

TEST(DensityChange, TheViewWaitsLockedThenReLaysOut) {
  App();
  QScreen *normal = nullptr, *dense = nullptr;
  for (QScreen* s : QGuiApplication::screens()) (s->devicePixelRatio() == 2.0 ? dense : normal) = s;
  ASSERT_TRUE(normal && dense);
  LXMViewSettings().ProcessingDelay = 1000;  // a long wait, so that the locked state is seen
  TLXQtMView v;
  TLumivexMView& m = v.MView();
  v.resize(420, 300);
  v.move(normal->geometry().topLeft() + QPoint(100, 100));
  for (int i = 0; i < 30; ++i) m.AppendImage(30, 20, lx24RGB);
  m.SelectedImageAlwaysVisible = false;
  m.SetSelectedImage(29);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  m.SetViewXY(0, 0);
  ASSERT_EQ(v.devicePixelRatioF(), 1.0);
  ASSERT_NE(m.GetImageVisibility(29), 2);
  const int passes = m.LayoutPasses();

  v.windowHandle()->setScreen(dense);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.devicePixelRatioF() == 2.0; }, 2000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(m.DpiChangePending()) << "the view waits for the resizes to settle";
  EXPECT_EQ(m.LockUpdateCount(), 1);
  EXPECT_EQ(m.LayoutPasses(), passes);

  EXPECT_TRUE(QTest::qWaitFor([&] { return !m.DpiChangePending(); }, 10000)) << "the adapter's timer ends the wait";
  EXPECT_EQ(m.LockUpdateCount(), 0);
  EXPECT_GT(m.LayoutPasses(), passes);
  EXPECT_EQ(m.GetImageVisibility(29), 2) << "the selection is scrolled into view";
  EXPECT_EQ(v.Grab().devicePixelRatio(), 2.0);
  LXMViewSettings().ProcessingDelay = 100;
}
