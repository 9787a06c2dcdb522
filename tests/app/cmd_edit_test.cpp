// The editing, printing, scanning and capture commands of the main window, with scripted
// answers: captions in their menus, crop, undo, redo, enhance and rotate on an 8 × 6 image,
// the layer commands' enabled state, prints into PDF files, contact sheets, SANE's test
// devices and screen capture.
#include "app/commands.h"
#include "app/edit_state.h"
#include "app/forms/capture_options_form.h"
#include "app/scripted_prompts.h"
#include "app/unit1.h"
#include "app_test_env.h"
#include "sane_env.h"
#include "../common/run_tool.h"

#include "model/bitmap.h"
#include "model/mask.h"
#include "mview/mview.h"
#include "pack/imageview.h"
#include "pack/print.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
QStringList Items(QMenu* m) {
  QStringList out;
  // A missing menu gives an empty list, so the caller's count is 0 and the check fails by name
  // rather than by a crash.
  if (!m) return out;
  for (QAction* a : m->actions())
    if (!a->isSeparator()) out << a->text().replace("&&", "&");
  return out;
}
// The first value is 100 + x + 8y, from 100 to 147, and differs for each of the 48 pixels, so a
// moved or turned image shows where each pixel came from. Px(5, 1) is 113, 80, 160.
TRGB Px(int x, int y) { return TRGB{uint8_t(100 + x + 8 * y), uint8_t(20 * y + 60), uint8_t(20 * x + 60)}; }
bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The window with n images of 8 × 6 (image 0 the fixture), image 0 selected and previewed.
struct Window {
  TForm1 f;
  // Owned by f, which received it as a unique_ptr in Script; f is declared first because the
  // initialiser of p needs it built.
  TLXScriptedPrompts* p;
  explicit Window(int n = 1) : p(Script(f)) {
    for (int k = 0; k < n; ++k) {
      TLXBitmap b(8, 6, lx24RGB);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) b.SetPixels_lx24RGB(x, y, k == 0 ? Px(x, y) : TRGB{uint8_t(k), 50, 90});
      f.MView().AppendImage(b);
    }
    if (n > 0) {
      f.MView().SetSelectedImage(0);
      f.LumivexMView1ImageSelect(0);
    }
  }
  TLXBitmap& Preview() { return f.LumivexView1->IEBitmap(); }
  // Hash of image i as the list holds it, to compare with the preview's. A bitmap that was
  // obtained is released again; a null one gives an empty string.
  std::string EntryHash(int i) {
    TLXBitmap* b = f.MView().GetTLXBitmap(i, true);
    std::string h = b ? b->Hash() : std::string();
    if (b) f.MView().ReleaseBitmap(i, false);
    return h;
  }
  int EntryWidth(int i) { return f.MView().ImageWidth(i); }
  // Triggers a command even when it is disabled, since QAction::trigger does nothing on a disabled
  // action. Tests of the enabled state must therefore look at it before Run. A command not found
  // fails here, but ASSERT_NE leaves just this function and the test goes on.
  void Run(int bar, const QString& menu, const QString& caption = {}) {
    QAction* a = f.Command(bar, menu, caption);
    ASSERT_NE(a, nullptr) << menu.toStdString() << "/" << caption.toStdString();
    a->setEnabled(true);
    a->trigger();
  }
};
}  // namespace

