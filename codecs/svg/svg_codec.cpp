// The SVG entry of the codec table.
#include "codecs/svg/svg.h"

void LXRegisterSVGCodec() {
  TLXCodec c;
  c.FileType = fmtSVG;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return SVGReadImage(s, b, p, pr, paramsOnly);
  };
  c.Try = SVGTry;
  LXRegisterCodec(c);
}
