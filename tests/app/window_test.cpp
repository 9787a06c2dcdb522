// The main window as built: caption, tool bars, bars, working area and status bar.
#include "app/unit1.h"
#include "app_test_env.h"

#include "pack/colorbox.h"
#include "pack/gradientbar.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Button captions from left to right, one row per tool bar. Bars are numbered from 1, so bar n is
// row n - 1. Captions are compared exactly, including the trailing space in "Twain/WIA " and
// "DICOM ".
const std::vector<std::vector<QString>> kBars = {
    {"File", "Edit", "Select"},
    {"Clear", "Open", "Append", "Folder", "Fill", "Save", "SaveAs", "Save Pages", "Undo", "Redo", "Select", "Crop",
     "Enhance"},
    {"Display", "Image Editing", "Image Access", "ImageInfo", "Thumbnails", "Input/Output", "Thumbnail Grid", "Rotate"},
    {"Capture", "Selections", "UserInteraction", "AnimationsTransitions", "Others", "Convert"},
    {"Generic input/output", "Twain/WIA ", "Dialogs", "Printing"},
    {"AVI", "DCX", "GIF", "ICO", "TIFF", "DirectShow", "PDF", "PostScript", "DICOM ", "Video", "Vertical Grid",
     "Thumbnail Vertical Grid"},
};

// Actions whose widget is not a tool button are left out, as qobject_cast gives null for them, so
// the result lists just the buttons in bar order.
QStringList ButtonTexts(QToolBar* tb) {
  QStringList out;
  for (QAction* a : tb->actions())
    if (auto* b = qobject_cast<QToolButton*>(tb->widgetForAction(a))) out << b->text();
  return out;
}

}  // namespace

// The design size is read before show(), while no window manager has had a chance to change it.
TEST_F(AppTest, CaptionAndDesignSize) {
  TForm1 f;
  EXPECT_EQ(f.windowTitle(), QString("LumivexMView From A To Z"));
  EXPECT_EQ(f.size(), QSize(995, 657));
  EXPECT_EQ(f.minimumWidth(), 680);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  // The status panels (1495 px together) must not hold the window wider than its minimum.
  f.resize(700, 600);
  // 700 is above the minimum of 680 and is taken as it is; the 600 asked for next is held at 680.
  EXPECT_EQ(f.width(), 700);
  f.resize(600, 600);
  EXPECT_EQ(f.width(), 680);
}