TEST_F(AppTest, EditingPrintingScanningCaptionsAreInTheirMenus) {
  Window w(0);
  const struct { int bar; QString menu; QStringList captions; } cases[] = {
      {1, "Edit", {"Undo", "Redo", "Remove All Layers", "Merge All Layers", "Remove Layer", "Merge Selected Layer"}},
      {1, "Select", {"None", "Rectangle", "Polygon", "Ellipse", "Zoom", "MagicWand", "Lasso", "Layers"}},
      {2, "Select", {"None", "Rectangle", "Polygon", "Ellipse", "Zoom", "MagicWand", "Lasso", "Layers"}},
      {4, "Capture", {"Capture From Screen"}},
      {5, "Generic input/output",
       {"Aborting", "AllowMalformedPages", "AttachedMView", "AutoAdjustDPI", "DefaultDitherMethod",
        "DuplicateCompressionInfo", "ExecuteOpenDialog", "ExecuteSaveDialog", "FilteredAdjustDPI", "LoadFromBuffer",
        "LoadFromFile", "LoadFromFileAuto", "LoadFromFileFormat", "LoadFromFiles", "LoadFromStream",
        "LoadFromStreamFormat", "LoadFromURL", "NativePixelFormat", "Params", "ParamsCount", "ProxyAddress",
        "ProxyUser", "ProxyPassword", "Replace Bitmap", "Replace LXBitmap", "SaveToFile", "Update"}},
      {5, "Twain/WIA ",
       {"SelectAcquireSource", "Aquire", "AcquireClose", "AcquireOpen", "Acquire Twain", "Aquire WIA", "TWainParams",
        "WIAParams"}},
      {5, "Dialogs", {"DialogsMeasureUnit", "DoPreviews", "MsgLanguage", "PreviewFont", "PreviewsParams",
                      "SimplifiedParamsDialogs"}},
      {5, "Printing", {"DoPrintPreviewDialog", "PrintPreviewParams", "PrintImage", "PrintImagePos", "PrintImages",
                       "PrintingFilterOnSubsampling", "Print Images To File"}},
  };
  for (const auto& c : cases) {
    // Each caption must be there exactly once; further items in the menu are not an error. The
    // trailing space in "Twain/WIA " belongs to the name used for the look-up.
    const QStringList items = Items(w.f.DropDown(c.bar, c.menu));
    for (const QString& caption : c.captions)
      EXPECT_EQ(items.count(caption), 1) << c.menu.toStdString() << ": " << caption.toStdString();
  }
  for (const char* b : {"Undo", "Redo", "Crop", "Enhance"}) EXPECT_NE(w.f.Command(2, b), nullptr) << b;
  EXPECT_NE(w.f.Command(3, "Rotate"), nullptr);
  // Zoom is the choice at start, in both Select menus.
  EXPECT_TRUE(w.f.Command(1, "Select", "Zoom")->isChecked());
  EXPECT_TRUE(w.f.Command(2, "Select", "Zoom")->isChecked());
  EXPECT_EQ(w.f.Command(5, "Printing", "Print Images To File")->toolTip(), "Print thumbails of images to a file");
  // This test does not call LXAcquisitionAfterShow, the step after which the device tests find the
  // command enabled.
  EXPECT_FALSE(w.f.Command(5, "Twain/WIA ", "Aquire")->isEnabled());
}

