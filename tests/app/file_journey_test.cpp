// What a user does with files, through the commands and scripted answers: open a multi-page
// TIFF, pick a page or a frame, reopen it from the recent list, save pages and lists in each
// multi-image format (checked by independent tools), refuse what would lose data, abort a load.
#include "app/scripted_prompts.h"
#include "app/file_ops.h"
#include "app/unit1.h"
#include "app_test_env.h"

#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDialog>
#include <QProgressBar>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QSplitter>
#include <cmath>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Looks the program up in the search path. Tests use the answer to skip themselves or to leave out
// the checks that depend on one tool.
bool HaveTool(const QString& t) { return !QStandardPaths::findExecutable(t).isEmpty(); }

// Runs a program to its end, for at most 60 seconds, and returns its standard output followed by
// its error output. Arguments go over one by one without a shell, so paths need no quoting. The
// exit code is not looked at: a failed run shows up as missing text or a missing file in the
// caller's checks.
QString Tool(const QString& prog, const QStringList& args) {
  QProcess p;
  p.start(prog, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A TIFF with one flat-coloured page per colour (ImageMagick).
QString MakeTiff(const QString& path, const QStringList& colours, const QString& size = "64x48") {
  // Size and depth must stand before the "xc:" canvases, as ImageMagick applies them to the images
  // that follow. The tests use "lime" because it is pure 0,255,0, while "green" is a darker shade.
  QStringList args{"-size", size, "-depth", "8"};
  for (const QString& c : colours) args << "xc:" + c;
  args << path;
  Tool("convert", args);
  return path;
}

// tiffinfo prints one "TIFF Directory" heading per page, so counting the headings counts the
// pages.
int TiffPages(const QString& path) { return int(Tool("tiffinfo", {path}).count("TIFF Directory")); }

// The colour of pixel (0,0) of every frame, as ImageMagick reads it ("255,0,0").
QStringList FrameColours(const QString& path) {
  // The format string is written once per frame and ends in a newline, so the length of the
  // returned list is also the number of frames. Each channel runs from 0 to 1 in ImageMagick and
  // is scaled to 255 here.
  const QString out =
      Tool("convert", {path, "-format", "%[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)],%[fx:int(255*p{0,0}.b)]\n",
                       "info:"});
  return out.split('\n', Qt::SkipEmptyParts);
}

// Reads the top left pixel only, which is enough because the test images are flat. An empty
// preview returns 0, whose alpha is 0, so it cannot be mistaken for black from qRgb, whose alpha
// is 255.
QRgb PreviewPixel(TForm1& f) {
  TLXBitmap& b = f.LumivexView1->IEBitmap();
  if (b.IsEmpty()) return 0;
  const uint8_t* row = static_cast<const uint8_t*>(b.GetScanline(0));
  return qRgb(row[2], row[1], row[0]);  // blue, green, red order
}

// Each test gets a fresh form with scripted prompts. The scripted answers are queued before the
// command that asks for them is triggered, and Records tells afterwards what was asked.
class FileJourney : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // Skipping here leaves the form uncreated and the test body does not run; TearDown then resets
    // an empty pointer, which does nothing.
    if (!HaveTool("convert") || !HaveTool("tiffinfo")) GTEST_SKIP() << "ImageMagick or libtiff-tools missing";
    f = std::make_unique<TForm1>();
    p = Script(*f);
  }
  void TearDown() override { f.reset(); }
  QString Tmp(const QString& name) const { return fTmp.path() + "/" + name; }
  void Open(const QString& path) {
    // The answer must be queued first, since trigger runs the command, including its file dialog,
    // before it returns.
    p->File(path);
    f->Command(2, "Open")->trigger();
  }
  std::unique_ptr<TForm1> f;
  // Not owned by the fixture. A test that replaces the form has to fetch this pointer again with
  // Script.
  TLXScriptedPrompts* p = nullptr;
};

}  // namespace

