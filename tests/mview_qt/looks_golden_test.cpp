// The cell looks drawn offscreen through Qt, compared with golden pictures within a small
// tolerance (fonts may differ slightly between machines). LUMIVEX_UPDATE_GOLDEN=1 rewrites them.
#include "model/params/vector_objects.h"
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QApplication* App() {
  static int argc = 1;
  static char name[] = "test_mview_looks_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    QApplication::setStyle("Fusion");
    return a;
  }();
  return app;
}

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

// Sets the pixels of (x1, y1)-(x2, y2), corners included, of a 24-bit bitmap.
void Rect(TLXBitmap& b, int x1, int y1, int x2, int y2, TRGBA c) {
  for (int y = y1; y <= y2; ++y) {
    auto* p = (uint8_t*)b.GetScanline(y);
    for (int x = x1; x <= x2; ++x) p[x * 3] = c.b, p[x * 3 + 1] = c.g, p[x * 3 + 2] = c.r;
  }
}

void Fill(TLumivexMView& m, int n, int w = 80, int h = 60) {
  m.LockUpdate();
  for (int i = 0; i < n; ++i) {
    TLXBitmap b;
    Picture(b, w, h, i % 6);
    m.AppendImage(b);
  }
  m.UnlockUpdate();
  m.Deselect();
  m.SetViewXY(0, 0);
}

void CheckGolden(TLXQtMView& v, const char* name) {
  const QImage got = v.Grab().convertToFormat(QImage::Format_RGB32);
  const QString path = QString(LUMIVEX_SOURCE_DIR) + "/tests/mview_qt/golden/" + name + ".png";
  if (qEnvironmentVariableIsSet("LUMIVEX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(got.save(path));
    return;
  }
  const QImage want = QImage(path).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(want.isNull()) << "missing golden picture " << path.toStdString();
  ASSERT_EQ(got.size(), want.size()) << name;
  int64_t bad = 0, sum = 0;
  for (int r = 0; r < got.height(); ++r) {
    auto* p = (const QRgb*)got.constScanLine(r);
    auto* q = (const QRgb*)want.constScanLine(r);
    for (int c = 0; c < got.width(); ++c) {
      const int d = std::max({std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                              std::abs(qBlue(p[c]) - qBlue(q[c]))});
      sum += d;
      bad += d > 48;
    }
  }
  const double n = double(got.width()) * got.height();
  if (bad / n >= 0.02 || sum / n >= 3) got.save(QString(LUMIVEX_BINARY_DIR) + "/" + name + "_actual.png");
  EXPECT_LT(bad / n, 0.02) << name;
  EXPECT_LT(sum / n, 3.0) << name;
}

struct View {
  TLXQtMView v;
  explicit View(int w = 420, int h = 300) {
    v.resize(w, h);
    v.show();
    QTest::qWaitForWindowExposed(&v);
  }
};
}  // namespace

// One cell per background style, chosen per cell through OnGetColors.
TEST(LooksQt, CellStyles) {
  App();
  View w(560, 330);
  TLumivexMView& m = w.v.MView();
  m.SetThumbnailSize(80, 60);
  m.SetThumbnailOptionsEx(m.ThumbnailOptionsEx() & ~lxtxStretchSmallImages);  // small pictures show the fill
  m.ChessboardSize = 6;
  m.ThumbnailsBackground = 0xC0E0C0;
  m.BackgroundColor2 = 0x806040;
  m.OnGetColors = [](TLXCustomMView*, int idx, bool, bool, TColor&, TLXBackgroundStyle& s, TColor&, int&) {
    s = TLXBackgroundStyle(idx + 1);  // lxbsHorizontal ... lxbsMetal
  };
  Fill(m, 16, 30, 20);
  CheckGolden(w.v, "cell_styles");
}

