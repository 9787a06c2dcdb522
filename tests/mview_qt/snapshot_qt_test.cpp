// A snapshot restores what the user sees: the grab of a fresh view after loading equals the
// grab of the view that was saved, with and without the display thumbnails in the file.
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QApplication* App() {
  static int argc = 1;
  static char name[] = "test_mview_snapshot_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    QApplication::setStyle("Fusion");
    return a;
  }();
  return app;
}
}  // namespace

TEST(SnapshotQt, LoadedViewLooksTheSame) {
  App();
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "with the cache" : "without the cache");
    TLXQtMView a;
    a.resize(420, 300);
    a.show();
    TLumivexMView& m = a.MView();
    m.LockUpdate();
    for (int i = 0; i < 40; ++i) {
      TLXBitmap b(60 + i % 7 * 10, 50 + i % 3 * 15, lx24RGB);
      for (int y = 0; y < b.Height(); ++y) {
        auto* p = (uint8_t*)b.GetScanline(y);
        for (int x = 0; x < b.Width() * 3; ++x) p[x] = uint8_t(x * 3 + y * 5 + i * 20);
      }
      m.AppendImage(b);
      m.SetImageBottomText(i, "picture " + std::to_string(i));
    }
    m.UnlockUpdate();
    m.Deselect();
    m.SetViewXY(0, 0);
    const QImage before = a.Grab();
    TLXMemoryStream s;
    ASSERT_TRUE(m.SaveSnapshot(s, cache, true, false));

    TLXQtMView b;
    b.resize(420, 300);
    b.show();
    s.SetPosition(0);
    ASSERT_TRUE(b.MView().LoadSnapshot(s)) << b.MView().SnapshotError();
    EXPECT_EQ(b.MView().ImageCount(), 40);
    EXPECT_TRUE(b.Grab() == before);
  }
}
