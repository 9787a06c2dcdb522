#pragma once
// Printing on Qt PrintSupport: the engine's images on printer pages (one image, one image at a
// position, the grid of images), the print-preview dialog and the "no printer" test.
#include "io/lumivex_mio.h"
#include <QString>
#include <functional>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;
class QDialog;

enum TLXVerticalPos { lxvpTop, lxvpCenter, lxvpBottom };
enum TLXHorizontalPos { lxhpLeft, lxhpCenter, lxhpRight };
enum TLXPrintSize { lxpsNormal, lxpsFitToPage, lxpsStretchToPage, lxpsSpecifiedSize };
enum TLXThumbnailStyle { ptFlat, ptBorder };

// True when the system knows a printer. With none, a QPrinter still works, writing PDF.
// Tests may force the answer (1 yes, 0 no, -1 ask the system).
bool LXPrinterConfigured();
void LXSetPrinterConfiguredOverride(int v);

// The page of a painter's device in inches, and its resolution.
struct TLXPrinterPage {
  double Width = 0, Height = 0;  // inches
  double Dpi = 72;
};
TLXPrinterPage LXPrinterPageOf(QPainter& p);

// The grid on as many pages as it takes (inches; the painter must be active on the device,
// new pages are asked of it). False when stopped or nothing was printed.
bool LXPrintImages(TLumivexMIO& mio, QPainter& p, QPagedPaintDevice& device, const TLXPrintGridOptions& o,
                   bool printSelected);
// Image idx on the current page inside the margins (inches), placed and sized as asked;
// normal size follows the image's resolution. Gamma other than 1 is applied to a copy.
bool LXPrintImage(TLumivexMIO& mio, QPainter& p, int idx, double leftMargin, double topMargin, double rightMargin,
                  double bottomMargin, TLXVerticalPos vPos, TLXHorizontalPos hPos, TLXPrintSize size,
                  double specWidth, double specHeight, double gamma);
// Image idx at (x, y) with the size width × height, in inches.
bool LXPrintImagePos(TLumivexMIO& mio, QPainter& p, int idx, double x, double y, double width, double height,
                     double gamma);

// Settings of the print-preview dialog.
struct TLXPrintPreviewParams {
  bool PrintThumbnails = false;
  TLXThumbnailStyle ThumbnailStyle = ptFlat;
  int Columns = 4, Rows = 5;
  double Margin = 0.5, Spacing = 0.25;  // inches (the dialog shows centimetres when asked)
  bool Maximized = false;
};
enum TLXDialogsMeasureUnit { lxduInches, lxduCm, lxduSelectableDefInches, lxduSelectableDefCm };
TLXDialogsMeasureUnit& LXDialogsMeasureUnit();

// The text of the box shown when no printer is configured.
extern const char* const LX_NO_PRINTER_TEXT;

// The print-preview dialog: a preview of the grid (thumbnail printing: one cell per image
// with the thumbnail style's border) re-rendered with the settings edited in it. With no
// printer configured, error(text) is called instead and the result is false. Result: the
// dialog was accepted. The painting function is exposed for tests.
// exec shows the dialog modally (default: QDialog::exec); callers with their own modal loop
// (or tests) pass theirs.
bool LXDoPrintPreviewDialog(TLumivexMIO& mio, const QString& taskName, bool printAnnotations, const QString& caption,
                            bool thumbnailPrinting, TLXPrintPreviewParams& params, QWidget* parent,
                            const std::function<void(const QString&)>& error,
                            const std::function<int(QDialog&)>& exec = {});
void LXPaintPreview(TLumivexMIO& mio, QPrinter& printer, const TLXPrintPreviewParams& params);