TEST_F(AppTest, CropUndoRedoRotateOnTheSelectedImageArePixelExact) {
  Window w;
  const std::string original = w.EntryHash(0);
  // The later checks compare preview and list entry by hash, so the two must start out equal.
  ASSERT_EQ(w.Preview().Hash(), original);

  // Without a selection in the preview: the warning, and nothing changes.
  w.Run(2, "Crop");
  EXPECT_TRUE(w.p->Asked("warning", "Warning", "Please make a selection."));
  EXPECT_EQ(w.EntryHash(0), original);

  w.Run(2, "Select", "Rectangle");
  EXPECT_EQ(w.f.LumivexView1->MouseInteractGeneral(), unsigned(miSelect));
  EXPECT_EQ(w.f.LumivexView1->CursorId(), LX_CURSOR_CROSS);
  EXPECT_TRUE(w.f.Command(1, "Select", "Rectangle")->isChecked());
  EXPECT_FALSE(w.f.Command(1, "Select", "Zoom")->isChecked());
  // Both corners are included: columns 2 to 5 and rows 1 to 3 give the 4 × 3 result below, whose
  // pixel (0, 0) is Px(2, 1).
  w.f.LumivexView1->SelectRect(2, 1, 5, 3);
  // Refreshes the enabled state after a selection made from code; it has to be checked before Run,
  // which forces the action on.
  w.f.UpdateControls();
  EXPECT_TRUE(w.f.Command(2, "Crop")->isEnabled());
  w.Run(2, "Crop");
  ASSERT_EQ(w.Preview().Width(), 4);
  ASSERT_EQ(w.Preview().Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(Same(w.Preview().GetPixelRGB(x, y), Px(x + 2, y + 1)));
  const std::string cropped = w.Preview().Hash();
  EXPECT_EQ(w.EntryHash(0), cropped);
  EXPECT_FALSE(w.f.LumivexView1->HasSelection());
  EXPECT_TRUE(w.f.Command(1, "Select", "None")->isChecked());
  EXPECT_EQ(w.f.LumivexView1->CursorId(), LX_CURSOR_ARROW);
  EXPECT_EQ(w.f.ToolButton(2, "Undo")->toolTip(), "CropSel 1");
  EXPECT_TRUE(w.f.Command(2, "Undo")->isEnabled());

  w.Run(2, "Undo");
  EXPECT_EQ(w.Preview().Hash(), original);
  EXPECT_EQ(w.EntryHash(0), original);
  EXPECT_TRUE(w.f.Command(2, "Redo")->isEnabled());
  w.Run(2, "Redo");
  EXPECT_EQ(w.Preview().Hash(), cropped);
  EXPECT_EQ(w.EntryHash(0), cropped);

  // Rotate: the entry turns a quarter counter-clockwise and the preview follows.
  w.Run(3, "Rotate");
  EXPECT_TRUE(w.f.Command(2, "Undo")->isEnabled());
  EXPECT_EQ(w.f.MView().ImageWidth(0), 3);
  EXPECT_EQ(w.f.MView().ImageHeight(0), 4);
  // A counter-clockwise quarter turn brings the top right corner to the top left. In the 4 × 3
  // crop that is (3, 0), which was (5, 1) in the original.
  EXPECT_TRUE(Same(w.Preview().GetPixelRGB(0, 0), Px(5, 1)));
  // The Edit menu's Undo goes back through the rotation, then the crop.
  w.Run(1, "Edit", "Undo");
  EXPECT_EQ(w.EntryHash(0), cropped);
  EXPECT_EQ(w.Preview().Hash(), cropped);
  w.Run(1, "Edit", "Undo");
  EXPECT_EQ(w.EntryHash(0), original);
  EXPECT_EQ(w.Preview().Hash(), original);
}

TEST_F(AppTest, EnhanceChangesTheHistogramAndUndoRestoresIt) {
  Window w;
  const std::string original = w.EntryHash(0);
  w.Run(2, "Enhance");
  EXPECT_NE(w.Preview().Hash(), original);
  EXPECT_EQ(w.EntryHash(0), w.Preview().Hash());
  EXPECT_EQ(w.f.ToolButton(2, "Undo")->toolTip(), "AutoImageEnhance1 1");
  w.Run(2, "Undo");
  EXPECT_EQ(w.Preview().Hash(), original);
  EXPECT_EQ(w.EntryHash(0), original);
}

TEST_F(AppTest, RotateWithNoImageWarnsAndLayerCommandsNeedLayers) {
  {
    Window empty(0);
    empty.Run(3, "Rotate");
    EXPECT_TRUE(empty.p->Asked("warning", "Warning", "Please make a selection."));
  }
  Window w;
  w.f.UpdateControls();
  for (const char* c : {"Remove All Layers", "Merge All Layers", "Remove Layer", "Merge Selected Layer"})
    EXPECT_FALSE(w.f.Command(1, "Edit", c)->isEnabled()) << c;
  TLXBitmap red(2, 2, lx24RGB, 0x0000FF);
  w.f.LumivexView1->LayersAdd(&red, 1, 1);
  // Stands in for opening the menu, the moment at which its items are expected to match the
  // layers.
  emit w.f.DropDown(1, "Edit")->aboutToShow();
  for (const char* c : {"Remove All Layers", "Merge All Layers", "Remove Layer", "Merge Selected Layer"})
    EXPECT_TRUE(w.f.Command(1, "Edit", c)->isEnabled()) << c;
  // Remove Layer writes the merged rest into the selected image: the image without the layer.
  const std::string before = w.EntryHash(0);
  w.f.LumivexView1->LayersAdd(&red, 4, 2);
  // The layer at (4, 2) becomes the current one. LayersCount includes the image itself: with two
  // layers added it is 3, so removing one leaves 2 and merging the other leaves 1.
  w.f.LumivexView1->SetLayersCurrent(2);
  w.Run(1, "Edit", "Remove Layer");
  EXPECT_EQ(w.f.LumivexView1->LayersCount(), 2);
  TLXBitmap* b = w.f.MView().GetTLXBitmap(0, true);
  ASSERT_NE(b, nullptr);
  // The first layer still shows at (1, 1), while (4, 2) is back to the image's own pixel.
  EXPECT_TRUE(Same(b->GetPixelRGB(1, 1), TRGB{0, 0, 255}));
  EXPECT_TRUE(Same(b->GetPixelRGB(4, 2), Px(4, 2)));
  w.f.MView().ReleaseBitmap(0, false);
  w.Run(1, "Edit", "Merge Selected Layer");
  EXPECT_EQ(w.f.LumivexView1->LayersCount(), 1);
  (void)before;
}

TEST_F(AppTest, EngineCommandsSpeakTheirTexts) {
  Window w(3);
  w.Run(5, "Generic input/output", "ParamsCount");
  EXPECT_TRUE(w.p->Asked("information", "Information", "The ParamsCount is 3."));
  // A cancelled LoadFromFiles changes nothing.
  w.p->Cancel();
  w.Run(5, "Generic input/output", "LoadFromFiles");
  EXPECT_EQ(w.f.MView().ImageCount(), 3);
  // Icon files: the box, whatever the case of the extension.
  for (const char* name : {"/tmp/x.ico", "/tmp/x.ICO"}) {
    // Without this the second name could pass on the message the first one left.
    w.p->ClearRecords();
    w.f.AFilename = name;
    w.Run(5, "Dialogs", "DoPreviews");
    EXPECT_TRUE(w.p->Asked("information", "Information", "Icon files are not supported by IO Previews.")) << name;
  }
  // No printer: the preview dialogs say so.
  LXSetPrinterConfiguredOverride(0);
  w.p->ClearRecords();
  w.Run(5, "Printing", "DoPrintPreviewDialog");
  EXPECT_TRUE(w.p->Asked("error", "Error",
                         "The Print Preview could not be displayed because a printer has not been configured on this "
                         "computer."));
  // The override is not tied to the window, so it is set back here or later tests in the same
  // process would still see no printer.
  LXSetPrinterConfiguredOverride(-1);
  w.Run(5, "Printing", "PrintingFilterOnSubsampling");
  EXPECT_EQ(w.f.MIO().PrintingFilterOnSubsampling, rfBicubic);
  w.Run(5, "Generic input/output", "Aborting");
  EXPECT_TRUE(w.p->Asked("warning", "Not Implemented", "Not implemented."));
}

TEST_F(AppTest, PrintingWithoutAPrinterWritesPdfPages) {
  Window w(30);
  LXSetPrinterConfiguredOverride(0);
  const QString pdf = fTmp.path() + "/PrintImages.pdf";
  w.p->File(pdf);
  w.Run(5, "Printing", "PrintImages");
  LXSetPrinterConfiguredOverride(-1);
  ToolRun r = RunTool("pdfinfo '" + pdf.toStdString() + "'");
  EXPECT_NE(r.out.find("Pages:           2"), std::string::npos) << r.out;  // 30 images, 24 a page
  // Cancelling the file prints nothing.
  LXSetPrinterConfiguredOverride(0);
  w.p->Cancel();
  w.Run(5, "Printing", "PrintImagePos");
  LXSetPrinterConfiguredOverride(-1);
}

TEST_F(AppTest, PrintImagesToFileWritesScreenSizedSheets) {
  Window w(40);
  w.f.UseLXWin7FileDialogs1->setChecked(false);
  const QString sheet = fTmp.path() + "/ContactSheet.jpg";
  w.p->File(sheet);
  w.Run(5, "Printing", "Print Images To File");
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // 40 images need two sheets. The second takes the chosen name with _2 before the extension, and
  // the check after the loop makes sure that no third one was written.
  for (const QString& f : {sheet, fTmp.path() + "/ContactSheet_2.jpg"}) {
    ToolRun r = RunTool("identify -format '%w %h' '" + f.toStdString() + "'");
    EXPECT_EQ(r.out, std::to_string(screen.width()) + " " + std::to_string(screen.height())) << f.toStdString();
  }
  EXPECT_FALSE(QFile::exists(fTmp.path() + "/ContactSheet_3.jpg"));
  EXPECT_TRUE(w.f.AMostRecentFiles.contains(sheet));
  // Points into Records, so nothing may be recorded or cleared until the checks below are done.
  // The loop keeps the last save dialog if there were several.
  const TLXScriptedPrompts::Record* save = nullptr;
  for (const auto& rec : w.p->Records)
    if (rec.Kind == "save") save = &rec;
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->Dialog.FileName, "ContactSheet.jpg");
  EXPECT_EQ(save->Dialog.Title, "Save As- ContactSheet.jpg");
}

