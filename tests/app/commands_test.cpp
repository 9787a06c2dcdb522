// The command framework: every file and format caption is in its menu, the selection guard
// and the not-implemented box speak the exact texts, the wrapper survives exceptions and
// re-entry, and UpdateControls follows its table in both states.
#include "app/commands.h"
#include "app/prompts.h"
#include "app/unit1.h"
#include "app_test_env.h"

#include "mview/qt/qt_mview.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Gives the captions in menu order with separators left out. A null menu yields an empty list, so
// looking for a caption in a menu that does not exist fails as a missing caption and does not
// crash. A doubled ampersand, Qt's escape for a literal one, is turned back into one.
QStringList Items(QMenu* m) {
  QStringList out;
  if (!m) return out;
  for (QAction* a : m->actions())
    if (!a->isSeparator()) out << a->text().replace("&&", "&");
  return out;
}

}  // namespace

TEST_F(AppTest, EveryFileAndFormatCaptionIsInItsMenu) {
  TForm1 f;
  Script(f);
  struct Case {
    int bar;
    QString menu;
    QStringList captions;
  };
  // The rows are checked by containment, so a menu may hold further items without failing. The
  // captions are lookup keys and must match exactly, down to the blank at the end of "DICOM ".
  const Case cases[] = {
      {1, "File", {"Clear", "Open", "Folder", "Fill", "Save", "SaveAs", "Save SnapShot", "Load SnapShot", "Exit"}},
      {3, "Input/Output", {"FillFromDirectory", "SaveSnapshot", "LoadSnapshot"}},
      {4, "Convert", {"32-Bit", "24-Bit", "8-Bit"}},
      {5, "Generic input/output", {"LoadFromURL", "LoadFromStream"}},
      {6, "AVI", {"LoadFromFileAVI", "SaveToFileAsAVI", "Append Image"}},
      {6, "DCX", {"LoadFromFileDCX", "LoadFromStreamDCX", "SaveToStreamDCX", "SaveToFileDCX", "SaveToFileAsDCX"}},
      {6, "GIF", {"LoadFromFileGIF", "LoadFromStreamGIF", "SaveToStreamGIF", "SaveToFileGIF", "SaveToFileAsGIF"}},
      {6, "ICO", {"LoadFromFileICO", "LoadFromStreamICO", "SaveToStreamICO", "SaveToFileICO", "SaveToFileAsICO"}},
      {6, "TIFF", {"LoadFromFileTIFF", "LoadFromStreamTIFF", "SaveToStreamTIFF", "SaveToFileTIFF", "SaveToFileAsTIFF"}},
      {6, "DirectShow", {"LoadFromMediaFile"}},
      {6, "PDF", {"SaveToFilePDF"}},
      {6, "PostScript", {"SaveToFileAsPS"}},
      {6, "DICOM ", {"LoadFromFileDICOM", "SaveToFileAsDICOM"}},
  };
  int formatItems = 0;
  for (const Case& c : cases) {
    const QStringList items = Items(f.DropDown(c.bar, c.menu));
    for (const QString& caption : c.captions) {
      EXPECT_TRUE(items.contains(caption)) << c.menu.toStdString() << ": " << caption.toStdString();
      if (c.bar == 6) ++formatItems;
    }
  }
  // The count comes from the table, not from the menus, so it fails when a row or caption of bar 6
  // is dropped here: AVI 3, DCX, GIF, ICO and TIFF 5 each, DirectShow, PDF and PostScript 1 each,
  // DICOM 2, together 28.
  EXPECT_EQ(formatItems, 28);
  // The buttons of tool bar 2 act themselves; the pop-up menus hold their items.
  for (const char* b : {"Clear", "Open", "Append", "Folder", "Fill", "Save", "SaveAs", "Save Pages"})
    EXPECT_NE(f.Command(2, b), nullptr) << b;
  EXPECT_NE(f.Command(6, "Video"), nullptr);
  // The two pop-up menus are compared as whole lists, so here an extra item or another order fails
  // too.
  EXPECT_EQ(Items(f.PopupMenuPreview1), (QStringList{"Clear", "SaveAs"}));
  EXPECT_EQ(Items(f.findChild<QMenu*>(kViewPopup)), (QStringList{"Open", "Append", "Fill", "Delete", "Insert"}));
}

