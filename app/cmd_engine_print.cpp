// The Printing menu: jobs on the printer (or a PDF file when none is configured) and the
// contact sheets written to files.
#include "app/commands.h"
#include "app/edit_state.h"
#include "app/file_filters.h"
#include "app/unit1.h"
#include "io/lumivex_mio.h"
#include "pack/print.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

// Defined with the engine commands. There is no shared header for it, so this declaration has to
// match the definition exactly.
void LXEnginePrintPreview(TForm1& f, const QString& task, const QString& caption, bool thumbs, TLXThumbnailStyle style,
                          bool setParams);

namespace {
// A sheet written to a file has 6 by 6, that is 36 cells, while the printed page in printImages
// has 6 by 4, or 24.
constexpr int kSheetColumns = 6, kSheetRows = 6;

void printImages(TForm1& f) {
  // Job supplies the painter and the paged device, and takes the result of the lambda.
  TLXEditState::Of(f).Job("PrintImages", [&](QPainter& p, QPagedPaintDevice& d) {
    TLXPrintGridOptions o;
    o.Columns = 6;
    o.Rows = 4;
    o.HorizSpace = o.VertSpace = 0.5;
    o.LeftMargin = o.TopMargin = o.RightMargin = o.BottomMargin = 0;
    o.CellBorder = true;
    o.ShowText = true;
    o.DropShadow = false;
    o.BorderColor = clBlack;
    o.HeadingHeight = 5;
    o.HeadingColor = clBlack;
    o.ImageBorder = false;
    return LXPrintImages(f.MIO(), p, d, o, false);
  });
}

void printImagesToFile(TForm1& f) {
  TLXFileDialog& d = f.SavePictureDialog1;
  d.DialogKind = TLXFileDialog::fdSave;
  // With the box ticked, only the kind is set and the shared dialog keeps the filter, extension,
  // name and title it last had.
  if (!(f.UseLXWin7FileDialogs1 && f.UseLXWin7FileDialogs1->isChecked())) {
    d.Filter = "Adobe PSD Image (*.psd)|*.psd|" + LXPreviewSaveFilter();
    d.DefaultExt = "jpg";
    d.FileName = "ContactSheet.jpg";
    d.Title = "Save As- " + d.FileName;
  }
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  TLXWaitCursor wait;
  // A name already in the list is not added again.
  if (!f.AMostRecentFiles.contains(d.FileName)) f.AddMostRecentFile(d.FileName);
  QScreen* screen = QGuiApplication::primaryScreen();
  // The primary screen's size in pixels goes into the sheet call; without a screen, 1024 by 768 is
  // used.
  const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
  TLumivexMIO& mio = f.MIO();
  mio.PrintImagesToFile(d.FileName.toStdString(), 80, size.width(), size.height(), kSheetColumns, kSheetRows, 6, 6, false,
                        12, 12, false, true, true, 0xFFFFFF, clBlack, "", 5, clBlack, -1, false);
  // The state is read after the call, because the result of writing the sheets shows only in
  // Aborting and LastError.
  if (mio.Aborting()) f.Warn("The contact sheets could not be written: " + QString::fromStdString(mio.LastError()));
}
}  // namespace

// The first two entries open the same preview and differ only in thumbnails and style. Both store
// their choice in the edit state, where the DialogsMeasureUnit command finds it later. The image
// entries draw through Job, and the filter entry only sets a value on the engine.
TLXCommandTable PrintCommands() {
  const QString m = "Printing";
  return {
      {5, m, "DoPrintPreviewDialog",
       [](TForm1& f) { LXEnginePrintPreview(f, "Test", "PrintPreviewTest", false, ptFlat, true); }},
      {5, m, "PrintPreviewParams",
       [](TForm1& f) { LXEnginePrintPreview(f, "Test", "PrintPreviewTest", true, ptBorder, true); }},
      {5, m, "PrintImage",
       [](TForm1& f) {
         TLXEditState::Of(f).Job("PrintImage", [&](QPainter& p, QPagedPaintDevice&) {
           return LXPrintImage(f.MIO(), p, 0, 0, 0, 0, 0, lxvpCenter, lxhpCenter, lxpsNormal, 0, 0, 1);
         });
       }},
      {5, m, "PrintImagePos",
       [](TForm1& f) {
         TLXEditState::Of(f).Job("PrintImagePos", [&](QPainter& p, QPagedPaintDevice&) {
           return LXPrintImagePos(f.MIO(), p, 0, 2, 2, 10, 10, 1);
         });
       }},
      {5, m, "PrintImages", [](TForm1& f) { printImages(f); }},
      {5, m, "PrintingFilterOnSubsampling", [](TForm1& f) { f.MIO().PrintingFilterOnSubsampling = rfBicubic; }},
      {5, m, "Print Images To File", [](TForm1& f) { printImagesToFile(f); }},
  };
}
