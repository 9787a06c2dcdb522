// Printing through Qt PrintSupport without a printer: grids into PDF files, single images on a
// page, the print-preview and parameters-preview dialogs offscreen.
#include "app_test_env.h"
#include "../common/run_tool.h"

#include "io/lumivex_mio.h"
#include "model/bitmap.h"
#include "pack/previews_dialog.h"
#include "pack/print.h"
#include "pack/print_canvas.h"

#include <QDialog>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

namespace {
// Red is the low byte. The remainder is taken before the subtraction, so green stays within
// 0..255: image 1 gets red 40, green 246, blue 13.
TColor ColorOf(int i) { return TColor((i * 40 % 256) | ((255 - i * 9 % 256) << 8) | ((i * 13 % 256) << 16)); }
void Fill(TLumivexMIO& mio, int n) {
  for (int i = 0; i < n; ++i) {
    TLXBitmap b(48, 32, lx24RGB, double(ColorOf(i)));
    const int at = mio.LXMBitmap()->AppendImage(b);
    mio.LXMBitmap()->ImageInfo(at)->BottomText = "image " + std::to_string(i);
  }
}
int PdfPages(const QString& f) {
  ToolRun r = RunTool("pdfinfo '" + f.toStdString() + "'");
  // Returns -1 when pdfinfo prints no page count, which no expected value equals. The offset 6 is
  // the length of "Pages:", and stoi skips the blanks after it.
  const size_t at = r.out.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 6));
}
// Accepts or rejects the modal dialog named `name` once it shows, after running `inspect` on it.
void WhenShown(const char* name, std::function<void(QDialog*)> inspect, bool accept) {
  // Must be called before the function that opens the dialog, because that function blocks. The
  // timer fires in the dialog's own event loop and queues itself again until the named dialog is
  // the active one; the captures are copies, so they outlive this call.
  QTimer::singleShot(0, [=] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->objectName() != QLatin1String(name)) return WhenShown(name, inspect, accept);
    inspect(d);
    // Closing the dialog ends its modal loop, and the blocked call under test returns with this
    // result.
    accept ? d->accept() : d->reject();
  });
}
}  // namespace

TEST_F(AppTest, PrintImagesFillsCeilingOfImagesPerPagePdfPages) {
  // The counts sit on both sides of a full page of 24: 1 and 24 images need one page, 25 need two,
  // 49 need three.
  for (int n : {1, 24, 25, 49}) {
    TLumivexMIO mio;
    Fill(mio, n);
    const QString pdf = fTmp.path() + QStringLiteral("/grid%1.pdf").arg(n);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QPainter p(&printer);
    TLXPrintGridOptions o;  // 6 × 4, 0.5 inch spacing, cell borders, texts
    ASSERT_TRUE(LXPrintImages(mio, p, printer, o, false)) << n;
    // The PDF is complete only once the painter has ended, so this has to come before the tools
    // read the file.
    p.end();
    EXPECT_EQ(PdfPages(pdf), (n + 23) / 24) << n;
    EXPECT_EQ(RunTool("qpdf --check '" + pdf.toStdString() + "'").status, 0);
  }
  // Nothing to print: nothing printed, and no painter needed.
  TLumivexMIO empty;
  QImage page(100, 100, QImage::Format_RGB32);
  QPainter p(&page);
  QPrinter printer;
  EXPECT_FALSE(LXPrintImages(empty, p, printer, TLXPrintGridOptions{}, false));
}

TEST_F(AppTest, PrintImageAndPrintImagePosPlaceTheImage) {
  TLumivexMIO mio;
  Fill(mio, 2);
  QImage page(850, 1100, QImage::Format_RGB32);  // a letter page at 100 dpi
  // Positions are given in inches, and this resolution makes one inch 100 pixels; it is set before
  // the painter starts on the page.
  page.setDotsPerMeterX(int(std::lround(100 / 0.0254)));
  page.setDotsPerMeterY(int(std::lround(100 / 0.0254)));
  page.fill(Qt::white);
  QPainter p(&page);
  const TRGB c0 = LXColorToRGB(ColorOf(0)), c1 = LXColorToRGB(ColorOf(1));
  ASSERT_TRUE(LXPrintImage(mio, p, 0, 0, 0, 0, 0, lxvpCenter, lxhpCenter, lxpsFitToPage, 0, 0, 1));
  ASSERT_TRUE(LXPrintImagePos(mio, p, 1, 2, 2, 1, 1, 1));
  EXPECT_FALSE(LXPrintImagePos(mio, p, 9, 2, 2, 1, 1, 1));  // no such image
  p.end();
  // Fit to the page width, centred vertically: 8.5 × 5.67 inches from y = 2.67.
  EXPECT_EQ(page.pixel(425, 550), qRgb(c0.r, c0.g, c0.b));
  // Row 200 lies above the fitted image, which starts near row 267, and column 425 is to the right
  // of the second image, which ends at 300.
  EXPECT_EQ(page.pixel(425, 200), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(250, 250), qRgb(c1.r, c1.g, c1.b));  // 1 inch square at (2, 2)
}

