// The thumbnail view drawn offscreen through Qt, compared with golden pictures within a small
// tolerance (fonts may differ slightly between machines). LUMIVEX_UPDATE_GOLDEN=1 rewrites them.
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// The static local creates the application on the first call and keeps it for the whole run. argc
// and argv are static too, because QApplication holds on to them.
QApplication* App() {
  static int argc = 1;
  static char name[] = "test_mview_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Qt reads the platform name while the application is constructed, so it has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    // A fixed style keeps scroll bars and frames from following the desktop's theme, which would
    // upset the golden pictures.
    QApplication::setStyle("Fusion");
    return a;
  }();
  return app;
}

// A test picture: a colour gradient with a dark diagonal, different per entry.
void Picture(TLXBitmap& b, int w, int h, int seed) {
  b.Allocate(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    // Rows are fetched one by one, since a scan line may be padded beyond w * 3 bytes.
    auto* p = (uint8_t*)b.GetScanline(y);
    for (int x = 0; x < w; ++x) {
      // Marks rows within one of the diagonal: in a 160 x 100 picture, column 80 gives 50, so rows
      // 49 to 51 are dark.
      const bool line = std::abs(x * h / w - y) < 2;
      // The sum may pass 255 and wraps: seed 5 at column 159 of 160 gives 200 + 198 = 398, stored
      // as 142. The result is the same on each run, which is what the comparison needs.
      p[x * 3] = line ? 20 : uint8_t(40 * seed + x * 200 / w);
      p[x * 3 + 1] = line ? 20 : uint8_t(y * 200 / h);
      p[x * 3 + 2] = line ? 20 : uint8_t(255 - 30 * seed);
    }
  }
}

void Fill(TLumivexMView& m, int n) {
  m.LockUpdate();
  // Sizes alternate between 90 x 120 and 160 x 100 to show both shapes, and six seeds repeat, so
  // entries 0 and 6 look alike.
  for (int i = 0; i < n; ++i) {
    TLXBitmap b;
    Picture(b, i % 2 ? 160 : 90, i % 2 ? 100 : 120, i % 6);
    const int idx = m.AppendImage(b);
    m.SetImageFileName(idx, "/pictures/photo" + std::to_string(i + 1) + ".png");
  }
  m.UnlockUpdate();
  m.SetViewXY(0, 0);
}

// Share of pixels that differ by more than 48 in some channel, and the mean channel difference.
void Compare(const QImage& a, const QImage& b, double& share, double& mean) {
  // These worst values stay in place when the sizes differ, so both limits in CheckGolden fail.
  share = 1;
  mean = 255;
  if (a.size() != b.size()) return;
  // One 32-bit format for both lets the rows be read as QRgb, whatever format they were saved in.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  int64_t bad = 0, sum = 0;
  for (int r = 0; r < x.height(); ++r) {
    auto* p = (const QRgb*)x.constScanLine(r);
    auto* q = (const QRgb*)y.constScanLine(r);
    for (int c = 0; c < x.width(); ++c) {
      // The largest channel difference stands for the pixel: 10, 60 and 5 count as 60, which adds
      // 60 to the sum and one bad pixel.
      const int d = std::max({std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                              std::abs(qBlue(p[c]) - qBlue(q[c]))});
      sum += d;
      bad += d > 48;
    }
  }
  const double n = double(x.width()) * x.height();
  share = bad / n;
  mean = sum / n;
}

void CheckGolden(TLXQtMView& v, const char* name) {
  const QImage got = v.Grab();
  const QString path = QString(LUMIVEX_SOURCE_DIR) + "/tests/mview_qt/golden/" + name + ".png";
  // An update run saves the picture and returns, so it compares nothing.
  if (qEnvironmentVariableIsSet("LUMIVEX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(got.save(path));
    return;
  }
  QImage want(path);
  ASSERT_FALSE(want.isNull()) << "missing golden picture " << path.toStdString();
  double share, mean;
  Compare(got, want, share, mean);
  // The same limits as the two checks below; change them together, or a failure may leave no
  // picture to look at. For 420 x 300 pixels, 0.02 means 2520 differing pixels.
  if (share >= 0.02 || mean >= 3) got.save(QString(LUMIVEX_BINARY_DIR) + "/" + name + "_actual.png");
  EXPECT_LT(share, 0.02) << name;
  EXPECT_LT(mean, 3.0) << name;
}

// App() must have run before this is built, as a widget needs the application.
struct View {
  TLXQtMView v;
  View() {
    v.resize(420, 300);
    v.show();
    QTest::qWaitForWindowExposed(&v);
  }
};
}  // namespace

TEST(MViewQt, DefaultGrid) {
  App();
  View w;
  Fill(w.v.MView(), 12);
  w.v.MView().SetSelectedImage(1);
  // Scrolls back to the top in case selecting moved the view.
  w.v.MView().SetViewXY(0, 0);
  CheckGolden(w.v, "default_grid");
}

TEST(MViewQt, CaptionedStyle) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  m.SetModernStyling(true, 110, 110, true, false);
  m.SetDefaultBottomText(lxdtFilename);
  m.SetDefaultTopText(lxdtImageDimensions);
  Fill(m, 6);
  m.SetSelectedImage(4);
  m.SetViewXY(0, 0);
  CheckGolden(w.v, "captioned");
}

TEST(MViewQt, CheckBoxes) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  m.Checkboxes = lxcbAlways;
  m.ThumbnailsBorderCurved = false;
  m.SetThumbnailSize(90, 70);
  Fill(m, 8);
  m.SetChecked(0, true);
  m.SetChecked(3, true);
  m.SetViewXY(0, 0);
  CheckGolden(w.v, "checkboxes");
}

TEST(MViewQt, ClickSelectsAndScrollBarsFollow) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  Fill(m, 40);
  // Starts at -2, which is neither an index nor the -1 used for no selection.
  int selected = -2;
  m.OnImageSelect = [&](TLXCustomMView*, int idx) { selected = idx; };
  // Fill left the view at 0, 0, so layout positions can serve as viewport positions here.
  const QPoint p(m.ImageX(2) + 20, m.ImageY(2) + 20);
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(m.SelectedImage(), 2);
  EXPECT_TRUE(w.v.verticalScrollBar()->isVisible());
  EXPECT_EQ(w.v.verticalScrollBar()->maximum(), m.ScrollLimitY());
  // The link is tried both ways: the bar moves the view, then the view moves the bar.
  w.v.verticalScrollBar()->setValue(150);
  EXPECT_EQ(m.ViewY(), 150);
  m.SetViewY(40);
  EXPECT_EQ(w.v.verticalScrollBar()->value(), 40);
  // A thumbnail-size change re-lays the grid.
  const int cols = m.CalcGridWidth();
  m.SetThumbWidth(60);
  // Narrower cells leave room for more columns in the same width.
  EXPECT_GT(m.CalcGridWidth(), cols);
}
