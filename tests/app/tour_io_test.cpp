// The tour's items that read and write single images: a file or stream that cannot be read
// adds no entry and says so; good ones add an entry of the file's size; one frame of a
// multi-page file is saved under the proposed name.
#include "tour_test_util.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString Corpus(const char* rel) { return QString(LUMIVEX_CORPUS_DIR) + "/" + rel; }
}  // namespace

TEST_F(AppTest, SingleImageItemsAddOnlyWhatTheyCouldRead) {
  const QString good = Corpus("png/icc_profile.png");
  ASSERT_TRUE(QFileInfo(good).isFile());
  const QString bad = fTmp.path() + "/broken.png";
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x89PNG\r\n\x1a\n but nothing else", 27));
  }
  const struct { int bar; const char* menu; const char* caption; bool needsSelection; } cases[] = {
      {3, "Input/Output", "SetImageFromFile", false},
      {3, "Input/Output", "SetImageFromStream", false},
      {3, "Input/Output", "GetImageToStream", true},
      {3, "Image Editing", "InsertImage", false},
      {3, "Image Editing", "InsertImageEx", false},
      {3, "Image Editing", "AppendImage", false},
      {3, "Image Access", "SetImage", false},
      {3, "Image Access", "SetLXBitmap", false},
      {3, "Image Access", "SetImageEx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TourWindow w;
    w.Fill({{20, 20}, {30, 30}}, 1);
    w.p->File(bad);
    ASSERT_TRUE(w.Run(c.bar, c.menu, c.caption));
    EXPECT_EQ(w.V().ImageCount(), 2);
    ASSERT_EQ(w.Boxes().size(), 1);
    EXPECT_TRUE(w.Boxes()[0].startsWith("warning|Warning|Could ")) << w.Boxes()[0].toStdString();
    w.Clear();
    w.p->File(good);
    w.Run(c.bar, c.menu, c.caption);
    EXPECT_TRUE(w.Boxes().isEmpty()) << w.Boxes().join("; ").toStdString();
    ASSERT_EQ(w.V().ImageCount(), 3);
    // The new entry holds the file's picture (or, for GetImageToStream, the selected image).
    const auto sizes = ViewSizes(w.V());
    const bool atTop = QString(c.caption).startsWith("Insert") || QString(c.menu) == "Image Access";
    const std::pair<int, int> want = c.needsSelection ? std::pair<int, int>{30, 30} : std::pair<int, int>{57, 57};
    EXPECT_EQ(atTop ? sizes.front() : sizes.back(), want);
  }
}

TEST_F(AppTest, GetImageToFileSavesOneFrameUnderTheProposedName) {
  const QString tif = Corpus("tiff/multipage_g3_lzw4_lzw8.tif");
  TourWindow w;
  w.f.OpenFiles({tif});
  QApplication::processEvents();
  TLumivexMView& v = w.V();
  ASSERT_EQ(v.ImageCount(), 3);
  TIOParams* p = w.f.MIO().Params(1);
  ASSERT_NE(p, nullptr);
  p->Filename = tif.toStdString();
  p->ImageIndex = 1;
  v.SetSelectedImage(1);
  const QString out = fTmp.path() + "/frame.tif";
  w.p->File(out);
  w.Run(3, "Input/Output", "GetImageToFile");
  ASSERT_FALSE(w.p->Records.empty());
  EXPECT_EQ(w.p->Records[0].Kind, "save");
  EXPECT_EQ(w.p->Records[0].Dialog.FileName, "multipage_g3_lzw4_lzw8Frame2.tif");
  EXPECT_TRUE(w.Boxes().isEmpty()) << w.Boxes().join("; ").toStdString();
  ASSERT_TRUE(QFileInfo(out).isFile());
  // Read back by the engine: one page of the selected frame's size.
  TourWindow r;
  r.f.OpenFiles({out});
  QApplication::processEvents();
  ASSERT_EQ(r.V().ImageCount(), 1);
  EXPECT_EQ(r.V().ImageOriginalWidth(0), v.ImageOriginalWidth(1));
  EXPECT_EQ(r.V().ImageOriginalHeight(0), v.ImageOriginalHeight(1));
}