TEST_F(AppTest, DevicesListedAfterShowAndAcquiredIntoNewImages) {
  // Declared before the window and so destroyed after it: the SANE configuration stays in place
  // while the window may still hold a device.
  TLXTestSaneConfig cfg("test\n");
  Window w(1);
  LXAcquisitionAfterShow(w.f);
  // The list is filled in asynchronously, so the test runs the event loop until entries appear or
  // ten seconds pass.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.f.ComboBox2->count() > 0; }, 10000));
  EXPECT_EQ(w.f.ComboBox2->itemText(0), "SANE|test:0");
  EXPECT_EQ(w.f.ComboBox2->itemText(1), "SANE|test:1");
  EXPECT_EQ(w.f.ComboBox1->currentIndex(), 1);
  EXPECT_TRUE(w.f.Aquire1->isEnabled());
  EXPECT_TRUE(w.f.AquireSource1->isEnabled());
  EXPECT_TRUE(w.f.Command(5, "Twain/WIA ", "Aquire")->isEnabled());
  w.f.Aquire1->click();
  ASSERT_EQ(w.f.MView().ImageCount(), 2) << w.p->Messages().join("; ").toStdString();
  EXPECT_EQ(w.f.MView().ImageWidth(0), 157);  // inserted at the selected image
  EXPECT_EQ(w.f.MView().ImageHeight(0), 196);
  w.Run(5, "Twain/WIA ", "AcquireClose");
  // WIAParams: the default device at 150 dpi.
  w.Run(5, "Twain/WIA ", "WIAParams");
  ASSERT_EQ(w.f.MView().ImageCount(), 3);
  int wide = -1;
  // At 150 dpi the frame is three times its 50 dpi width, 471 pixels, with 2 allowed for rounding.
  // The search avoids relying on where the new image was inserted.
  for (int k = 0; k < 3; ++k)
    if (std::abs(w.f.MView().ImageWidth(k) - 157 * 3) <= 2) wide = k;
  ASSERT_GE(wide, 0);
  EXPECT_EQ(w.f.MIO().Params(wide)->DpiX, 150);
  // Aquire WIA with the choice cancelled acquires nothing.
  QTimer::singleShot(0, [] { if (QWidget* d = QApplication::activeModalWidget()) d->close(); });
  // Run returns after the modal choice is closed, so the timer that closes it has to be set first.
  w.Run(5, "Twain/WIA ", "Aquire WIA");
  EXPECT_EQ(w.f.MView().ImageCount(), 3);
}