TEST_F(AppTest, GuardedAndUnimplementedRowsSpeakTheirTexts) {
  TForm1 f;
  TLXScriptedPrompts* p = Script(f);
  struct Case {
    int bar;
    QString menu, caption;
    QString kind, title, text;
  };
  // The form holds no images, so Delete and 32-Bit stop at the selection guard. The other two rows
  // show that an unimplemented command gives its own text even when nothing is selected. Bar 0
  // stands for a pop-up menu found by its name.
  const Case cases[] = {
      {0, kViewPopup, "Delete", "warning", "Warning", "Please make a selection."},
      {4, "Convert", "32-Bit", "warning", "Warning", "Please make a selection."},
      {5, "Generic input/output", "LoadFromStream", "warning", "Not Implemented", "Not implemented."},
      {0, kViewPopup, "Insert", "warning", "Not Implemented", "Not implemented."},
  };
  for (const Case& c : cases) {
    // Records grow with each prompt, so they are emptied per row; otherwise the size check below
    // would count the boxes of earlier rows.
    p->ClearRecords();
    QAction* a = f.Command(c.bar, c.menu, c.caption);
    ASSERT_NE(a, nullptr) << c.caption.toStdString();
    a->trigger();
    // Exactly one record means that no second box follows the first. It has to be an ASSERT
    // because Records[0] is read next.
    ASSERT_EQ(p->Records.size(), 1u) << c.caption.toStdString() << " " << p->Messages().join("; ").toStdString();
    EXPECT_EQ(p->Records[0].Kind, c.kind);
    EXPECT_EQ(p->Records[0].Title, c.title);
    EXPECT_EQ(p->Records[0].Text, c.text);
  }
  // Commands that need the current file do nothing without one.
  p->ClearRecords();
  for (const char* b : {"Save", "Save Pages"}) f.Command(2, b)->trigger();
  f.Command(6, "TIFF", "SaveToFileTIFF")->trigger();
  EXPECT_TRUE(p->Records.empty()) << p->Messages().join("; ").toStdString();
}

TEST_F(AppTest, TheWrapperShowsErrorsRestoresTheCursorAndRefusesReentry) {
  TForm1 f;
  TLXScriptedPrompts* p = Script(f);
  // Both commands count here. After the outer one the value is 1, since the nested inner call is
  // refused; the later direct call of inner brings it to 2.
  int runs = 0;
  TLXCommand inner{0, "", "inner", [&](TForm1&) { ++runs; }};
  // The checks inside the body show that the wait cursor and the busy state are set before the
  // command's own code runs. The throw comes last, so the nested call is tried first and the
  // clean-up is then tested on the failure path.
  TLXCommand outer{0, "", "outer", [&](TForm1& form) {
                     ++runs;
                     EXPECT_NE(QApplication::overrideCursor(), nullptr);
                     EXPECT_TRUE(form.Busy());
                     form.RunCommand(inner);  // ignored: a command is running
                     throw std::runtime_error("boom");
                   },
                   cfWait | cfUpdate};
  f.RunCommand(outer);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(f.Busy());
  // Qt keeps override cursors on a stack, and a null result means the stack is empty again. One
  // push left over would keep the wait cursor over the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(p->Asked("error", "Error", "boom"));
  // The inner command runs now, which proves that the exception did not leave the form marked as
  // busy.
  f.RunCommand(inner);
  EXPECT_EQ(runs, 2);
}

TEST_F(AppTest, ValueQueriesAcceptIntegersInRangeOnly) {
  TForm1 f;
  TLXScriptedPrompts* p = Script(f);
  struct Case {
    QVariant answer;  // invalid = Cancel
    bool ok;
    int value;
    QString message;
  };
  // One row per outcome: blanks around a number are accepted, text that is no number and a number
  // outside 1 to 64 each give their own message, and Cancel fails without any message.
  const Case cases[] = {
      {QString(" 12 "), true, 12, {}},
      {QString("x1"), false, 7, "'x1' is not a valid integer value."},
      {QString("99"), false, 7, "The value must be between 1 and 64."},
      {QVariant(), false, 7, {}},
  };
  for (const Case& c : cases) {
    p->ClearRecords();
    if (c.answer.isValid()) p->Text(c.answer.toString()); else p->Cancel();
    // Starts at 7 in each round, so the 7 expected in the failing rows proves that a refused or
    // cancelled query leaves the caller's value untouched.
    int v = 7;
    EXPECT_EQ(f.QueryValue("ThreadPoolSize", "Enter the value", v, 1, 64), c.ok);
    EXPECT_EQ(v, c.value);
    ASSERT_TRUE(p->Asked("input", "ThreadPoolSize", "Enter the value"));
    EXPECT_EQ(p->Records[0].Dialog.FileName, QString("7"));  // prefilled with the current value
    // The message box comes after the input query, so it is the last record while the query stays
    // at index 0.
    if (!c.message.isEmpty()) EXPECT_EQ(p->Records.back().Text, c.message);
  }
}

TEST_F(AppTest, VclFiltersBecomeQtNameFilters) {
  // The input alternates caption and patterns, divided by bars. Patterns are split at ';' and put
  // in brackets after the caption, even if the caption already shows them. The closing bar adds no
  // empty entry, and "*gif" passes through without its dot.
  EXPECT_EQ(LXQtNameFilters("TIF Bitmap (*.tif; *.tiff)|*.tif;*.tiff|GIF (*.gif)|*gif|"),
            (QStringList{"TIF Bitmap (*.tif; *.tiff) (*.tif *.tiff)", "GIF (*.gif) (*gif)"}));
  // Appending to a filter that ends in '|' leaves "||".
  EXPECT_EQ(LXQtNameFilters("A|*.a||DCX File (Dcx)|*.dcx|"), (QStringList{"A (*.a)", "DCX File (Dcx) (*.dcx)"}));
  EXPECT_TRUE(LXQtNameFilters("").isEmpty());
}

