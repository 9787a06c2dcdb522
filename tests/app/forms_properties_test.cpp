// The thumbnail-properties form: the sandbox copy, the "Lock Preview" gate, the start-up guard,
// Apply, what Ok takes back from where, the hint, and the splitter.
#include "forms_test_util.h"

#include "app/forms/thumbnail_properties_form.h"
#include "app/forms/view_extras.h"
#include "pack/colorbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>

namespace {
QString Corpus(const char* rel) { return QString(LUMIVEX_CORPUS_DIR) + "/" + rel; }

struct Opened {
  std::unique_ptr<TLXQtMView> main;
  std::unique_ptr<TFormLumivexMView> form;
};

Opened Open(bool show = true) {
  Opened o;
  o.main = MakeFilledView({{40, 30}, {50, 60}, {70, 20}});
  TLumivexMView& m = o.main->MView();
  m.SetThumbnailSize(90, 80);
  m.SetBottomGap(3);
  m.SetUpperGap(4);
  m.ThumbsRounded = 6;
  m.ThumbnailsBorderWidth = 2;
  o.form = std::make_unique<TFormLumivexMView>();
  o.form->LoadFrom(*o.main);
  if (show) {
    o.form->show();
    QApplication::processEvents();
  }
  return o;
}
}  // namespace

TEST_F(AppTest, PropertiesFormCopiesTheImagesAndStartsFromTheMainView) {
  Opened o = Open(false);
  TLumivexMView& s = o.form->LumivexMView1->MView();
  EXPECT_EQ(o.form->windowTitle(), QString("LumivexMView"));
  EXPECT_TRUE(o.form->FStarting);
  EXPECT_EQ(Sizes(s), Sizes(o.main->MView()));
  EXPECT_EQ(s.LXMBitmap().Params(2)->Width, 70);
  // Creation gave the sandbox its own gaps; the edits show the main view's.
  EXPECT_EQ(s.BottomGap(), 10);
  EXPECT_EQ(s.UpperGap(), 10);
  EXPECT_EQ(s.VertBorder(), 10);
  EXPECT_EQ(o.form->BottomGap1->value(), 3);
  EXPECT_EQ(o.form->UpperGap1->value(), 4);
  // The rounding edit acts even before the form is shown.
  EXPECT_EQ(s.ThumbsRounded, 6);
  EXPECT_EQ(o.form->Width1->value(), o.main->width());
  EXPECT_EQ(o.form->width(), o.main->width() + 462);

  o.form->show();
  QApplication::processEvents();
  EXPECT_FALSE(o.form->FStarting);
  EXPECT_EQ(s.ThumbWidth(), 90);
  EXPECT_EQ(s.ThumbHeight(), 80);
  EXPECT_EQ(s.SelectedImage(), 0);
  EXPECT_EQ(o.form->ThumbWidth1->value(), 90);
  // Reloaded from the sandbox itself.
  EXPECT_EQ(o.form->BottomGap1->value(), 10);
  EXPECT_EQ(o.form->UpperGap1->value(), 10);
}

TEST_F(AppTest, PropertiesFormOkWithoutChangesGivesTheSandboxGaps) {
  Opened o = Open();
  o.form->TakeBack(*o.main);
  TLumivexMView& m = o.main->MView();
  EXPECT_EQ(m.BottomGap(), 10);
  EXPECT_EQ(m.UpperGap(), 10);
  EXPECT_EQ(m.ThumbWidth(), 90);
  EXPECT_EQ(m.ThumbHeight(), 80);
  EXPECT_EQ(m.ThumbsRounded, 6);
  EXPECT_EQ(m.ThumbnailsBorderWidth, 0);  // the sandbox's design value
}