TEST_F(AppTest, PrintPreviewNeedsAPrinterAndRendersOffscreen) {
  TLumivexMIO mio;
  Fill(mio, 30);
  TLXPrintPreviewParams prm;
  QString shown;
  // The override stays in force after the call, so the test sets it back to -1 once both cases
  // have run. The message arrives through the callback, so no box waits for a click.
  LXSetPrinterConfiguredOverride(0);
  EXPECT_FALSE(LXDoPrintPreviewDialog(mio, "Test", false, "PrintPreviewTest", false, prm, nullptr,
                                      [&](const QString& t) { shown = t; }));
  EXPECT_EQ(shown, QStringLiteral("The Print Preview could not be displayed because a printer has not been "
                                  "configured on this computer."));
  LXSetPrinterConfiguredOverride(1);
  int pages = -1, pagesAfter = -1;
  QString title;
  WhenShown("LXPrintPreviewDialog", [&](QDialog* d) {
    title = d->windowTitle();
    auto* w = d->findChild<QPrintPreviewWidget*>("Preview");
    // Lays the pages out now; without it the page count could be read before the preview has been
    // built.
    w->updatePreview();
    pages = w->pageCount();
    // The test does not call updatePreview again: the changed row count must refresh the preview
    // by itself.
    d->findChild<QSpinBox*>("Rows")->setValue(10);  // 4 × 10: one page
    pagesAfter = w->pageCount();
  }, false);
  // False because the dialog is rejected, not because the preview failed; the page counts below
  // show that it was drawn.
  EXPECT_FALSE(LXDoPrintPreviewDialog(mio, "Test", false, "PrintPreviewTest", true, prm, nullptr, {}));
  LXSetPrinterConfiguredOverride(-1);
  EXPECT_EQ(title, QStringLiteral("PrintPreviewTest"));
  EXPECT_EQ(pages, 2);  // 30 images, 4 × 5 a page
  EXPECT_EQ(pagesAfter, 1);
}

TEST_F(AppTest, PreviewsDialogEditsTheImageParameters) {
  TLumivexMIO mio;
  Fill(mio, 3);
  mio.Params(1)->FileType = fmtJPEG;
  mio.Params(1)->JPEG_Quality = 90;
  // The edit reaches the parameters only when the dialog is accepted: 90 becomes 55 here, while
  // the rejected 20 further down leaves 55 in place.
  WhenShown("LXPreviewsDialog", [](QDialog* d) { d->findChild<QSpinBox*>("JPEG_Quality")->setValue(55); }, true);
  EXPECT_TRUE(LXDoPreviews(mio, 1, ppAUTO, ioppApplyButton, true, nullptr));
  EXPECT_EQ(mio.Params(1)->JPEG_Quality, 55);
  WhenShown("LXPreviewsDialog", [](QDialog* d) { d->findChild<QSpinBox*>("JPEG_Quality")->setValue(20); }, false);
  EXPECT_FALSE(LXDoPreviews(mio, 1, ppAUTO, 0, true, nullptr));
  EXPECT_EQ(mio.Params(1)->JPEG_Quality, 55);
  TLumivexMIO none;
  EXPECT_FALSE(LXDoPreviews(none, 0, ppAUTO, 0, true, nullptr));
  EXPECT_FALSE(LXDoPreviews(mio, -9, ppAUTO, 0, true, nullptr));  // no view: no current image
}

TEST_F(AppTest, ContactSheetTextsAreDrawnWithQt) {
  // The text renderer is shared by the whole process, so it is installed before the sheet is drawn
  // and cleared again at the end of the test.
  LXInstallQtPrintText();
  TLumivexMIO mio;
  Fill(mio, 4);
  TLXBitmap page;
  TLXPrintGridOptions o;
  o.Columns = o.Rows = 2;
  o.HorizSpace = o.VertSpace = 6;
  o.CellBorder = false;
  // The result is the number of pages: four images fill the 2 x 2 cells of a single one.
  ASSERT_EQ(mio.PrintImagesToBitmap(page, 400, 300, o, false, 0), 1);
  // Dark text pixels in the bottom line of cell 0.
  const TLXPrintRect c = LXPrintGridCell(o, 400, 300, 0);
  int dark = 0;
  for (int y = int(c.y + c.h - 14); y < int(c.y + c.h); ++y)
    for (int x = int(c.x); x < int(c.x + c.w); ++x) dark += page.GetPixelRGB(x, y).r < 100;
  EXPECT_GT(dark, 10);
  LXSetPrintTextRenderer({});
}

#include "pack/open_dialog.h"
#include <QFileDialog>

TEST_F(AppTest, PictureDialogsShowTheRegistryFiltersAndReturnNames) {
  TLXPictureDialogOptions o;
  const QString filter = LXPictureDialogFilter(false, o);
  EXPECT_TRUE(filter.contains(QStringLiteral("*.jpg"))) << filter.toStdString();
  EXPECT_TRUE(filter.contains(QStringLiteral("*.tif")));
  // A filter of one's own replaces the registry list. It is written as description and pattern
  // parted by a bar, and comes back in Qt's form, with the pattern in brackets.
  o.Filter = "Adobe PSD Image (*.psd)|*.psd";
  EXPECT_EQ(LXPictureDialogFilter(true, o), QStringLiteral("Adobe PSD Image (*.psd)"));

  const QString a = fTmp.path() + "/a.png", b = fTmp.path() + "/b.png";
  // The files only need to exist, since an open dialog does not accept names it cannot find; their
  // content is never read.
  for (const QString& f : {a, b}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  TLXPictureDialogOptions multi;
  multi.MultiSelect = true;
  multi.InitialDir = fTmp.path();
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objectName(), QStringLiteral("LXOpenDialog"));
    // Several names go into the dialog as one string, each in quotes, and are looked up in
    // InitialDir.
    d->selectFile("\"a.png\" \"b.png\"");
    // QFileDialog declares accept as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  const QString got = LXExecuteOpenDialog(nullptr, multi);
  // The names come back as full paths joined by a bar; either order is accepted.
  EXPECT_TRUE(got == a + "|" + b || got == b + "|" + a) << got.toStdString();
  // Closing the dialog counts as cancelling, which gives an empty string.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_TRUE(LXExecuteOpenDialog(nullptr, TLXPictureDialogOptions{}).isEmpty());
}
