// A window with one thumbnail view, for trying its looks by hand or under Xvfb with xdotool:
//   mview_looks_demo columns|placeholders|annotations [folder]
// "columns" shows the columns style (drag a header edge to resize a column); "placeholders"
// shows the stand-ins for images that cannot be shown; "annotations" draws each entry's
// annotation objects over its thumbnail. With a folder the view fills from it.
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {
void Picture(TLXBitmap& b, int w, int h, int seed) {
  b.Allocate(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* p = (uint8_t*)b.GetScanline(y);
    for (int x = 0; x < w; ++x) {
      p[x * 3] = uint8_t(40 * seed + x * 200 / w);
      p[x * 3 + 1] = uint8_t(y * 200 / h);
      p[x * 3 + 2] = uint8_t(255 - 30 * seed);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "columns";
  TLXQtMView v;
  v.setWindowTitle(QString::fromStdString("mview looks: " + mode));
  v.resize(640, 420);
  TLumivexMView& m = v.MView();
  if (mode == "columns")
    m.SetStyleEx(lxmsColumns, lxdtFilename, lxdtFileEditDate, lxdtImageDimAndSize, 0, true, true, true, true);
  if (mode == "placeholders") {
    m.SetThumbnailOptionsEx(lxtxEnableInternalIcons | lxtxShowIconForUnknownFormat);
    m.OnImageOut = [](TLXCustomMView*, int idx, TLXBitmap& b) {
      if (idx % 2) b.FreeImage();
    };
  }
  if (argc > 2) {
    m.FillFromDirectory(argv[2]);
  } else {
    m.LockUpdate();
    for (int i = 0; i < 12; ++i) {
      TLXBitmap b;
      Picture(b, 120, 80, i % 6);
      const int idx = m.AppendImage(b);
      m.SetImageFileName(idx, "/pictures/trip_" + std::to_string(100 + i) + "_mountain_lake_view.jpg");
      m.SetImageFileSize(idx, 5000LL << i);
    }
    m.UnlockUpdate();
  }
  v.show();
  // Where the header's column edges are (window pixels), for scripted drags.
  QTimer::singleShot(300, &v, [&] {
    if (m.Style() != lxmsColumns) return;
    const QPoint o = v.viewport()->mapTo(&v, QPoint(0, 0));
    int x = m.ImageX(0) - m.ViewX() + m.ThumbSizeInfo(itsCell).X - m.SideTextBlockWidth();
    for (int k = 0; k < 3; ++k) {
      x += m.TextColumnWidthInForce(k);
      std::printf("edge %d %d %d\n", k, o.x() + x, o.y() + m.HeaderHeight() / 2);
    }
    std::fflush(stdout);
  });
  return app.exec();
}
