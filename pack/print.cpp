/*
 * Puts images on printer pages through a QPainter and runs the preview dialog that drives the grid
 * printing. Layout is worked out in inches: LXPrinterPageOf derives the page size and resolution
 * from the painter's device, and a TLXQtPrintCanvas scales the result to device pixels. Single
 * images go through imageCopy, so gamma never alters the stored picture, while the grid is drawn
 * page by page by the TLumivexMIO. LXPaintPreview renders both the preview and the final printout,
 * which keeps the two alike.
 */
#include "pack/print.h"
#include "model/bitmap.h"
#include "pack/print_canvas.h"
#include "pack/qimage_convert.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

const char* const LX_NO_PRINTER_TEXT =
    "The Print Preview could not be displayed because a printer has not been configured on this computer.";

namespace {
// Negative asks the system, 0 reports no printer and a positive value reports one.
int gPrinterOverride = -1;

// A copy of image idx with the gamma applied; false when it has no pixels.
bool imageCopy(TLumivexMIO& mio, int idx, double gamma, TLXBitmap& out) {
  auto src = mio.MakePrintSource();
  if (!src->GetImage(idx, out) || out.IsEmpty()) return false;
  // A gamma that is not finite, not positive or practically 1 leaves the copy as it is, which also
  // spares the conversion to 24 bits.
  if (std::isfinite(gamma) && gamma > 0 && std::fabs(gamma - 1) > 1e-6) {
    out.SetPixelFormat(lx24RGB);
    uint8_t lut[256];
    // Gamma above 1 brightens the middle tones while 0 and 255 stay fixed. With gamma 2, the value
    // 64 becomes 255 * sqrt(64 / 255), about 127.7, stored as 128.
    for (int v = 0; v < 256; ++v) lut[v] = uint8_t(std::lround(255 * std::pow(v / 255.0, 1 / gamma)));
    for (int y = 0; y < out.Height(); ++y) {
      auto* row = static_cast<uint8_t*>(out.GetScanline(y));
      // The conversion to lx24RGB gives three bytes per pixel, so Width * 3 covers the pixels
      // without touching row padding. One table serves all three channels, so their order does not
      // matter.
      for (int i = 0; i < out.Width() * 3; ++i) row[i] = lut[row[i]];
    }
  }
  return true;
}
}  // namespace

bool LXPrinterConfigured() {
  if (gPrinterOverride >= 0) return gPrinterOverride > 0;
  return !QPrinterInfo::availablePrinterNames().isEmpty();
}
void LXSetPrinterConfiguredOverride(int v) { gPrinterOverride = v; }

// Returns a reference to one process-wide setting, so callers change the unit by assigning to the
// result. The preview dialog reads it when it opens.
TLXDialogsMeasureUnit& LXDialogsMeasureUnit() {
  static TLXDialogsMeasureUnit unit = lxduInches;
  return unit;
}

TLXPrinterPage LXPrinterPageOf(QPainter& p) {
  TLXPrinterPage pg;
  QPaintDevice* d = p.device();
  // Without a device the defaults remain: a page of zero size at 72 dpi. LXPrintImage then finds
  // no printable area and returns false.
  if (!d) return pg;
  pg.Dpi = std::max(1, d->logicalDpiX());
  // Dpi is a double, so the division keeps its fraction: 4960 pixels at 600 dpi give about 8.27
  // inches.
  pg.Width = d->width() / pg.Dpi;
  pg.Height = d->height() / double(std::max(1, d->logicalDpiY()));
  return pg;
}

bool LXPrintImages(TLumivexMIO& mio, QPainter& p, QPagedPaintDevice& device, const TLXPrintGridOptions& o,
                   bool printSelected) {
  if (!p.isActive()) return false;
  const std::vector<int> indexes = mio.PrintIndexes(printSelected);
  const int pages = LXPrintGridPageCount(int(indexes.size()), o.Columns, o.Rows);
  if (pages == 0) return false;
  // Clears a stop request left from an earlier run, which could otherwise end this one at once.
  mio.SetAborting(false);
  const TLXPrinterPage pg = LXPrinterPageOf(p);
  TLXPrintGridOptions opt = o;
  // The filter and the background given by the caller are overridden here, on a copy of the
  // options.
  opt.Filter = mio.PrintingFilterOnSubsampling;
  opt.BackgroundColor = clWhite;  // the paper
  for (int k = 0; k < pages; ++k) {
    // The active painter already stands on the first page, so a new one is requested from the
    // second on. On a failure or stop, the pages drawn so far stay in the output.
    if (k > 0 && !device.newPage()) return false;
    TLXQtPrintCanvas canvas(p, pg.Dpi);
    if (!mio.PrintGridPage(canvas, pg.Width, pg.Height, opt, indexes, k)) return false;
  }
  return true;
}