TEST_F(AppTest, UpdateControlsFollowsItsTableInBothStates) {
  TForm1 f;
  Script(f);
  // {bar, menu, caption (empty: the button), enabled with images only}
  struct Case {
    int bar;
    QString menu, caption;
    bool needsImages;
  };
  const Case cases[] = {
      {2, "Open", "", false},          {2, "Append", "", false},          {2, "Folder", "", false},
      {2, "Fill", "", false},          {1, "File", "Open", false},        {1, "File", "Fill", false},
      {3, "Input/Output", "FillFromDirectory", false},                   {6, "AVI", "", false},
      {2, "Clear", "", true},          {1, "File", "Clear", true},        {2, "Save", "", true},
      {2, "SaveAs", "", true},         {2, "Save Pages", "", true},       {1, "File", "Save", true},
      {1, "File", "SaveAs", true},     {3, "Input/Output", "SaveSnapshot", true},
      {6, "DCX", "SaveToFileDCX", true},                                 {6, "GIF", "SaveToStreamGIF", true},
      {6, "PDF", "SaveToFilePDF", true},                                 {6, "PostScript", "SaveToFileAsPS", true},
      {6, "AVI", "SaveToFileAsAVI", true},                               {6, "TIFF", "SaveToFileTIFF", true},
      {3, "Display", "", true},        {4, "Selections", "", true},       {5, "Printing", "", true},
  };
  // A button with a default action takes its state from that action; a button without one is asked
  // directly.
  auto enabled = [&](const Case& c) {
    if (c.caption.isEmpty()) {
      QToolButton* b = f.ToolButton(c.bar, c.menu);
      return b->defaultAction() ? b->defaultAction()->isEnabled() : b->isEnabled();
    }
    return f.Command(c.bar, c.menu, c.caption)->isEnabled();
  };
  // The empty state has to come first, because the image appended in the second round is not
  // removed again.
  for (int state = 0; state < 2; ++state) {
    if (state == 1) {
      TLXBitmap bmp(8, 8, lx24RGB);
      f.MView().AppendImage(bmp);
    }
    f.UpdateControls();
    for (const Case& c : cases) {
      if (c.caption.isEmpty() && !f.ToolButton(c.bar, c.menu)) continue;
      if (!c.caption.isEmpty()) ASSERT_NE(f.Command(c.bar, c.menu, c.caption), nullptr) << c.caption.toStdString();
      // With no images only the rows marked false are enabled; with one image all rows are.
      EXPECT_EQ(enabled(c), state == 1 || !c.needsImages)
          << "state " << state << " " << c.menu.toStdString() << "/" << c.caption.toStdString();
    }
    // Undo, Redo and Crop wait for the preview's history and selection.
    EXPECT_FALSE(f.ToolButton(2, "Undo")->isEnabled());
    EXPECT_FALSE(f.ToolButton(2, "Crop")->isEnabled());
  }
  // Only the undo hook is replaced, so Redo must stay disabled. The new answer shows after the
  // next UpdateControls call.
  f.PreviewCanUndo = [] { return true; };
  f.UpdateControls();
  EXPECT_TRUE(f.ToolButton(2, "Undo")->isEnabled());
  EXPECT_FALSE(f.ToolButton(2, "Redo")->isEnabled());
}

TEST_F(AppTest, MinimizeFileNameDropsFolderLevels) {
  TForm1 f;
  const QFontMetrics fm = f.fontMetrics();
  const QString longName = "/home/user/pictures/holiday/beach.png";
  EXPECT_EQ(TForm1::MinimizeFileName(longName, fm, 10000), longName);
  // The allowed width is measured from the expected text, not given in pixels, so the result does
  // not depend on the installed font. It also shows that a name exactly as wide as the limit fits.
  const QString s1 = TForm1::MinimizeFileName(longName, fm, fm.horizontalAdvance("/.../holiday/beach.png"));
  EXPECT_EQ(s1, QString("/.../holiday/beach.png"));
  // Never shorter than the file name, and short or odd names do not break it.
  EXPECT_EQ(TForm1::MinimizeFileName(longName, fm, 1), QString("beach.png"));
  // A width of 1 forces the shortening to go as far as it can on names with no folder, no file
  // part or a relative start. Only the absence of an exception is checked, not the result.
  for (const QString& odd : {QString(""), QString("/"), QString("./a"), QString("../b/"), QString(".x/y")})
    EXPECT_NO_THROW(TForm1::MinimizeFileName(odd, fm, 1));
}
