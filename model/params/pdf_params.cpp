/*
 * Translates between named paper sizes and dimensions in points for the PDF and PostScript
 * parameters. Only width and height are stored; size name and orientation are worked out from them
 * on each call. PDF sizes are recognised in either orientation, PostScript sizes only as the table
 * lists them.
 */
#include "model/params/pdf_params.h"
#include "model/params/ps_params.h"
#include <utility>

namespace {
struct Paper { int w, h; };
// Indexed by TIOPDFPaperSize, so the rows must follow the enum's order from lxpA0 to lxpAuto, the
// 0 x 0 row. lxpUnknown has no row.
const Paper kPapers[] = {{2380, 3368}, {1684, 2380}, {1190, 1684}, {842, 1190}, {595, 842}, {421, 595},
                         {297, 421},   {501, 709},   {612, 792},   {612, 1008}, {1224, 792}, {792, 1224},
                         {0, 0}};
// Ledger and Tabloid are the same sheet turned; their orientation is part of their name.
bool fixedOrientation(int w, int h) { return (w == 1224 && h == 792) || (w == 792 && h == 1224); }
}  // namespace

bool LXPaperSizeToPoints(TIOPDFPaperSize size, int& width, int& height) {
  if (size < lxpA0 || size > lxpAuto) return false;
  width = kPapers[size].w;
  height = kPapers[size].h;
  return true;
}

TIOPDFPaperSize LXPaperSizeFromPoints(int width, int height) {
  for (int i = lxpA0; i <= lxpAuto; ++i)
    if (kPapers[i].w == width && kPapers[i].h == height) return TIOPDFPaperSize(i);
  return lxpUnknown;
}

TLXPageLayout TIOParamsPDF::PDF_PaperLayout() const {
  // Without this, 1224 x 792 would count as landscape, be turned by PDF_PaperSize and be reported
  // as Tabloid instead of Ledger.
  if (fixedOrientation(PDF_PaperWidth, PDF_PaperHeight)) return lxlPortrait;
  return PDF_PaperHeight < PDF_PaperWidth ? lxlLandscape : lxlPortrait;
}

void TIOParamsPDF::SetPDF_PaperLayout(TLXPageLayout l) {
  if (l == PDF_PaperLayout() || fixedOrientation(PDF_PaperWidth, PDF_PaperHeight)) return;
  std::swap(PDF_PaperWidth, PDF_PaperHeight);
}

TIOPDFPaperSize TIOParamsPDF::PDF_PaperSize() const {
  int w = PDF_PaperWidth, h = PDF_PaperHeight;
  // The table lists the other sizes upright, so 842 x 595 is turned to 595 x 842 and found as
  // lxpA4.
  if (PDF_PaperLayout() == lxlLandscape) std::swap(w, h);
  return LXPaperSizeFromPoints(w, h);
}

void TIOParamsPDF::SetPDF_PaperSize(TIOPDFPaperSize s) {
  int w, h;
  if (s == lxpUnknown || !LXPaperSizeToPoints(s, w, h)) return;
  // A landscape page stays landscape when its size changes, except for the two sizes whose name
  // fixes the orientation.
  if (PDF_PaperLayout() == lxlLandscape && s != lxpLedger && s != lxpTabloid) std::swap(w, h);
  PDF_PaperWidth = w;
  PDF_PaperHeight = h;
}

TIOPDFPaperSize TIOParamsPS::PS_PaperSize() const {
  TIOPDFPaperSize s = LXPaperSizeFromPoints(PS_PaperWidth, PS_PaperHeight);
  return s == lxpAuto ? lxpUnknown : s;
}

void TIOParamsPS::SetPS_PaperSize(TIOPDFPaperSize s) {
  int w, h;
  if (s == lxpAuto || s == lxpUnknown || !LXPaperSizeToPoints(s, w, h)) return;
  PS_PaperWidth = w;
  PS_PaperHeight = h;
}