TEST_F(AppTest, PropertiesFormControlsActOnlyWhenThePreviewIsLocked) {
  Opened o = Open();
  TLumivexMView& s = o.form->LumivexMView1->MView();
  // Unlocked: edits wait for Apply ...
  o.form->BottomGap1->setValue(21);
  o.form->ThumbHeight1->setValue(60);
  o.form->FrameLeft1->setValue(5);
  o.form->ThumbnailResampleFilter1->setCurrentIndex(rfBicubic);
  o.form->FillThumbnail1->setChecked(!s.FillThumbnail);
  EXPECT_EQ(s.BottomGap(), 10);
  EXPECT_EQ(s.ThumbHeight(), 80);
  EXPECT_EQ(s.ThumbnailFrameRect.Left, 0);
  EXPECT_EQ(s.ThumbnailResampleFilter, rfNone);
  // ... except the rounding edit and the size button.
  o.form->ThumbsRounded1->setValue(9);
  EXPECT_EQ(s.ThumbsRounded, 9);
  o.form->ThumbWidth1->setValue(70);
  o.form->SetThumbnailSize1->click();
  EXPECT_EQ(s.ThumbWidth(), 70);
  EXPECT_EQ(s.ThumbHeight(), 60);
  o.form->Apply1->click();
  EXPECT_EQ(s.BottomGap(), 21);
  EXPECT_EQ(s.ThumbnailFrameRect.Left, 5);
  EXPECT_EQ(s.ThumbnailResampleFilter, rfBicubic);
  // Locked: each control acts at once.
  o.form->LockPreview1->setChecked(true);
  o.form->UpperGap1->setValue(17);
  EXPECT_EQ(s.UpperGap(), 17);
  o.form->ThumbnailsBackgroundStyle1->setCurrentIndex(lxbsChessboard);
  EXPECT_EQ(s.ThumbnailsBackgroundStyle, lxbsChessboard);
  o.form->DrawImageBackground1->setChecked(true);
  EXPECT_TRUE(s.HasOption(lxtxFillWithImgBackground));
  o.form->ThumbWidth1->setValue(100);
  EXPECT_EQ(s.ThumbWidth(), 100);
}

TEST_F(AppTest, PropertiesFormThumbWidthWaitsUntilShown) {
  Opened o = Open(false);
  TLumivexMView& s = o.form->LumivexMView1->MView();
  o.form->LockPreview1->setChecked(true);
  const int before = s.ThumbWidth();
  o.form->ThumbWidth1->setValue(200);
  EXPECT_EQ(s.ThumbWidth(), before);
  o.form->BottomGap1->setValue(33);  // other controls are live already
  EXPECT_EQ(s.BottomGap(), 33);
  o.form->show();
  QApplication::processEvents();
  o.form->ThumbWidth1->setValue(110);
  EXPECT_EQ(s.ThumbWidth(), 110);
}

TEST_F(AppTest, PropertiesFormTakesBackColourBoxesButSandboxSizes) {
  Opened o = Open();
  // Without Apply: the colour boxes and check boxes are read directly ...
  o.form->ThumbnailsBorderColor1->SetSelected(0x0000FF);
  o.form->ThumbnailsBackground1->SetSelected(0x00FF00);
  o.form->ImageBackground1->SetSelected(0xFF0000);
  o.form->ThumbnailsInternalBorder1->setChecked(true);
  o.form->DrawImageBackground1->setChecked(true);
  o.form->ThumbnailDisplayFilter1->setCurrentIndex(rfLanczos3);
  // ... while these come from the sandbox, which did not change.
  o.form->ThumbnailsBorderWidth1->setValue(7);
  o.form->ThumbnailsBackgroundStyle1->setCurrentIndex(lxbsCross);
  o.form->ThumbnailsInternalBorderColor1->SetSelected(0x00FFFF);
  o.form->ThumbnailResampleFilter1->setCurrentIndex(rfMitchell);
  o.form->TakeBack(*o.main);
  TLumivexMView& m = o.main->MView();
  EXPECT_EQ(m.ThumbnailsBorderColor, 0x0000FFu);
  EXPECT_EQ(m.ThumbnailsBackground, 0x00FF00u);
  EXPECT_EQ(m.ImageBackground(0), 0xFF0000u);
  EXPECT_TRUE(m.ThumbnailsInternalBorder);
  EXPECT_TRUE(m.HasOption(lxtxFillWithImgBackground));
  EXPECT_EQ(m.ThumbnailDisplayFilter(), rfLanczos3);
  EXPECT_EQ(m.ThumbnailsBorderWidth, 0);
  EXPECT_EQ(m.ThumbnailsBackgroundStyle, lxbsSolid);
  EXPECT_EQ(m.ThumbnailsInternalBorderColor, clBlack);
  EXPECT_EQ(m.ThumbnailResampleFilter, rfNone);
  // System colours of the boxes reach the view in its own form.
  o.form->ThumbnailsBorderColor1->SetSelected(0x8000000F);
  o.form->TakeBack(*o.main);
  EXPECT_EQ(m.ThumbnailsBorderColor, clBtnFace);
}

