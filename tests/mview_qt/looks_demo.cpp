// A window with one thumbnail view, for trying its looks by hand or under Xvfb with xdotool:
//   mview_looks_demo columns|placeholders|annotations [folder]
// "columns" shows the columns style (drag a header edge to resize a column); "placeholders"
// shows the stand-ins for images that cannot be shown; "annotations" draws each entry's
// annotation objects over its thumbnail. With a folder the view fills from it.
#include "model/params/vector_objects.h"
#include "mview/qt/qt_mview.h"
#include <algorithm>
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
  if (mode == "annotations") {
    // Every other entry gets a frame, a cross and a label in image pixels.
    m.SetAnnotationsVisible(true);
    for (int i = 0; i < m.ImageCount(); i += 2) {
      const int w = std::max(2, m.ImageWidth(i)), h = std::max(2, m.ImageHeight(i));
      std::vector<TLXVectorObject> objs(3);
      objs[0] = {lxvoBox, 0x00D000, clNone, std::max(1, w / 30), {{w / 10, h / 10}, {w * 9 / 10, h * 9 / 10}}};
      objs[1] = {lxvoLine, 0x0000FF, clNone, std::max(1, w / 40), {{0, 0}, {w - 1, h - 1}}};
      objs[2] = {lxvoText, 0xFFFFFF, clNone, 1, {{w / 8, h / 2}, {w, h}}, false, "#" + std::to_string(i), h / 4, true};
      if (TIOParams* p = m.LXMBitmap().Params(i)) p->LumivexAnnot->Data = LXWriteVectorObjects(objs);
    }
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