TEST_F(AppTest, ChoosingADeviceInEitherListSelectsItOrSaysItIsNotAvailable) {
  TLXTestSaneConfig cfg("test\n");
  Window w(1);
  LXAcquisitionAfterShow(w.f);
  // Exactly two real entries are awaited, so that the one added below gets index 2 in the
  // identification list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.f.ComboBox2->count() == 2; }, 10000));
  TLXAcquisition& acq = TLXEditState::Of(w.f).Acquisition;
  // A device that cannot be opened, listed in both boxes.
  w.f.ComboBox1->addItem("Gone scanner");
  w.f.ComboBox2->addItem("SANE|test:gone");
  // The names list: a key press chooses the first device; the identification list follows.
  w.f.ComboBox1->setFocus();
  // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test presses
  // keys.
  QTest::keyClick(w.f.ComboBox1, Qt::Key_Home);
  EXPECT_EQ(w.f.ComboBox2->currentIndex(), 0);
  EXPECT_EQ(acq.SelectedSourceId(), "SANE|test:0");
  EXPECT_TRUE(w.f.Aquire1->isEnabled());
  EXPECT_FALSE(w.p->Asked("warning"));
  QTest::keyClick(w.f.ComboBox1, Qt::Key_End);
  EXPECT_EQ(w.f.ComboBox2->currentIndex(), 2);
  EXPECT_TRUE(w.p->Asked("warning", "Warning", "SANE|test:gone Is Not Available."));
  EXPECT_EQ(acq.SelectedSourceId(), "SANE|test:0");  // the working device stays chosen
  // The identification list reports failure only; a good entry selects that device.
  w.p->Records.clear();
  w.f.ComboBox2->setFocus();
  QTest::keyClick(w.f.ComboBox2, Qt::Key_Up);
  EXPECT_EQ(acq.SelectedSourceId(), "SANE|test:1");
  EXPECT_FALSE(w.p->Asked("warning"));
  QTest::keyClick(w.f.ComboBox2, Qt::Key_End);
  EXPECT_TRUE(w.p->Asked("warning", "Warning", "SANE|test:gone Is Not Available."));
  EXPECT_EQ(w.f.ComboBox1->currentIndex(), 2);  // untouched by the identification list
}