bool LXPrintImage(TLumivexMIO& mio, QPainter& p, int idx, double lm, double tm, double rm, double bm,
                  TLXVerticalPos vPos, TLXHorizontalPos hPos, TLXPrintSize size, double specW, double specH,
                  double gamma) {
  if (!p.isActive()) return false;
  TLXBitmap img;
  if (!imageCopy(mio, idx, gamma, img)) return false;
  const TLXPrinterPage pg = LXPrinterPageOf(p);
  const TLXPrintRect area{lm, tm, pg.Width - lm - rm, pg.Height - tm - bm};
  // Margins that use up the whole page leave nothing to print on.
  if (area.w <= 0 || area.h <= 0) return false;
  double w = 0, h = 0;
  switch (size) {
    case lxpsNormal: {
      TIOParams* prm = mio.Params(idx);
      // A missing horizontal resolution counts as 300 dpi, and a missing vertical one follows the
      // horizontal. An image of 3000 x 1500 pixels at 300 dpi thus prints at 10 x 5 inches.
      const double dx = prm && prm->DpiX > 0 ? prm->DpiX : 300, dy = prm && prm->DpiY > 0 ? prm->DpiY : dx;
      w = img.Width() / dx;
      h = img.Height() / dy;
      break;
    }
    case lxpsFitToPage: {
      const TLXPrintRect f = LXFitRect(area, img.Width(), img.Height());
      w = f.w;
      h = f.h;
      break;
    }
    case lxpsStretchToPage: w = area.w; h = area.h; break;
    case lxpsSpecifiedSize:
      w = specW > 0 ? specW : area.w;
      // Without a height, the image's proportions decide: 800 x 600 pixels at a width of 4 inches
      // gives 3 inches. A given height is taken as is and may distort the picture.
      h = specH > 0 ? specH : w * img.Height() / img.Width();
      break;
  }
  // Centring splits the spare room: an area starting at 0.5 and 7.5 inches wide puts a 5 inch
  // image at 1.75. An image larger than the area gets negative spare room and reaches into the
  // margins, since nothing clips it to them.
  const double x = hPos == lxhpLeft ? area.x : hPos == lxhpCenter ? area.x + (area.w - w) / 2 : area.x + area.w - w;
  const double y = vPos == lxvpTop ? area.y : vPos == lxvpCenter ? area.y + (area.h - h) / 2 : area.y + area.h - h;
  TLXQtPrintCanvas canvas(p, pg.Dpi);
  canvas.DrawBitmap(img, {x, y, w, h}, mio.PrintingFilterOnSubsampling);
  return true;
}

bool LXPrintImagePos(TLumivexMIO& mio, QPainter& p, int idx, double x, double y, double w, double h, double gamma) {
  if (!p.isActive() || w <= 0 || h <= 0) return false;
  TLXBitmap img;
  if (!imageCopy(mio, idx, gamma, img)) return false;
  TLXQtPrintCanvas canvas(p, LXPrinterPageOf(p).Dpi);
  canvas.DrawBitmap(img, {x, y, w, h}, mio.PrintingFilterOnSubsampling);
  return true;
}

// Opens its own painter on the printer, so no other painter may be active on it. The painter ends
// when the function returns, which completes the document.
void LXPaintPreview(TLumivexMIO& mio, QPrinter& printer, const TLXPrintPreviewParams& prm) {
  QPainter p(&printer);
  if (!p.isActive()) return;
  TLXPrintGridOptions o;
  // Column and row counts are raised to at least 1, and negative margins or spacing to 0, as
  // params may come straight from the caller.
  o.Columns = std::max(1, prm.Columns);
  o.Rows = std::max(1, prm.Rows);
  o.LeftMargin = o.TopMargin = o.RightMargin = o.BottomMargin = std::max(0.0, prm.Margin);
  o.HorizSpace = o.VertSpace = std::max(0.0, prm.Spacing);
  o.CellBorder = prm.PrintThumbnails && prm.ThumbnailStyle == ptBorder;
  o.ShowText = prm.PrintThumbnails;
  if (!LXPrintImages(mio, p, printer, o, false)) {
    // Nothing to print still shows an empty page rather than none.
    p.drawText(QRectF(0, 0, p.device()->width(), p.device()->height()), Qt::AlignCenter, QString());
  }
}