TEST_F(AppTest, PropertiesFormHintNamesTheFileAndItsFrame) {
  Opened o = Open();
  TLumivexMView& s = o.form->LumivexMView1->MView();
  const QString tif = Corpus("tiff/multipage_g3_lzw4_lzw8.tif"), png = Corpus("png/icc_profile.png");
  ASSERT_TRUE(QFileInfo(tif).isFile() && QFileInfo(png).isFile());
  s.LXMBitmap().Params(0)->Filename = png.toStdString();
  s.LXMBitmap().Params(1)->Filename = tif.toStdString();
  s.LXMBitmap().Params(1)->BitsPerSample = 8;
  s.LXMBitmap().Params(1)->SamplesPerPixel = 4;
  s.SetGridWidth(1);
  s.Update();
  QApplication::processEvents();
  const int vx = s.ViewX(), vy = s.ViewY();
  QString hint = o.form->LumivexMView1MouseMove(s.ImageX(0) - vx + 5, s.ImageY(0) - vy + 5);
  EXPECT_EQ(hint, png + "\n\r40 pixels x 30 pixels\n\rRGB24-bit");
  EXPECT_EQ(o.form->windowTitle(), "LumivexMView From A To Z- " + png);
  hint = o.form->LumivexMView1MouseMove(s.ImageX(1) - vx + 5, s.ImageY(1) - vy + 5);
  EXPECT_EQ(hint, tif + "\n\r50 pixels x 60 pixels\n\rRGBA32-bit\n\rFrame: 2");
  EXPECT_EQ(o.form->windowTitle(), "LumivexMView From A To Z- " + tif + " Frame: 2");
  // No file: nothing changes.
  EXPECT_TRUE(o.form->LumivexMView1MouseMove(s.ImageX(2) - vx + 5, s.ImageY(2) - vy + 5).isEmpty());
  EXPECT_TRUE(o.form->LumivexMView1MouseMove(-50, -50).isEmpty());
}

TEST_F(AppTest, PropertiesFormSplitterMakesSquareThumbnailsInOneColumn) {
  Opened o = Open();
  TLumivexMView& s = o.form->LumivexMView1->MView();
  s.SetGridWidth(1);
  s.SetScrollBars(ssNone);  // the client width then stays what it is when measured
  o.form->Splitter1->setSizes({220, 300});
  QApplication::processEvents();
  o.form->Splitter1Moved();
  const int side = s.Host().ClientWidth() - 2 * s.HorizBorder();
  EXPECT_EQ(s.ThumbWidth(), side);
  EXPECT_EQ(s.ThumbHeight(), side);
  // With several columns the splitter leaves the thumbnails alone.
  s.SetGridWidth(2);
  s.SetThumbnailSize(50, 40);
  o.form->Splitter1Moved();
  EXPECT_EQ(s.ThumbWidth(), 50);
  EXPECT_EQ(s.ThumbHeight(), 40);
}

TEST_F(AppTest, PropertiesFormRoundingRemakesTheThumbnails) {
  // The corners are cut into each display thumbnail: the rounding edit (live even unlocked)
  // and Ok have them made again, in the sandbox and in the main view.
  Opened o = Open();
  TLumivexMView& s = o.form->LumivexMView1->MView();
  o.form->LumivexMView1->grab();
  const int sandbox = s.DisplayThumbnailsMade();
  ASSERT_GT(sandbox, 0);
  o.form->ThumbsRounded1->setValue(3);
  o.form->LumivexMView1->grab();
  EXPECT_GE(s.DisplayThumbnailsMade(), sandbox + 3);
  o.main->grab();
  const int main = o.main->MView().DisplayThumbnailsMade();
  o.form->TakeBack(*o.main);
  EXPECT_EQ(o.main->MView().ThumbsRounded, 3);
  o.main->grab();
  EXPECT_GE(o.main->MView().DisplayThumbnailsMade(), main + 3);
}