TEST_F(AppTest, NoDeviceMeansTheWarningAndDisabledAcquisition) {
  TLXTestSaneConfig cfg("");
  Window w(1);
  LXAcquisitionAfterShow(w.f);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.p->Asked("warning"); }, 10000));
  EXPECT_TRUE(w.p->Asked("warning", "Warning", "A Twain/WIA Device Is Not Available."));
  EXPECT_EQ(w.f.ComboBox1->placeholderText(), "Twain/WIA Device Not Available.");
  EXPECT_FALSE(w.f.Aquire1->isEnabled());
  EXPECT_FALSE(w.f.AquireSource1->isEnabled());
}

TEST_F(AppTest, CaptureFromScreenAppendsTheDesktop) {
  Window w(1);
  int source = 0;
  // Answers the options dialog in place of a user and rejects any other. source is captured by
  // reference, so changing it below changes the next answer without a new hook.
  w.f.ModalHook = [&](QDialog& d) {
    auto* form = dynamic_cast<TFormCaptureOptions*>(&d);
    if (!form) return int(QDialog::Rejected);
    form->SetCaptureSource(source);
    form->Delay1->setValue(0);
    return int(QDialog::Accepted);
  };
  w.Run(4, "Capture", "Capture From Screen");
  // The capture runs later from the event loop, even with delay 0, so Run can return before the
  // image exists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.f.MView().ImageCount() == 2; }, 5000));
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(w.f.MView().ImageWidth(1), screen.width());
  EXPECT_EQ(w.f.MView().ImageHeight(1), screen.height());
  EXPECT_TRUE(w.f.AFilename.endsWith("/Untitled1.png")) << w.f.AFilename.toStdString();
  EXPECT_EQ(QString::fromStdString(w.f.MView().ImageFileName(1)), w.f.AFilename);
  EXPECT_EQ(w.f.MIO().Params(1)->FileType, fmtPNG);
  // The foreground window headless: the three handles, then the warning.
  source = 1;
  w.p->ClearRecords();
  w.Run(4, "Capture", "Capture From Screen");
  // The records are read by position, which needs the ClearRecords above: three handle messages,
  // then the warning, make four.
  ASSERT_EQ(w.p->Records.size(), 4u) << w.p->Messages().join("; ").toStdString();
  EXPECT_TRUE(w.p->Records[0].Text.startsWith("DesktopWindow: "));
  EXPECT_TRUE(w.p->Records[1].Text.startsWith("ShellWindow: "));
  EXPECT_EQ(w.p->Records[2].Text, "ForegroundWindow: 0");
  EXPECT_TRUE(w.p->Asked("warning", "No Active Window", "There is no active window."));
  EXPECT_EQ(w.f.MView().ImageCount(), 2);
  // Cancel: nothing.
  w.f.ModalHook = [](QDialog&) { return int(QDialog::Rejected); };
  w.Run(4, "Capture", "Capture From Screen");
  // Gives a capture started by mistake time to arrive before the count is checked.
  QTest::qWait(20);
  EXPECT_EQ(w.f.MView().ImageCount(), 2);
}

