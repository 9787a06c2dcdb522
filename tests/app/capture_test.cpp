// Screen capture headless: the desktop of the virtual screen, no foreground window without a
// window system, the cursor arrow, delays that never block.
#include "app_test_env.h"

#include "model/bitmap.h"
#include "pack/capture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

TEST_F(AppTest, CaptureDesktopHasTheScreenSize) {
  QWidget w;
  w.setStyleSheet("background: rgb(250, 10, 10)");
  w.setGeometry(0, 0, 120, 80);
  w.show();
  QCoreApplication::processEvents();
  TLXBitmap b;
  std::string err;
  ASSERT_TRUE(LXCaptureFromScreen(b, lxcsDesktop, false, &err)) << err;
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size() * QGuiApplication::primaryScreen()->devicePixelRatio();
  EXPECT_EQ(b.Width(), screen.width());
  EXPECT_EQ(b.Height(), screen.height());
  EXPECT_EQ(b.PixelFormat(), lx24RGB);
  // Without a window system there is no foreground window.
  for (TLXCaptureSource s : {lxcsForegroundWindow, lxcsForegroundClient}) {
    TLXBitmap f;
    EXPECT_FALSE(LXCaptureFromScreen(f, s, false, &err));
    EXPECT_EQ(err, "There is no active window.");
  }
  EXPECT_EQ(LXWindowHandles().Foreground, 0u);
}

TEST_F(AppTest, CursorArrowAndDelays) {
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::green);
  LXDrawArrowCursor(img, 10, 10);
  EXPECT_EQ(img.pixel(5, 5), qRgb(0, 255, 0));
  EXPECT_NE(img.pixel(12, 20), qRgb(0, 255, 0));  // inside the arrow: white
  // A delay returns at once; the work runs later from the event loop.
  QObject ctx;
  bool ran = false;
  LXAfterDelay(&ctx, 99999999, [&] { ran = true; });  // clamped to 5 s
  EXPECT_FALSE(ran);
  bool quick = false;
  LXAfterDelay(&ctx, 10, [&] { quick = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return quick; }, 3000));
  // Gone context: nothing runs.
  bool orphan = false;
  {
    QObject gone;
    LXAfterDelay(&gone, 0, [&] { orphan = true; });
  }
  QTest::qWait(20);
  EXPECT_FALSE(orphan);
}