TEST_F(FileJourney, OpenAMultiPageTiff) {
  const QString tif = MakeTiff(Tmp("multi3.tif"), {"red", "lime", "blue"});
  Open(tif);
  TLumivexMView& m = f->MView();
  ASSERT_EQ(m.ImageCount(), 3) << p->Messages().join("; ").toStdString();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.ImageBottomText(i), "multi3.tif");
    EXPECT_EQ(m.ImageFileName(i), tif.toStdString());
  }
  // ImageIndex counts the frames within the file from 0, while the status bar's "Frame:" panel and
  // the Index spin count from 1.
  EXPECT_EQ(f->MIO().Params(0)->ImageIndex, 0);
  EXPECT_EQ(PreviewPixel(*f), qRgb(255, 0, 0));
  EXPECT_EQ(f->windowTitle(), "LumivexMView From A To Z- " + tif);
  // Panel 2 tells the frames of the file and panel 9 the entries in the grid. They agree here
  // because only this one file is loaded.
  EXPECT_EQ(f->StatusBar1->PanelText(2), QString("Frames: 3"));
  EXPECT_EQ(f->StatusBar1->PanelText(9), QString("Images: 3"));
  EXPECT_EQ(f->StatusBar1->PanelText(5), QString("64 pixels x 48 pixels"));
  EXPECT_EQ(f->StatusBar1->PanelText(0), fTmp.path() + "/");
  EXPECT_EQ(f->AMostRecentFiles, QStringList{tif});
  EXPECT_TRUE(f->Command(2, "Save")->isEnabled());
  // The open dialog offered the long filter with the PSD entries when the plain style is chosen.
  f->UseLXWin7FileDialogs1->setChecked(false);
  Open(tif);
  EXPECT_EQ(f->AMostRecentFiles, QStringList{tif});  // added once
  EXPECT_TRUE(p->Records.back().Text.startsWith("All Supported File Types|*.psd;*.tif;"));

  // Page 3 clicked: its pixels, "Frame: 3".
  m.SetSelectedImage(2);
  f->LumivexMView1ImageSelect(2);
  EXPECT_EQ(PreviewPixel(*f), qRgb(0, 0, 255));
  EXPECT_EQ(f->StatusBar1->PanelText(3), QString("Frame: 3"));
  EXPECT_EQ(f->FrameIndex1->maximum(), 3);
  // The Index spin shows that frame of the file.
  f->FrameIndex1->setValue(2);
  EXPECT_EQ(PreviewPixel(*f), qRgb(0, 255, 0));
  EXPECT_EQ(f->StatusBar1->PanelText(3), QString("Frame: 2"));

  // Reopened from the recent list: the same three entries, nothing else.
  emit f->PopupMenuMostRecentFiles1->aboutToShow();
  f->PopupMenuMostRecentFiles1->actions()[0]->trigger();
  ASSERT_EQ(m.ImageCount(), 3);
  EXPECT_EQ(m.ImageTopText(0), "64 x 48 RGB24-bit");
  // rfind with position 0 tests for a prefix. The resolution itself is left open.
  EXPECT_EQ(m.ImageInfoText(0).rfind("DPI: ", 0), 0u);
}

TEST_F(FileJourney, OpeningAMultiImageFileLetsDecodersUseEmbeddedThumbnails) {
  const struct {
    const char* name;
    bool multi;
  } cases[] = {{"one.png", false}, {"one.jpg", false}, {"pages.tif", true}, {"frames.gif", true}, {"icon.ico", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Tmp(c.name);
    QStringList args{"-size", "32x32", "xc:red"};
    // A second colour gives the file a second image, which is the only difference between the two
    // kinds of row.
    if (c.multi) args << "xc:blue";
    Tool("convert", args << file);
    // Each row needs a new form, because the flag must start as false and a form that has opened a
    // multi-image file would keep it set. The old prompts pointer is of no use after this and is
    // renewed on the next line.
    f = std::make_unique<TForm1>();
    p = Script(*f);
    ASSERT_FALSE(f->MView().EnableLoadEXIFThumbnails);
    Open(file);
    ASSERT_GT(f->MView().ImageCount(), 0) << p->Messages().join("; ").toStdString();
    EXPECT_EQ(f->MView().EnableLoadEXIFThumbnails, c.multi);
  }
}

TEST_F(FileJourney, ADamagedOrMissingFileLoadsNothingAndSaysSo) {
  const QString bad = Tmp("bad.tif");
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  // The length is given because the zero byte would otherwise end the text early. The first four
  // bytes are a valid little-endian TIFF signature; the next four, "garb", then read as a
  // directory offset of 0x62726167, far beyond the 40 bytes of the file. So the signature matches
  // and the directory is what fails.
  b.write("II*\0garbage that is not a TIFF directory", 40);
  b.close();
  Open(bad);
  EXPECT_EQ(f->MView().ImageCount(), 0);
  EXPECT_TRUE(f->LumivexView1->IsEmpty());
  // Exactly one warning: a failed load must not be reported twice.
  ASSERT_EQ(p->Count("warning", "Warning"), 1) << p->Messages().join("; ").toStdString();
  EXPECT_TRUE(p->Records.back().Text.startsWith("The file " + bad + " could not be loaded"));
  EXPECT_FALSE(f->Command(2, "Save")->isEnabled());
}

TEST_F(FileJourney, SaveWritesOverTheSourceKeepingEveryPageButNeverIntoAPng) {
  const QString tif = MakeTiff(Tmp("pages.tif"), {"red", "lime", "blue", "white"});
  Open(tif);
  ASSERT_EQ(f->MView().ImageCount(), 4);
  f->Command(2, "Save")->trigger();
  EXPECT_FALSE(p->Asked("warning")) << p->Messages().join("; ").toStdString();
  // The page count is taken from the file on disk by another program, so an error shared by the
  // engine's reader and writer cannot hide.
  EXPECT_EQ(TiffPages(tif), 4);
  EXPECT_EQ(FrameColours(tif).size(), 4);

  const QString png = Tmp("one.png");
  Tool("convert", {"-size", "10x10", "xc:red", png});
  QFile pf(png);
  ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
  // The whole content is kept so that the refused save can be compared byte for byte. A refusal
  // that came only after the file had been opened for writing would already have emptied it.
  const QByteArray before = pf.readAll();
  pf.close();
  Open(png);
  // The four pages from before are gone: Open replaces the list and does not add to it.
  ASSERT_EQ(f->MView().ImageCount(), 1);
  p->ClearRecords();
  f->Command(1, "File", "Save")->trigger();
  ASSERT_EQ(p->Count("warning", "Warning"), 1);
  EXPECT_TRUE(p->Records[0].Text.startsWith("The images could not be saved to " + png));
  ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
  EXPECT_EQ(pf.readAll(), before);
}

TEST_F(FileJourney, SaveAsToASingleImageNameWritesThatImageInThatFormat) {
  const QString tif = MakeTiff(Tmp("three.tif"), {"red", "lime", "blue"});
  Open(tif);
  // Index 1 is the lime page, so the PNG must hold one frame of 0,255,0. Red there would mean that
  // the first page was written in place of the selected one.
  f->MView().SetSelectedImage(1);
  f->UseLXWin7FileDialogs1->setChecked(false);  // the plain style presets the dialog
  const QString png = Tmp("page.png");
  p->File(png);
  f->Command(2, "SaveAs")->trigger();
  const TLXScriptedPrompts::Record* dlg = nullptr;
  // The save dialog is followed by an information box, so the last record is not the one wanted.
  // The pointer goes into Records and is valid only until they change, hence its use before
  // ClearRecords below.
  for (const auto& r : p->Records)
    if (r.Kind == "save") dlg = &r;
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Title, "Save As- " + tif);
  EXPECT_EQ(dlg->Dialog.FileName, QString("three.tif"));
  EXPECT_EQ(Tool("identify", {"-format", "%m %w %h\n", png}).trimmed(), QString("PNG 64 48"));
  EXPECT_EQ(FrameColours(png), QStringList{"0,255,0"});
  EXPECT_TRUE(p->Asked("information"));
  EXPECT_EQ(f->AFilename, png);
  EXPECT_TRUE(f->AMostRecentFiles.contains(png));

  // A failed SaveAs (a folder that does not exist) changes neither the file nor the list.
  p->ClearRecords();
  // The missing parent folder makes the write itself fail, after the dialog has already returned a
  // name. The current file and the recent list may therefore change only once the write has
  // succeeded.
  p->File(Tmp("no/such/folder/x.tif"));
  f->Command(2, "SaveAs")->trigger();
  EXPECT_TRUE(p->Asked("warning", "Warning"));
  EXPECT_EQ(f->AFilename, png);
  EXPECT_FALSE(f->AMostRecentFiles.contains(Tmp("no/such/folder/x.tif")));
}

