// Screen capture on a real X server with a window manager (run by run_under_xvfb.sh): the
// desktop, the active window with its frame and its client area.
#include "model/bitmap.h"
#include "pack/capture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
QApplication* App() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so all three are
  // static.
  static int argc = 1;
  static char arg0[] = "test_capture_x11";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}
}  // namespace

TEST(CaptureX11, DesktopAndActiveWindow) {
  // This must come before App(): with no X server the xcb platform cannot start and QApplication
  // ends the process.
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  App();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X11";
  TLXBitmap desk;
  std::string err;
  ASSERT_TRUE(LXCaptureFromScreen(desk, lxcsDesktop, true, &err)) << err;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(desk.Width(), screen.width());
  EXPECT_EQ(desk.Height(), screen.height());

  QWidget w;
  w.setWindowTitle("Capture probe");
  w.setStyleSheet("background: rgb(10, 200, 30)");
  w.resize(400, 200);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 5000));
  // The window manager sets the active window some time after show, so its handle is polled; a
  // server without one skips the rest.
  const bool active = QTest::qWaitFor([] { return LXWindowHandles().Foreground != 0; }, 5000);
  if (!active) GTEST_SKIP() << "no window manager sets the active window";
  QTest::qWait(200);
  const TLXWindowHandles h = LXWindowHandles();
  EXPECT_NE(h.Desktop, 0u);
  EXPECT_NE(h.Shell, 0u);

  TLXBitmap client, framed;
  ASSERT_TRUE(LXCaptureFromScreen(client, lxcsForegroundClient, false, &err)) << err;
  EXPECT_EQ(client.Width(), 400);
  EXPECT_EQ(client.Height(), 200);
  // The centre of the 400 × 200 client. Red 10 and blue 30 differ, so swapped channels would give
  // mid.r = 30 and fail.
  const TRGB mid = client.GetPixelRGB(200, 100);
  EXPECT_EQ(mid.g, 200);
  EXPECT_EQ(mid.r, 10);
  ASSERT_TRUE(LXCaptureFromScreen(framed, lxcsForegroundWindow, false, &err)) << err;
  // A frame may have no side borders, so equal width passes.
  EXPECT_GE(framed.Width(), 400);
  EXPECT_GT(framed.Height(), 200);  // the title bar
}