TEST_F(AppTest, SixToolBarsWithEveryDropDown) {
  TForm1 f;
  int total = 0;
  for (int bar = 1; bar <= 6; ++bar) {
    QToolBar* tb = f.ToolBar(bar);
    ASSERT_NE(tb, nullptr) << bar;
    EXPECT_EQ(tb->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_NE(qobject_cast<TLXGradientToolBar*>(tb), nullptr);
    // Comparing whole lists catches a missing, extra or misplaced button, which the lookup by
    // caption below would not.
    EXPECT_EQ(ButtonTexts(tb), QStringList(kBars[size_t(bar - 1)].begin(), kBars[size_t(bar - 1)].end())) << bar;
    for (const QString& caption : kBars[size_t(bar - 1)]) {
      QToolButton* b = f.ToolButton(bar, caption);
      ASSERT_NE(b, nullptr) << caption.toStdString();
      // A button drops its menu down, acts on a click, or (Open, Folder) both.
      EXPECT_TRUE(b->menu() || b->defaultAction()) << caption.toStdString();
      // Open and Folder on bar 2 must have both a menu and a default action. For the other buttons
      // one of the two is enough.
      const bool split = bar == 2 && (caption == "Open" || caption == "Folder");
      if (split) {
        EXPECT_NE(b->menu(), nullptr);
        EXPECT_NE(b->defaultAction(), nullptr);
      }
      // The popup mode follows from what the button has. With menu and action, MenuButtonPopup
      // keeps the click apart from the arrow; with a menu alone, InstantPopup opens it on the
      // click; without a menu, QToolButton's default DelayedPopup stays.
      const QToolButton::ToolButtonPopupMode mode =
          b->menu() && b->defaultAction() ? QToolButton::MenuButtonPopup
          : b->menu()                     ? QToolButton::InstantPopup
                                          : QToolButton::DelayedPopup;
      EXPECT_EQ(b->popupMode(), mode) << caption.toStdString();
      EXPECT_EQ(b->isCheckable(), bar == 2 && caption == "Enhance") << caption.toStdString();
      ++total;
    }
  }
  // 3 + 13 + 8 + 6 + 4 + 12 buttons over the six bars. A button added to kBars must be counted
  // here too.
  EXPECT_EQ(total, 46);
  // A bar number past the last gives null, not a failure.
  EXPECT_EQ(f.ToolBar(7), nullptr);
  // The same menu objects, not copies, so entries put into the recent-files and recent-folders
  // menus appear under these buttons.
  EXPECT_EQ(f.DropDown(2, "Open"), f.PopupMenuMostRecentFiles1);
  EXPECT_EQ(f.DropDown(2, "Folder"), f.PopupMenuMostRecentFolders1);
  // The two "Select" buttons are distinct.
  EXPECT_NE(f.ToolButton(1, "Select"), f.ToolButton(2, "Select"));
  // Each tool bar sits on its own row, in order.
  f.show();
  // The y positions mean something only once the window has been laid out, hence the wait.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  for (int bar = 2; bar <= 6; ++bar) EXPECT_GT(f.ToolBar(bar)->y(), f.ToolBar(bar - 1)->y());
}

TEST_F(AppTest, AcquisitionAndThumbnailSizeBars) {
  TForm1 f;
  EXPECT_EQ(f.AcquisitionBar->height(), 32);
  EXPECT_EQ(f.AquireSource1->text(), QString("Aquire Source"));
  EXPECT_FALSE(f.AquireSource1->isEnabled());
  EXPECT_EQ(f.Aquire1->text(), QString("Aquire"));
  EXPECT_FALSE(f.Aquire1->isEnabled());
  EXPECT_EQ(f.TwainSourceLabel->text(), QString("Twain Source"));
  EXPECT_EQ(f.Select1->text(), QString("Select"));
  // isHidden() tells whether the widget itself was hidden. isVisible() would be false for both
  // boxes here, because the form is never shown.
  EXPECT_TRUE(f.ComboBox2->isHidden());
  EXPECT_FALSE(f.ComboBox1->isHidden());
  EXPECT_EQ(f.ExitButton1->text(), QString("Exit"));
  // The colour box: custom entry first, then the named colours.
  EXPECT_EQ(f.ColorBox1->itemText(0), QString("Custom..."));
  EXPECT_EQ(f.ColorBox1->itemText(1), QString("Black"));
  EXPECT_GE(f.ColorBox1->findText("MoneyGreen"), 0);
  EXPECT_GE(f.ColorBox1->findText("BtnFace"), 0);
  // A TColor keeps red in its lowest byte, so 0x000080 is half-bright red, which the list names
  // Maroon.
  f.ColorBox1->SetSelected(0x000080);
  EXPECT_EQ(f.ColorBox1->currentText(), QString("Maroon"));
  // A colour without a name selects entry 0, "Custom...", and Selected() must still return the
  // exact value.
  f.ColorBox1->SetSelected(0x123456);
  EXPECT_EQ(f.ColorBox1->currentIndex(), 0);
  EXPECT_EQ(f.ColorBox1->Selected(), 0x123456u);

  // Range, step and starting value of each spin box, in the order of the struct's fields. The
  // thumbnail sizes step by 10, the others by 1.
  const struct { QSpinBox* spin; int min, max, step, value; } spins[] = {
      {f.Columns1, 1, 9999, 1, 1},        {f.ThumbWidth2, 1, 355, 10, 125}, {f.ThumbHeight2, 1, 355, 10, 100},
      {f.HorzBorder1, 0, 100, 1, 5},      {f.VertBorder1, 0, 100, 1, 5},
  };
  for (const auto& s : spins) {
    SCOPED_TRACE(s.spin->objectName().toStdString());
    EXPECT_EQ(s.spin->minimum(), s.min);
    EXPECT_EQ(s.spin->maximum(), s.max);
    EXPECT_EQ(s.spin->singleStep(), s.step);
    EXPECT_EQ(s.spin->value(), s.value);
  }
  EXPECT_EQ(f.UseLXWin7FileDialogs1->text(), QString("UseLXWin7FileDialogs"));
  EXPECT_TRUE(f.UseLXWin7FileDialogs1->isChecked());
}

TEST_F(AppTest, WorkingAreaBottomBarAndStatusBar) {
  TForm1 f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QSplitter* s = f.Splitter1;
  // Stops the test when the pane count is off, since the panes and sizes below are read by index.
  ASSERT_EQ(s->count(), 3);
  EXPECT_EQ(s->widget(0), f.LumivexMView1);
  EXPECT_EQ(s->widget(1), f.LumivexView2);
  EXPECT_EQ(s->widget(2), f.LumivexView1);
  EXPECT_EQ(s->handleWidth(), 6);
  EXPECT_TRUE(s->opaqueResize());
  // Only the outer panes are pinned; the middle one gets what the window leaves over. The sizes
  // are read after the window is shown, when the splitter has shared out its width.
  EXPECT_EQ(s->sizes()[0], 175);
  EXPECT_EQ(s->sizes()[2], 407);
  // This view is not one of the three splitter panes and starts hidden.
  EXPECT_TRUE(f.LumivexView3->isHidden());
  EXPECT_EQ(f.LumivexView1->MouseInteract(), lxmiZoom);
  EXPECT_EQ(f.LumivexView2->MouseInteract(), lxmiScroll);
  QStringList popup;
  for (QAction* a : f.PopupMenuPreview1->actions()) popup << a->text();
  EXPECT_EQ(popup, (QStringList{"Clear", "SaveAs"}));

  EXPECT_EQ(f.ZoomTrackBar1->minimum(), 0);
  EXPECT_EQ(f.ZoomTrackBar1->maximum(), 5000);
  EXPECT_EQ(f.ZoomTrackBar1->tickInterval(), 100);
  EXPECT_EQ(f.Percent1->text(), QString("100%"));
  EXPECT_EQ(f.FrameIndex1->minimum(), 1);
  EXPECT_EQ(f.FrameIndex1->value(), 1);
  EXPECT_EQ(f.FrameIndex1->text(), QString("1"));
  // Frame numbers are shown plain, unlike the zoom percentage, which gets thousands separators.
  EXPECT_FALSE(f.FrameIndex1->isGroupSeparatorShown());
  EXPECT_EQ(f.FrameIndex1->toolTip(), QString("Multiframe image index"));
  EXPECT_TRUE(f.Fit1->isChecked());
  EXPECT_TRUE(f.AlphaChannel1->isChecked());
  EXPECT_EQ(f.ExitButton2->text(), QString("Exit"));
  // Moving the zoom track bar zooms the preview and shows the percentage with separators.
  f.ZoomTrackBar1->setValue(1250);
  // The track bar's value is the zoom in percent, one to one: 1250 sets Zoom() to 1250 and the
  // label to "1,250%".
  EXPECT_EQ(f.LumivexView1->Zoom(), 1250);
  EXPECT_EQ(f.Percent1->text(), QString("1,250%"));

  const std::vector<int> widths = {150, 125, 75, 75, 75, 150, 100, 125, 200, 120, 100, 150, 50};
  ASSERT_EQ(f.StatusBar1->PanelCount(), 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(f.StatusBar1->PanelWidth(i), widths[size_t(i)]) << i;
  // QRect::right() is the last pixel inside, hence the + 1. The widths before the last panel add
  // up to 1445, and its 50 bring the total to 1495.
  EXPECT_EQ(f.StatusBar1->PanelRect(12).right() + 1, 1495);
  f.StatusBar1->SetPanelText(12, "last");
  // Index 13 is one past the last of the 13 panels: writing there is ignored, and reading it back
  // gives an empty string.
  f.StatusBar1->SetPanelText(13, "outside");
  EXPECT_EQ(f.StatusBar1->PanelText(12), QString("last"));
  EXPECT_EQ(f.StatusBar1->PanelText(13), QString());
  f.StatusBar1->ClearPanels();
  EXPECT_EQ(f.StatusBar1->PanelText(12), QString());
}

TEST_F(AppTest, FormFieldsAtCreation) {
  // The folder is made before the form, as AFolder is checked straight after construction, with
  // nothing else run in between.
  QDir().mkpath(fHome + "/Desktop");
  TForm1 f;
  // The path ends in a slash, so a file name can be added to it directly.
  EXPECT_EQ(f.AFolder, fHome + "/Desktop/");
  EXPECT_TRUE(f.AFilename.isEmpty());
  EXPECT_EQ(f.APresetThumbnailFrame, lxNormal);
  EXPECT_FALSE(f.AZoomTrackBarChanging);
  EXPECT_EQ(f.AIniFilename, IniPath());
  // The inner path() cuts off the file name: it is the ini file's folder that must exist once the
  // form is built. The file itself is not asked for.
  EXPECT_TRUE(QFileInfo(QFileInfo(IniPath()).path()).isDir());
  // Pins the enumerator's number, so a value inserted before it would be noticed.
  EXPECT_EQ(int(irSpiralNotebook), 2);
}

TEST_F(AppTest, EscapeResetsProgressThroughKeyPreview) {
  TForm1 f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.ProgressBar1->setValue(40);
  // The spin box has the focus and is sent the key, so the progress can go back to 0 only if the
  // form also gets to see keys meant for its children.
  f.Columns1->setFocus();
  QTest::keyClick(f.Columns1, Qt::Key_Escape);
  EXPECT_EQ(f.ProgressBar1->value(), 0);
}

// The function is static and needs no form. 999 and 1000 are the two sides of the first separator,
// and 1234567 needs two of them.
TEST_F(AppTest, FormatThousands) {
  EXPECT_EQ(TForm1::FormatThousands(1234567), QString("1,234,567"));
  EXPECT_EQ(TForm1::FormatThousands(999), QString("999"));
  EXPECT_EQ(TForm1::FormatThousands(1000), QString("1,000"));
  EXPECT_EQ(TForm1::FormatThousands(0), QString("0"));
}

TEST_F(AppTest, ThumbnailViewReplacesItsPlaceholder) {
  TForm1 f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  // Created without a parent and not deleted here: once it is a pane, the splitter is its parent
  // and deletes it along with the form.
  auto* v = new QWidget;
  f.SetThumbnailView(v);
  EXPECT_EQ(f.LumivexMView1, v);
  EXPECT_EQ(f.Splitter1->widget(0), v);
  // The new pane takes over the old width of 175 instead of being sized by its own hint.
  EXPECT_EQ(f.Splitter1->sizes()[0], 175);
}