TLXCommandTable EditCommands();
TLXCommandTable EngineCommands();
TLXCommandTable PrintCommands();
TLXCommandTable AcquireCommands();

// Runs the rows of all four command tables twice, with an empty window and with five images, and
// checks what each one says: errors may carry the printer text alone, and messages need a known
// title. Rows with cfNotImpl, and those with cfSel in the empty window, must also give their own
// warnings.
TEST_F(AppTest, EveryEditingPrintingScanningItemRunsInBothStates) {
  TLXTestSaneConfig cfg("");
  LXSetPrinterConfiguredOverride(0);
  std::vector<TLXCommand> rows;
  for (auto* table : {&EditCommands, &EngineCommands, &PrintCommands, &AcquireCommands})
    for (TLXCommand& c : table()) rows.push_back(c);
  // The sum is 74. Adding or removing a row in any of the tables means changing it here too.
  EXPECT_EQ(rows.size(), size_t(6 + 16 + 5 + 25 + 6 + 7 + 1 + 8));
  const QString printerText =
      "The Print Preview could not be displayed because a printer has not been configured on this computer.";
  for (int state = 0; state < 2; ++state) {
    for (const TLXCommand& c : rows) {
      SCOPED_TRACE((state ? "five images: " : "empty: ") + c.Menu.toStdString() + " / " + c.Caption.toStdString());
      // Proxy rows reach for the network: they have their own test in the engine's suite.
      if (c.Caption.startsWith("Proxy")) continue;
      // A new window for each row keeps one command's images, records and undo steps from
      // affecting the next.
      Window w(state ? 5 : 0);
      if (state) {
        w.f.MView().SetSelectedImage(2);
        w.f.LumivexMView1ImageSelect(2);
      }
      // Rejects dialogs that go through the hook, so that no row waits for an answer.
      w.f.ModalHook = [](QDialog&) { return int(QDialog::Rejected); };
      w.Run(c.Bar, c.Menu, c.Caption);
      // Lets work queued by the command run, so that its messages are in the records before they
      // are checked.
      QTest::qWait(1);
      for (const auto& r : w.p->Records) {
        if (r.Kind == "error") EXPECT_EQ(r.Text, printerText);
        if (r.Kind == "information" || r.Kind == "warning")
          EXPECT_TRUE(QStringList({"Information", "Warning", "Not Implemented", "No Active Window"}).contains(r.Title))
              << r.Title.toStdString();
      }
      if (c.Flags & cfNotImpl) EXPECT_TRUE(w.p->Asked("warning", "Not Implemented", "Not implemented."));
      if ((c.Flags & cfSel) && state == 0) EXPECT_TRUE(w.p->Asked("warning", "Warning", "Please make a selection."));
    }
  }
  LXSetPrinterConfiguredOverride(-1);
}
