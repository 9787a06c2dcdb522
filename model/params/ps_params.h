#pragma once
// I/O parameters of the PS group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include "model/params/pdf_params.h"
#include <string>
#include <vector>

enum TIOPSCompression { ioPS_RLE, ioPS_G4FAX, ioPS_G3FAX2D, ioPS_JPEG };

struct TIOParamsPS {
  int PS_PaperWidth = 595, PS_PaperHeight = 842;
  TIOPSCompression PS_Compression = ioPS_G4FAX;
  std::string PS_Title = "No Title";

  // The table size matching the paper (lxpAuto reads as lxpUnknown); setting lxpAuto or
  // lxpUnknown changes nothing.
  TIOPDFPaperSize PS_PaperSize() const;
  void SetPS_PaperSize(TIOPDFPaperSize s);
};