TEST(LooksQt, FramePictures) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  m.SetThumbnailSize(110, 90);
  // A dark wooden frame with a light mat, and a golden one for the selection.
  auto frame = [](TRGBA outer, TRGBA mat) {
    auto b = std::make_unique<TLXBitmap>(60, 50, lx24RGB);
    b->Fill(outer);
    Rect(*b, 5, 5, 54, 44, mat);
    return b;
  };
  auto normal = frame(TRGBA{30, 60, 100, 255}, TRGBA{230, 240, 245, 255});
  auto selected = frame(TRGBA{40, 190, 230, 255}, TRGBA{220, 250, 255, 255});
  m.SetThumbnailFrame(normal.get());
  m.SetThumbnailFrameSelected(selected.get());
  m.SetThumbnailFrameRect(LXRect(12, 12, 100, 84));
  Fill(m, 6);
  m.SetSelectedImage(2);
  m.SetViewXY(0, 0);
  CheckGolden(w.v, "frame_pictures");
}

TEST(LooksQt, ThumbButtons) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  m.SetThumbnailSize(110, 90);
  m.AddThumbButtons(
      2, 16, 16,
      [](TLXCustomMView*, int thumb, int button, TLXBitmap& b) {
        // A round button (corners left in the key colour stay transparent).
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56)
              Rect(b, x, y, x, y, button ? TRGBA{40, 40, 200, 255} : TRGBA{40, 160, 40, 255});
        (void)thumb;
      },
      [](TLXCustomMView*, int, int) {});
  Fill(m, 6);
  CheckGolden(w.v, "thumb_buttons");
}

TEST(LooksQt, RubberBandAndDropMarker) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  m.SetThumbnailOptionsEx(m.ThumbnailOptionsEx() | lxtxShowInsertPointWhileDragging);
  Fill(m, 9);
  m.SetRubberBand(LXRect(30, 20, 230, 160));
  m.SetDropMarker(2);
  CheckGolden(w.v, "rubber_band_drop_marker");
}

TEST(LooksQt, TiledWallpaper) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  TLXBitmap tile;
  Picture(tile, 50, 40, 2);
  m.SetWallpaper(&tile);
  m.WallpaperStyle = lxwoTile;
  m.FillThumbnail = false;
  Fill(m, 3);
  CheckGolden(w.v, "wallpaper_tiled");
}

// The desktop's icons (or the style's own when there is no icon theme) for a folder, an existing
// file and a name that does not exist; drawn in place of the missing picture.
TEST(LooksQt, FileIconsComeFromTheDesktop) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  const std::string here = LUMIVEX_SOURCE_DIR;
  struct Case { std::string name; bool folder; };
  const Case cases[] = {{here, true}, {here + "/CMakeLists.txt", false}, {"/nowhere/missing.xyz", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLXBitmap icon;
    ASSERT_TRUE(w.v.FileIcon(c.name, c.folder, 48, icon));
    EXPECT_GT(icon.Width(), 8);
    EXPECT_LE(icon.Width(), 48);
  }
  m.AppendImage();
  m.SetImageFileName(0, here + "/README.md");
  const QImage shown = w.v.Grab();
  // Something other than the cell's fill is drawn inside the image box.
  const QRgb fill = shown.pixel(m.ImageX(0) + 3, m.ImageY(0) + 3);
  int other = 0;
  for (int y = m.ImageY(0) + 20; y < m.ImageY(0) + 70; ++y)
    for (int x = m.ImageX(0) + 20; x < m.ImageX(0) + 80; ++x) other += shown.pixel(x, y) != fill;
  EXPECT_GT(other, 100);
}

// The columns style: a header naming the text columns, each row's captions in its columns.
TEST(LooksQt, ColumnsHeader) {
  App();
  View w(520, 220);
  TLumivexMView& m = w.v.MView();
  m.SetStyleEx(lxmsColumns, lxdtFilename, lxdtFileSize, lxdtImageDimensions, 0, true, true, true, true);
  m.LockUpdate();
  for (int i = 0; i < 6; ++i) {
    TLXBitmap b;
    Picture(b, 60, 40, i);
    const int idx = m.AppendImage(b);
    m.SetImageFileName(idx, "/photos/summer_" + std::to_string(2000 + i * 3) + "_beach_and_dunes.jpg");
    m.SetImageFileSize(idx, 1536LL << (i * 3));
  }
  m.UnlockUpdate();
  m.SetTextColumnWidth(0, 170);
  m.SetSelectedImage(1);
  m.SetViewXY(0, 0);
  CheckGolden(w.v, "columns_header");
}