TEST_F(FileJourney, SelectAndSavePagesInEveryMultiImageFormat) {
  const QString tif = MakeTiff(Tmp("five.tif"), {"red", "lime", "blue", "white", "black"}, "32x32");
  Open(tif);
  TLumivexMView& m = f->MView();
  ASSERT_EQ(m.ImageCount(), 5);

  // No pages chosen: a .tif is refused with a reason.
  p->File(Tmp("none.tif"));
  f->Command(2, "Save Pages")->trigger();
  EXPECT_TRUE(p->Asked("warning"));
  EXPECT_FALSE(QFile::exists(Tmp("none.tif")));

  m.EnableMultiSelect = true;
  // Images 3 and 1, counted from 0, are white and lime. The saved file must have them in that
  // order, not in the order of the list.
  m.SetMultiSelectedImages({3, 1});
  p->File(Tmp("two.tif"));
  f->Command(2, "Save Pages")->trigger();
  // The save dialog being the last record also means that no warning came after it.
  EXPECT_EQ(p->Records.back().Kind, "save");
  EXPECT_EQ(p->Records.back().Dialog.FilterIndex, 1);
  EXPECT_EQ(TiffPages(Tmp("two.tif")), 2);
  EXPECT_EQ(FrameColours(Tmp("two.tif")), (QStringList{"255,255,255", "0,255,0"}));  // in selection order

  struct Case {
    QString name;
    QString tool;
    std::function<int(const QString&)> count;
  };
  const Case cases[] = {
      {"all.gif", "gifsicle",
       [](const QString& path) {
         // The count is cut out from between the last two blanks before the word. In "* all.gif 5
         // images" the match starts at 11 and the blank before it is at 9, so one character from
         // position 10 is taken: "5". Without a match the result is -1, which never equals the
         // expected count.
         const QString info = Tool("gifsicle", {"--info", path});
         const qsizetype k = info.indexOf(" images");
         return k < 0 ? -1 : info.mid(info.lastIndexOf(' ', k - 1) + 1, k - info.lastIndexOf(' ', k - 1) - 1).toInt();
       }},
      {"all.dcx", "identify", [](const QString& path) { return int(Tool("identify", {path}).count('\n')); }},
      {"all.ico", "identify", [](const QString& path) { return int(Tool("identify", {path}).count('\n')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Without its tool the format is left out, save included, and the other rows still run.
    if (!HaveTool(c.tool)) continue;
    p->File(Tmp(c.name));
    f->Command(2, "Save Pages")->trigger();
    // Two pages are still multi-selected from the TIFF step, yet five are expected: for these
    // names Save Pages writes the whole list.
    EXPECT_EQ(c.count(Tmp(c.name)), 5) << p->Messages().join("; ").toStdString();
  }

  // The whole list as PDF and PostScript pages.
  if (HaveTool("pdfinfo")) {
    p->File(Tmp("all.pdf"));
    f->Command(6, "PDF", "SaveToFilePDF")->trigger();
    // The word boundary after the 5 keeps a count such as 50 from matching.
    EXPECT_TRUE(Tool("pdfinfo", {Tmp("all.pdf")}).contains(QRegularExpression("Pages:\\s+5\\b")));
    EXPECT_EQ(f->AFilename, Tmp("all.pdf"));
  }
  p->File(Tmp("all.ps"));
  f->Command(6, "PostScript", "SaveToFileAsPS")->trigger();
  QFile ps(Tmp("all.ps"));
  ASSERT_TRUE(ps.open(QIODevice::ReadOnly));
  // This is the page count in the header comments of a PostScript document, so it can be read
  // without an interpreter.
  EXPECT_TRUE(ps.readAll().contains("%%Pages: 5"));
}

TEST_F(FileJourney, FormatMenusLoadAndSaveThroughTheEngine) {
  const QString tif = MakeTiff(Tmp("src.tif"), {"red", "lime"});
  p->File(tif);
  f->Command(6, "TIFF", "LoadFromFileTIFF")->trigger();
  ASSERT_EQ(f->MView().ImageCount(), 2);
  EXPECT_EQ(f->AFilename, tif);
  // Save as GIF: a new file, and the current file becomes it.
  p->File(Tmp("new.gif"));
  f->Command(6, "GIF", "SaveToFileAsGIF")->trigger();
  const auto& dlg = p->Records.back();
  EXPECT_EQ(dlg.Title, QString("SaveAs GIF"));
  // The proposed name is that of the current file with the extension of the chosen format: src.tif
  // becomes src.gif.
  EXPECT_EQ(dlg.Dialog.FileName, QString("src.gif"));
  EXPECT_EQ(FrameColours(Tmp("new.gif")).size(), 2);
  EXPECT_EQ(f->AFilename, Tmp("new.gif"));
  // A GIF loaded with its menu goes after the selection.
  f->MView().SetSelectedImage(0);
  p->File(Tmp("new.gif"));
  f->Command(6, "GIF", "LoadFromFileGIF")->trigger();
  // Two images plus the two GIF frames. With index 0 selected the frames go to positions 1 and 2,
  // and the second TIFF page moves to 3. Position 2 therefore holds frame 1 of the GIF.
  ASSERT_EQ(f->MView().ImageCount(), 4);
  EXPECT_EQ(f->MView().ImageBottomText(1), "new.gif");
  EXPECT_EQ(f->MIO().Params(2)->ImageIndex, 1);  // its frame in the file, not its list position

  // Stream round trip: the images come back in a form of their own, captioned by the command.
  QString caption;
  int shown = -1;
  // Takes the place of showing the dialog, which would otherwise wait for a user. It reads what
  // the test needs from the dialog and returns 1, the accepted result. The variables it fills are
  // locals of this test, so it must not run after the test has ended.
  f->ModalHook = [&](QDialog& d) {
    caption = d.windowTitle();
    if (auto* v = d.findChild<TLXQtMView*>()) shown = v->MView().ImageCount();
    return 1;
  };
  f->Command(6, "DCX", "SaveToStreamDCX")->trigger();
  EXPECT_EQ(caption, QString("SaveToStreamDCX"));
  // The value starts at -1, so a form without a grid, or no form at all, is told apart from a grid
  // with no images.
  EXPECT_EQ(shown, 4) << p->Messages().join("; ").toStdString();
}

TEST_F(FileJourney, MediaFilesLoadEveryFrameAndLeaveTheCurrentFile) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const QString tif = MakeTiff(Tmp("current.tif"), {"red"});
  Open(tif);
  const struct {
    const char* name;
    const char* codec;
  } cases[] = {{"clip.wmv", "wmv2"}, {"clip.mpg", "mpeg1video"}, {"clip.avi", "mjpeg"}};
  int expected = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString video = Tmp(c.name);
    // 25 frames per second for 0.2 seconds make 5 frames per clip, so the list grows from 1 to 6,
    // 11 and 16.
    Tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=0.2", "-c:v", c.codec, video});
    ASSERT_TRUE(QFileInfo(video).isFile());
    p->File(video);
    f->Command(6, "DirectShow", "LoadFromMediaFile")->trigger();
    expected += 5;
    ASSERT_EQ(f->MView().ImageCount(), expected) << p->Messages().join("; ").toStdString();
    // Each clip is found at position 1, right behind the TIFF page, so a later clip pushes the
    // earlier ones further down.
    EXPECT_EQ(f->MView().ImageBottomText(1), std::string(c.name));  // after the selected image
    EXPECT_EQ(f->AFilename, tif);  // the media file does not become the current file
    EXPECT_FALSE(p->Asked("warning"));
  }
  EXPECT_TRUE(p->Records.back().Text.startsWith("AVI Video (AVI)|*.avi|Windows Media (WMV)|*.wmv|"));
  // A file that is no video: a warning with the reason, nothing added.
  QFile bad(Tmp("bad.wmv"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Long enough to be read as a file, but with no video header in it.
  bad.write(QByteArray(2000, 'x'));
  bad.close();
  p->File(Tmp("bad.wmv"));
  f->Command(6, "DirectShow", "LoadFromMediaFile")->trigger();
  EXPECT_EQ(f->MView().ImageCount(), expected);
  ASSERT_TRUE(p->Asked("warning"));
  EXPECT_TRUE(p->Messages().last().contains("could not be loaded: ")) << p->Messages().last().toStdString();
}

TEST_F(FileJourney, EscapeAbortsALongLoadAndRestoresTheCursor) {
  QStringList colours;
  // Many tiny pages keep the file small while giving the load enough steps to be interrupted.
  for (int i = 0; i < 300; ++i) colours << (i % 2 ? "red" : "blue");
  const QString tif = MakeTiff(Tmp("long.tif"), colours, "8x8");
  ASSERT_EQ(TiffPages(tif), 300);
  int progressCalls = 0;
  // The form's own handler is kept and called from the replacement, so the form still does its
  // usual work on each step.
  auto progress = f->MIO().OnProgress;
  f->MIO().OnProgress = [&](void* s, int per) {
    // Posted once, at the fifth step, when loading is certainly under way. A posted event waits in
    // the queue until events are processed, so it reaches the view only if the load lets the event
    // loop run. Qt deletes posted events itself, which is why this one is made with new.
    if (++progressCalls == 5) {
      QKeyEvent* esc = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::postEvent(f->ThumbView, esc);
    }
    progress(s, per);
  };
  f->ThumbView->setFocus();
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  f->ThumbView->setFocus();
  Open(tif);
  const int n = f->MView().ImageCount();
  // The pages loaded before the abort stay in the list. Their exact number depends on when the key
  // event is delivered, so only the limits are checked.
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 300);
  // The abort mark is still set after the load has ended.
  EXPECT_TRUE(f->MIO().Aborting());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(f->ProgressBar1->value(), 0);
}

TEST_F(FileJourney, RecentEntriesThatNoLongerExistOfferRemoval) {
  struct Case {
    QMenu* menu;
    QStringList* list;
    QString entry, text;
    TLXAnswer answer;
    bool removed;
  };
  const QString gone = Tmp("gone.tif"), goneDir = Tmp("gone-folder");
  // The same missing file is tried with No, which keeps the entry, and with Yes, which removes it.
  // The folder list follows with its own text.
  const Case cases[] = {
      {f->PopupMenuMostRecentFiles1, &f->AMostRecentFiles, gone,
       "The file " + gone + " does not exist.  Remove the file from the list?", lxaNo, false},
      {f->PopupMenuMostRecentFiles1, &f->AMostRecentFiles, gone,
       "The file " + gone + " does not exist.  Remove the file from the list?", lxaYes, true},
      {f->PopupMenuMostRecentFolders1, &f->AMostRecentFolders, goneDir,
       "The folder " + goneDir + " does not exist.  Remove the folder from the list??", lxaYes, true},
  };
  for (const Case& c : cases) {
    p->ClearRecords();
    *c.list = QStringList{c.entry};
    // The list was set directly, so the menu has to be brought up to date before its first entry
    // can stand for this row.
    emit c.menu->aboutToShow();
    p->Answer(c.answer);
    c.menu->actions()[0]->trigger();
    // A beep and one question, in that order. An ASSERT, since both records are read below.
    ASSERT_EQ(p->Records.size(), 2u);
    EXPECT_EQ(p->Records[0].Kind, "beep");
    EXPECT_EQ(p->Records[1].Text, c.text);
    EXPECT_EQ(c.list->isEmpty(), c.removed);
  }
  // An existing folder becomes the fill folder.
  f->AMostRecentFolders = QStringList{fTmp.path()};
  emit f->PopupMenuMostRecentFolders1->aboutToShow();
  f->PopupMenuMostRecentFolders1->actions()[0]->trigger();
  // The fill folder is kept with a slash at its end, while the window title shows it without one.
  EXPECT_EQ(f->AFolder, fTmp.path() + "/");
  EXPECT_EQ(f->windowTitle(), "LumivexMView From A To Z- " + fTmp.path());
}

TEST_F(FileJourney, FillFromAFolderAsksWhichFiles) {
  const QString dir = Tmp("pics");
  QDir().mkpath(dir + "/sub");
  const QStringList colours{"red", "lime", "blue", "white", "black"};
  for (int i = 0; i < 5; ++i)
    Tool("convert", {"-size", "12x10", "-depth", "8", "xc:" + colours[i], QString("%1/img%2.png").arg(dir).arg(i)});
  // Three files that test the filter: a text file, a hidden one with a picture's extension, and a
  // picture name inside a subfolder. All hold plain text.
  for (const QString& name : {dir + "/notes.txt", dir + "/.hidden.png", dir + "/sub/inner.png"}) {
    QFile t(name);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("text");
  }
  struct Case {
    TLXAnswer answer;
    int entries;
  };
  // Yes takes the five pictures. No takes every visible file of the folder itself, so notes.txt
  // makes six. The hidden file and the one in the subfolder are in neither count.
  const Case cases[] = {{lxaYes, 5}, {lxaNo, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    f->AFolder = dir + "/";
    p->ClearRecords();
    p->Answer(c.answer);
    f->Command(1, "File", "Fill")->trigger();
    TLumivexMView& m = f->MView();
    // Loads must be finished before the entries and the preview are looked at.
    m.WaitForLoads();
    EXPECT_EQ(m.ImageCount(), c.entries) << p->Messages().join("; ").toStdString();
    // The fill's caption gives way to the first file's once the status bar is refreshed.
    EXPECT_EQ(f->windowTitle(), "LumivexMView From A To Z- " + dir + "/img0.png");
    // The first picture is shown and is the current file although nothing is selected in the grid.
    EXPECT_EQ(m.SelectedImage(), -1);
    EXPECT_EQ(PreviewPixel(*f), qRgb(255, 0, 0));  // img0.png
    EXPECT_EQ(f->AFilename, dir + "/img0.png");
  }
  // The Input/Output menu's fill asks nothing and keeps the preview.
  f->MView().Clear();
  p->ClearRecords();
  f->Command(3, "Input/Output", "FillFromDirectory")->trigger();
  f->MView().WaitForLoads();
  // Five entries without a question: this command behaves like the Yes answer above.
  EXPECT_EQ(f->MView().ImageCount(), 5);
  EXPECT_FALSE(p->Asked("question"));
}

TEST_F(FileJourney, FillCancelLeavesTheViewAsItWas) {
  const QString tif = MakeTiff(Tmp("keep.tif"), {"red", "lime"});
  Open(tif);
  // The folder exists, so the fill gets as far as its question, and Cancel is what stops it.
  f->AFolder = fTmp.path() + "/";
  p->ClearRecords();
  p->Answer(lxaCancel);
  f->Command(2, "Fill")->trigger();
  ASSERT_TRUE(p->Asked("question", "Add Supported Images Only"));
  EXPECT_TRUE(p->Records[0].Text.startsWith("Add supported image types only?\n\r\n\rIf Yes then only known"));
  EXPECT_EQ(f->MView().ImageCount(), 2);
  EXPECT_FALSE(f->LumivexView1->IsEmpty());
  // Images and preview stay, but the title falls back to the bare caption without the file name.
  EXPECT_EQ(f->windowTitle(), QString("LumivexMView From A To Z"));
  // A fill folder that is gone is reported.
  f->AFolder = Tmp("missing/");
  p->ClearRecords();
  f->Command(2, "Fill")->trigger();
  EXPECT_TRUE(p->Asked("warning", "Warning", "The folder " + Tmp("missing/") + " does not exist."));
}

TEST_F(FileJourney, ClearAndDeleteLeaveNothingBehind) {
  const QString tif = MakeTiff(Tmp("two.tif"), {"red", "lime"});
  Open(tif);
  TLumivexMView& m = f->MView();
  m.SetSelectedImage(0);
  f->Command(0, kViewPopup, "Delete")->trigger();
  ASSERT_EQ(m.ImageCount(), 1);
  EXPECT_EQ(PreviewPixel(*f), qRgb(0, 255, 0));  // the last image
  // Selected anew, because Delete without a selection only shows the selection warning.
  m.SetSelectedImage(0);
  f->Command(0, kViewPopup, "Delete")->trigger();
  EXPECT_EQ(m.ImageCount(), 0);
  EXPECT_TRUE(f->LumivexView1->IsEmpty());
  // Selection-dependent handlers with an empty view do not index into it.
  f->LumivexMView1ImageSelect(0);
  f->LumivexMView1ImageSelect(-1);
  f->FrameIndex1->setValue(2);
  Open(tif);
  f->Command(2, "Clear")->trigger();
  EXPECT_EQ(m.ImageCount(), 0);
  EXPECT_EQ(f->windowTitle(), QString("LumivexMView From A To Z"));
  // No panel may keep a text from the file that was open before.
  for (int i = 0; i < f->StatusBar1->PanelCount(); ++i) EXPECT_TRUE(f->StatusBar1->PanelText(i).isEmpty()) << i;
  EXPECT_FALSE(f->Command(2, "Clear")->isEnabled());
}

TEST_F(FileJourney, ASnapshotBringsTheGridBack) {
  const QString tif = MakeTiff(Tmp("snap.tif"), {"red", "lime", "blue"});
  Open(tif);
  TLumivexMView& m = f->MView();
  ASSERT_EQ(m.ImageCount(), 3);
  const QString snp = Tmp("grid.snp");
  p->File(snp);
  f->Command(1, "File", "Save SnapShot")->trigger();
  EXPECT_EQ(p->Records.back().Dialog.Filter, QString("LumivexMView SnapShot (*.snp)|*.snp"));
  ASSERT_TRUE(QFile::exists(snp)) << p->Messages().join("; ").toStdString();
  f->Command(2, "Clear")->trigger();
  ASSERT_EQ(m.ImageCount(), 0);
  QFile::remove(tif);  // the entries' pixels come from the snapshot alone
  p->File(snp);
  f->Command(3, "Input/Output", "LoadSnapshot")->trigger();
  ASSERT_EQ(m.ImageCount(), 3) << p->Messages().join("; ").toStdString();
  EXPECT_EQ(m.ImageBottomText(2), "snap.tif");
  m.SetSelectedImage(2);
  f->LumivexMView1ImageSelect(2);
  EXPECT_FALSE(f->LumivexView1->IsEmpty());
  // The TIFF is deleted by now, so the blue page in the preview can come only from the snapshot as
  // well.
  EXPECT_EQ(PreviewPixel(*f), qRgb(0, 0, 255));
  // A damaged snapshot changes nothing.
  QFile bad(Tmp("bad.snp"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Begins with a plausible header word and then breaks off into text.
  bad.write("MVIEWSNAPSHOT but nothing after it");
  bad.close();
  p->ClearRecords();
  p->File(Tmp("bad.snp"));
  f->Command(1, "File", "Load SnapShot")->trigger();
  // The three entries survive, so the grid may be replaced only after the file has proved
  // readable.
  EXPECT_EQ(m.ImageCount(), 3);
  EXPECT_TRUE(p->Asked("warning", "Warning"));
}

TEST_F(FileJourney, GridRenderingsDrawEveryImage) {
  const QString tif = MakeTiff(Tmp("grid.tif"), {"red", "lime", "blue"}, "90x60");
  Open(tif);
  TLumivexMView& m = f->MView();
  ASSERT_EQ(m.ImageCount(), 3);
  // Thumbnail Grid: spacing asked, the grid in the preview with each thumbnail in its cell.
  p->Text("abc");  // not a number: spacing 5
  f->Command(3, "Thumbnail Grid")->trigger();
  ASSERT_TRUE(p->Asked("input", "Spacing", "Enter Grid Spacing"));
  TLXBitmap& g = f->LumivexView1->IEBitmap();
  // A cell is the thumbnail plus its border. The asked spacing is added once in front of the
  // cells, as the expected width and height show.
  const int cellW = m.ThumbWidth() + m.HorizBorder(), cellH = m.ThumbHeight() + m.VertBorder();
  EXPECT_EQ(g.Width(), 5 + m.CalcGridWidth() * cellW);
  EXPECT_EQ(g.Height(), 5 + m.CalcGridHeight() * cellH);
  // Works for 24-bit rows only: three bytes per pixel, stored as blue, green, red.
  auto px = [](TLXBitmap& b, int x, int y) {
    const uint8_t* r = static_cast<const uint8_t*>(b.GetScanline(y)) + 3 * x;
    return qRgb(r[2], r[1], r[0]);
  };
  // The centre of the first cell is red; of the second (right or below) lime.
  EXPECT_EQ(px(g, 5 + m.ThumbWidth() / 2, 5 + m.ThumbHeight() / 2), qRgb(255, 0, 0));
  // The number of columns depends on the view's width, so the second cell lies either right of the
  // first or below it.
  const bool sideBySide = m.CalcGridWidth() > 1;
  EXPECT_EQ(px(g, 5 + (sideBySide ? cellW : 0) + m.ThumbWidth() / 2, 5 + (sideBySide ? 0 : cellH) + m.ThumbHeight() / 2),
            qRgb(0, 255, 0));

  // Vertical Grid: the images one below the other in the second view, 25 pixels apart.
  f->Command(6, "Vertical Grid")->trigger();
  TLXBitmap& v = f->LumivexView2->IEBitmap();
  ASSERT_EQ(v.Width(), 90);
  // Each image takes 60 rows and a gap of 25, in total 255. The centres are at 30, 115 and 200,
  // and row 70 lies in the first gap, which covers 60 to 84.
  ASSERT_EQ(v.Height(), (60 + 25) * 3);
  EXPECT_EQ(px(v, 45, 30), qRgb(255, 0, 0));
  EXPECT_EQ(px(v, 45, 85 + 30), qRgb(0, 255, 0));
  EXPECT_EQ(px(v, 45, 170 + 30), qRgb(0, 0, 255));
  EXPECT_EQ(px(v, 45, 70), qRgb(255, 255, 255));  // the gap

  // Thumbnail Vertical Grid: cells of a third of the first image.
  f->Command(6, "Thumbnail Vertical Grid")->trigger();
  // A third of 90 by 60 is 30 by 20, and with the same gap of 25 the height is 45 times 3, or 135.
  EXPECT_EQ(v.Width(), 30);
  EXPECT_EQ(v.Height(), (20 + 25) * 3);
  EXPECT_FALSE(p->Asked("warning")) << p->Messages().join("; ").toStdString();
}

TEST_F(FileJourney, AppendAddsOnlyWhatLoadsAndThePreviewSavesItsImage) {
  const QString png = Tmp("ten.png"), bad = Tmp("bad.png");
  // The "PNG24:" prefix forces true colour. ImageMagick would otherwise store a flat picture with
  // a palette, and the "RGB24-bit" caption expected below would not fit.
  Tool("convert", {"-size", "10x8", "-depth", "8", "xc:blue", "PNG24:" + png});
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  // The eight bytes of the PNG signature followed by eleven of text, 19 in all: it looks like a
  // PNG at its start but has no valid chunks.
  b.write("\x89PNG\r\n\x1a\n not really", 19);
  b.close();
  // Both names come from one dialog, so the failure of the second must not undo the first.
  p->Files({png, bad});
  f->Command(2, "Append")->trigger();
  TLumivexMView& m = f->MView();
  ASSERT_EQ(m.ImageCount(), 1) << p->Messages().join("; ").toStdString();
  EXPECT_EQ(m.ImageTopText(0), "10 x 8 RGB24-bit");
  EXPECT_EQ(m.ImageBottomText(0), "ten.png");
  EXPECT_EQ(m.ImageInfoText(0).rfind("DPI: ", 0), 0u);
  EXPECT_EQ(m.SelectedImage(), 0);
  EXPECT_TRUE(p->Asked("warning", "Warning"));
  EXPECT_TRUE(p->Records.back().Text.startsWith("The file " + bad));

  // The preview's SaveAs writes the preview alone, in the format of the chosen name.
  f->LumivexMView1ImageSelect(0);
  p->File(Tmp("copy.bmp"));
  f->Command(0, kPreviewPopup, "SaveAs")->trigger();
  // Each entry has a caption and its patterns, and each of the two is closed by a bar: 17 times 2
  // gives 34.
  EXPECT_EQ(p->Records.back().Dialog.Filter.count('|'), 34);  // 17 entries
  const QString info = Tool("identify", {"-format", "%m %w %h", Tmp("copy.bmp")}).trimmed();
  // Only the start is compared because ImageMagick may name the format BMP or BMP3, depending on
  // the header.
  EXPECT_TRUE(info.startsWith("BMP") && info.endsWith(" 10 8")) << info.toStdString();
  f->Command(0, kPreviewPopup, "Clear")->trigger();
  EXPECT_TRUE(f->LumivexView1->IsEmpty());
  EXPECT_EQ(m.ImageCount(), 1);
}

TEST_F(FileJourney, MovingASplitterKeepsTheCellShape) {
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  TLumivexMView& m = f->MView();
  // Several columns: the stored size comes back.
  f->Columns1->setValue(3);
  ASSERT_EQ(m.GridWidth(), 3);
  // Moves the width away from the stored size, so that its return after the splitter moves can be
  // seen.
  m.SetThumbWidth(60);
  emit f->Splitter1->splitterMoved(200, 1);
  EXPECT_EQ(m.ThumbWidth(), f->AThumbWidth);
  EXPECT_EQ(m.ThumbHeight(), f->AThumbHeight);
  // One column: as wide as the view, as high as the aspect ratio says.
  f->Columns1->setValue(2);
  f->Columns1->setValue(1);
  ASSERT_EQ(m.GridWidth(), 1);
  emit f->Splitter1->splitterMoved(240, 1);
  const int w = f->ThumbView->ClientWidth() - m.HorizBorder();
  EXPECT_EQ(m.ThumbWidth(), w);
  // 75 to 125 is the height to width ratio of 0.6, so a width of 200 gives a height of 120,
  // rounded to the nearest pixel.
  EXPECT_EQ(m.ThumbHeight(), int(std::lround(w * 75.0 / 125.0)));
  // The spin stops at 355, so a taller thumbnail shows that limit there while the grid keeps the
  // real height.
  EXPECT_EQ(f->ThumbHeight2->value(), std::min(355, m.ThumbHeight()));
}

TEST_F(FileJourney, MultiSelectingMovesOnlyThePreview) {
  const QString tif = MakeTiff(Tmp("ms.tif"), {"red", "lime", "blue"});
  Open(tif);
  TLumivexMView& m = f->MView();
  m.EnableMultiSelect = true;
  m.SetMultiSelectedImages({0, 2});
  f->AFilename = tif;
  f->LumivexMView1ImageSelect(2);
  EXPECT_EQ(PreviewPixel(*f), qRgb(0, 0, 255));
  // Showing another image must not write its file name or type into the entries, selected or not.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.ImageFileName(i), tif.toStdString());
    EXPECT_EQ(f->MIO().Params(i)->FileType, 1);  // still TIFF
  }
  EXPECT_EQ(f->AFilename, tif);
  // Toggled off (index -1): a blank preview, no crash.
  f->LumivexMView1ImageSelect(-1);
  EXPECT_TRUE(f->LumivexView1->IsEmpty());
}

TEST_F(FileJourney, AnAddressThatFailsIsOfferedForCorrection) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  Tool("convert", {"-size", "6x4", "xc:red", "xc:blue", Tmp("web.gif")});
  QProcess server;
  server.setWorkingDirectory(fTmp.path());
  // Port 0 lets the system choose a free one, so parallel runs do not collide. "-u" turns off
  // buffering; without it the line that names the port could stay stuck in the pipe.
  server.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.waitForStarted(5000));
  QString banner;
  // The line may arrive in pieces, so the text is collected over at most 50 waits of 200
  // milliseconds, about 10 seconds.
  for (int i = 0; i < 50 && !banner.contains("port "); ++i) {
    server.waitForReadyRead(200);
    banner += QString::fromUtf8(server.readAllStandardOutput());
  }
  const QRegularExpressionMatch mm = QRegularExpression("port (\\d+)").match(banner);
  ASSERT_TRUE(mm.hasMatch()) << banner.toStdString();
  const QString good = "http://127.0.0.1:" + mm.captured(1) + "/web.gif";
  const QString bad = "http://127.0.0.1:" + mm.captured(1) + "/missing.gif";
  LXSampleImageUrl() = bad;
  // Fails, Yes, a wrong correction fails again, Yes, the right one loads.
  p->Answer(lxaYes);
  p->Text(bad);
  p->Answer(lxaYes);
  p->Text(good);
  f->Command(5, "Generic input/output", "LoadFromURL")->trigger();
  EXPECT_EQ(f->MView().ImageCount(), 2) << p->Messages().join("; ").toStdString();
  EXPECT_EQ(p->Count("warning", "Warning", "URL image could not be found.  Do you want to correct the url?"), 2);
  EXPECT_EQ(p->Count("input", "URL", "Edit the URL"), 2);
  // Cancel in the input query ends the loop; No ends it at once.
  p->ClearRecords();
  p->Answer(lxaYes);
  p->Cancel();
  f->Command(5, "Generic input/output", "LoadFromURL")->trigger();
  // The command fails at its first address again, so the correction made above was not kept as the
  // new starting address.
  EXPECT_EQ(p->Count("warning"), 1);
  p->ClearRecords();
  p->Answer(lxaNo);
  f->Command(5, "Generic input/output", "LoadFromURL")->trigger();
  EXPECT_EQ(p->Count("warning"), 1);
  EXPECT_EQ(p->Count("input"), 0);
  EXPECT_EQ(f->MView().ImageCount(), 2);
  // Stopped and waited for, so that the process object is not destroyed while its program still
  // runs.
  server.kill();
  server.waitForFinished(2000);
}
