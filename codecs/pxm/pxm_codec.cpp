// The portable pixmap entry of the codec table.
#include "codecs/pxm/pxm.h"

void LXRegisterPXMCodec() {
  TLXCodec c;
  c.FileType = fmtPXM;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return PXMReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = PXMWriteImage;
  c.Try = PXMTry;
  LXRegisterCodec(c);
}
