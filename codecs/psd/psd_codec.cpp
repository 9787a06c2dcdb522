// The Photoshop entry of the codec table.
#include "codecs/psd/psd.h"

void LXRegisterPSDCodec() {
  TLXCodec c;
  c.FileType = fmtPSD;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return PSDReadImage(s, b, p, pr, paramsOnly);
  };
  c.Try = PSDTry;
  LXRegisterCodec(c);
}