// Stand-ins for an image that gives no thumbnail: the loading picture, the missing picture
// when unknown formats are to be marked, and without internal icons a question mark.
TEST(LooksQt, Placeholders) {
  App();
  struct Case {
    TLXMThumbnailOptionsEx options;
    const char* golden;
  } cases[] = {{lxtxEnableInternalIcons, "placeholder_loading"},
               {lxtxEnableInternalIcons | lxtxShowIconForUnknownFormat, "placeholder_missing"},
               {0, "placeholder_question_mark"}};
  for (const Case& c : cases) {
    View w(150, 110);
    TLumivexMView& m = w.v.MView();
    m.SetThumbnailSize(110, 90);
    m.SetThumbnailOptionsEx(c.options);
    m.OnImageOut = [](TLXCustomMView*, int, TLXBitmap& b) { b.FreeImage(); };
    m.AppendImage(40, 30, lx24RGB);
    m.Deselect();
    CheckGolden(w.v, c.golden);
  }
}

// A file icon with the soft shadow: darker than the cell's fill just right of and below it.
TEST(LooksQt, FileIconShadow) {
  App();
  View w;
  TLumivexMView& m = w.v.MView();
  m.SoftShadow.Enabled = true;
  m.SetThumbnailOptionsEx(lxtxShowIconWhileLoading | lxtxShowShadowForIcons);
  m.BackgroundDecoder = [](const TLXLoadRequest&, const std::atomic<bool>&, TLXLoadResult&) { return false; };
  m.InsertImageEx(0, std::string(LUMIVEX_SOURCE_DIR) + "/README.md", true, lxdtNone, lxdtNone, lxdtNone, false, false);
  m.Deselect();
  const QImage shown = w.v.Grab();
  const QRgb fill = shown.pixel(m.ImageX(0) + 3, m.ImageY(0) + 3);
  int darker = 0;
  const TLXPoint c = m.ThumbSizeInfo(itsCell);
  for (int y = m.ImageY(0); y < m.ImageY(0) + c.Y; ++y)
    for (int x = m.ImageX(0); x < m.ImageX(0) + c.X; ++x) {
      const QRgb p = shown.pixel(x, y);
      darker += qGray(p) < qGray(fill) - 8 && std::abs(qRed(p) - qBlue(p)) < 6;  // grey, not the icon's colours
    }
  EXPECT_GT(darker, 40);
}

// Annotations drawn over the thumbnail of the entry that has them (the second has none).
TEST(LooksQt, Annotations) {
  App();
  View w(300, 140);
  TLumivexMView& m = w.v.MView();
  m.SetThumbnailSize(120, 90);
  m.SetAnnotationsVisible(true);
  for (int i = 0; i < 2; ++i) {
    TLXBitmap b;
    Picture(b, 400, 300, 3);
    m.AppendImage(b);
  }
  std::vector<TLXVectorObject> objs(4);
  objs[0] = {lxvoLine, 0x0000FF, clNone, 12, {{20, 280}, {380, 20}}};
  objs[1] = {lxvoBox, 0x00C000, clNone, 10, {{40, 40}, {200, 150}}};
  objs[2] = {lxvoEllipse, 0xFFFF00, 0x00FFFF, 8, {{220, 160}, {370, 280}}};
  objs[3] = {lxvoText, 0xFFFFFF, clNone, 1, {{60, 180}, {300, 260}}, false, "Note", 70, true};
  m.LXMBitmap().Params(0)->LumivexAnnot->Data = LXWriteVectorObjects(objs);
  m.Deselect();
  CheckGolden(w.v, "annotations");
}
