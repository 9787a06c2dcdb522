// The camera raw entry of the codec table.
#include "codecs/raw/raw.h"
#include "codecs/common/sniff_tiff.h"

void LXRegisterRAWCodec() {
  TLXCodec c;
  c.FileType = fmtRAW;
  c.Name = "Camera Raw Image";
  c.Extensions =
      "CRW;CR2;CR3;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;CS1;DC2;DCS;FFF;MDC;"
      "MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW";
  c.CaptionExtensions = 7;
  // Before TIFF: DNG and other TIFF-shaped raw files, and vendor headers in a TIFF shell.
  c.SniffPriority = 210;
  c.Sniff = [](const TLXSniffData& d) {
    if (d.Size <= 20 || d.Eq(128, "DICM")) return false;
    const TLXTIFFShape shape = LXSniffTIFFShape(d);
    return shape == TLXTIFFShape::RawLike || (shape == TLXTIFFShape::Image && LXSniffCameraRawHeader(d));
  };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return RAWReadImage(s, b, p, pr, paramsOnly);
  };
  LXRegisterCodec(c);
}
