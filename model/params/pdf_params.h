#pragma once
// I/O parameters of the PDF group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

enum TIOPDFCompression { ioPDF_UNCOMPRESSED, ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D, ioPDF_JPEG, ioPDF_LZW };

enum TIOPDFPaperSize {
  lxpA0, lxpA1, lxpA2, lxpA3, lxpA4, lxpA5, lxpA6, lxpB5, lxpLetter, lxpLegal, lxpLedger, lxpTabloid,
  lxpAuto, lxpUnknown
};

enum TLXPageLayout { lxlPortrait, lxlLandscape };

enum TLXPDFImageOption { lxpioShrinkOnly = 1, lxpioCentered = 2 };
using TLXPDFImageOptions = int;  // set of TLXPDFImageOption

// Paper size in points; false for lxpUnknown (lxpAuto is 0 x 0).
bool LXPaperSizeToPoints(TIOPDFPaperSize size, int& width, int& height);
// The table entry of exactly this size, else lxpUnknown.
TIOPDFPaperSize LXPaperSizeFromPoints(int width, int height);

struct TIOParamsPDF {
  int PDF_PaperWidth = 595, PDF_PaperHeight = 842;
  int PDF_PageMargin = 0;
  TLXPDFImageOptions PDF_ImageOptions = 0;
  TIOPDFCompression PDF_Compression = ioPDF_G4FAX;
  // Document information (UTF-8).
  std::string PDF_Title, PDF_Author, PDF_Subject, PDF_Keywords, PDF_Creator, PDF_Producer;
  std::string PDF_CreateDate, PDF_ModifyDate;
  std::string PDF_FileVersion;

  // Views of the paper width and height as a table size and an orientation.
  TIOPDFPaperSize PDF_PaperSize() const;
  void SetPDF_PaperSize(TIOPDFPaperSize s);
  TLXPageLayout PDF_PaperLayout() const;
  void SetPDF_PaperLayout(TLXPageLayout l);
};
