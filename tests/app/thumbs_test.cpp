// The main window and its thumbnail view: files of the command line fill the grid frame by
// frame, the first shows in the preview, a click shows the clicked one, the size bar re-lays.
#include "app/unit1.h"
#include "app_test_env.h"

#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QImage>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>

namespace {
QString Corpus(const char* rel) { return QString(LUMIVEX_CORPUS_DIR) + "/" + rel; }
}  // namespace

TEST_F(AppTest, CommandLineFilesFillTheThumbnailView) {
  TForm1 f;
  Script(f);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_NE(f.ThumbView, nullptr);
  EXPECT_EQ(f.Splitter1->widget(0), f.ThumbView);
  EXPECT_EQ(f.Splitter1->sizes()[0], 175);
  f.OpenFiles({Corpus("tiff/multipage_g3_lzw4_lzw8.tif"), Corpus("png/icc_profile.png"),
               Corpus("jpeg/hopper_16bit_qtables.jpg"), "/nonexistent/file.png"});
  TLumivexMView& m = f.MView();
  ASSERT_EQ(m.ImageCount(), 5);  // three pages, one PNG, one JPEG
  EXPECT_EQ(m.ImageBottomText(1), "multipage_g3_lzw4_lzw8.tif");
  EXPECT_EQ(m.ImageBottomText(3), "icc_profile.png");
  EXPECT_EQ(m.SelectedImage(), 0);
  EXPECT_EQ(f.LumivexView1->IEBitmap().Width(), m.ImageOriginalWidth(0));

  // A click on the JPEG shows it in the preview.
  m.SetViewXY(0, m.ImageY(4));
  QApplication::processEvents();
  const QPoint p(m.ImageX(4) - m.ViewX() + 20, m.ImageY(4) - m.ViewY() + 20);
  QTest::mouseClick(f.ThumbView->viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(m.SelectedImage(), 4);
  EXPECT_EQ(f.LumivexView1->IEBitmap().Width(), 128);
  EXPECT_EQ(f.LumivexView1->IEBitmap().Height(), 128);
}

TEST_F(AppTest, ThumbnailSizeBarDrivesTheView) {
  TForm1 f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  TLumivexMView& m = f.MView();
  // Thumbnails of 125 x 75 (the modern styling decides the borders), in as many columns as the
  // Columns edit shows; they fit the pane, so no thumbnail is out of view sideways.
  EXPECT_EQ(m.GridWidth(), f.Columns1->value());
  EXPECT_EQ(m.GridWidth(), 1);
  EXPECT_LE(m.CalcGridWidth() * m.ThumbSizeInfo(itsOuter).X, f.ThumbView->ClientWidth());
  EXPECT_EQ(m.ThumbWidth(), 125);
  EXPECT_EQ(m.ThumbHeight(), 75);
  EXPECT_EQ(f.AThumbWidth, 125);
  EXPECT_EQ(f.AThumbHeight, 75);
  f.Columns1->setValue(2);
  EXPECT_EQ(m.GridWidth(), 2);
  EXPECT_EQ(f.Splitter1->sizes()[0], (125 + 5) * 2 + 5 * 5);
  f.ThumbWidth2->setValue(85);
  EXPECT_EQ(m.ThumbWidth(), 85);
  EXPECT_EQ(m.ThumbSizeInfo(itsCell).X, 85);
  f.ThumbHeight2->setValue(60);
  EXPECT_EQ(m.ThumbSizeInfo(itsCell).Y, 60);
  f.VertBorder1->setValue(9);
  EXPECT_EQ(m.ThumbSizeInfo(itsOuter).Y, 69);
  f.HorzBorder1->setValue(7);
  EXPECT_EQ(m.HorizBorder(), 7);
}

TEST_F(AppTest, AFolderOfThumbnailsShowsEachImagesOwnSize) {
  const QString dir = fTmp.path() + "/pictures";
  QDir().mkpath(dir);
  QImage big(800, 600, QImage::Format_RGB32);
  big.fill(Qt::darkGreen);
  ASSERT_TRUE(big.save(dir + "/big.png"));
  // The first entry shows in the preview at once, at full size; the second is only a thumbnail.
  ASSERT_TRUE(big.scaled(40, 30).save(dir + "/a.png"));
  TForm1 f;
  Script(f);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.OpenFiles({dir});
  TLumivexMView& m = f.MView();
  ASSERT_EQ(m.ImageCount(), 2);
  ASSERT_NE(m.StoreType(), lxtNormal);  // the entries keep reduced images
  // Painting asks for the thumbnail, which is made in the background.
  f.ThumbView->Grab();
  QTest::qWait(50);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.JobsRunning() == 0 && m.JobsWaiting() == 0; }, 10000));
  ASSERT_LT(m.ImageWidth(1), 800);
  m.SetSelectedImage(1);
  f.LumivexMView1ImageSelect(1);
  EXPECT_EQ(f.StatusBar1->PanelText(5), QString("800 pixels x 600 pixels"));
}