bool LXDoPrintPreviewDialog(TLumivexMIO& mio, const QString& taskName, bool printAnnotations, const QString& caption,
                            bool thumbnailPrinting, TLXPrintPreviewParams& params, QWidget* parent,
                            const std::function<void(const QString&)>& error,
                            const std::function<int(QDialog&)>& exec) {
  (void)printAnnotations;  // this pack keeps no annotations
  if (!LXPrinterConfigured()) {
    if (error) error(QString::fromUtf8(LX_NO_PRINTER_TEXT));
    return false;
  }
  if (thumbnailPrinting) params.PrintThumbnails = true;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(taskName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : taskName);
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("LXPrintPreviewDialog"));
  dlg.setWindowTitle(caption.isEmpty() ? QStringLiteral("Print Preview") : caption);
  auto* preview = new QPrintPreviewWidget(&printer, &dlg);
  preview->setObjectName(QStringLiteral("Preview"));
  const bool cm = LXDialogsMeasureUnit() == lxduCm || LXDialogsMeasureUnit() == lxduSelectableDefCm;
  // Centimetres per inch, or 1 when inches are shown. Only the margin box uses the display unit;
  // work.Margin stays in inches, so 0.5 appears as 1.27 cm and is divided back when read.
  const double f = cm ? 2.54 : 1;
  auto* columns = new QSpinBox(&dlg);
  columns->setObjectName(QStringLiteral("Columns"));
  columns->setRange(1, 20);
  columns->setValue(params.Columns);
  auto* rows = new QSpinBox(&dlg);
  rows->setObjectName(QStringLiteral("Rows"));
  rows->setRange(1, 20);
  rows->setValue(params.Rows);
  auto* margin = new QDoubleSpinBox(&dlg);
  margin->setObjectName(QStringLiteral("Margin"));
  margin->setRange(0, 10 * f);
  margin->setSuffix(cm ? QStringLiteral(" cm") : QStringLiteral(" in"));
  margin->setValue(params.Margin * f);
  // Edits go to this copy, and params receives it after the dialog is accepted. The paint handler
  // holds it by reference and so sees each change.
  TLXPrintPreviewParams work = params;
  QObject::connect(preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter* pr) { LXPaintPreview(mio, *pr, work); });
  // The values must be stored before updatePreview, which makes the widget emit paintRequested and
  // so paints from work.
  auto refresh = [&] {
    work.Columns = columns->value();
    work.Rows = rows->value();
    work.Margin = margin->value() / f;
    preview->updatePreview();
  };
  // Connected after the initial setValue calls, so filling in the boxes does not trigger a
  // repaint.
  QObject::connect(columns, &QSpinBox::valueChanged, &dlg, refresh);
  QObject::connect(rows, &QSpinBox::valueChanged, &dlg, refresh);
  QObject::connect(margin, &QDoubleSpinBox::valueChanged, &dlg, refresh);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Columns"), columns);
  form->addRow(QStringLiteral("Rows"), rows);
  form->addRow(QStringLiteral("Margins"), margin);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Print"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* side = new QVBoxLayout;
  side->addLayout(form);
  side->addStretch();
  side->addWidget(buttons);
  auto* lay = new QHBoxLayout(&dlg);
  lay->addWidget(preview, 1);
  lay->addLayout(side);
  dlg.resize(760, 560);
  if (params.Maximized) dlg.setWindowState(Qt::WindowMaximized);
  if ((exec ? exec(dlg) : dlg.exec()) != QDialog::Accepted) return false;
  // The accepted settings go back to the caller first, then the same painting routine runs on the
  // real printer.
  params = work;
  LXPaintPreview(mio, printer, params);
  return true;
}
