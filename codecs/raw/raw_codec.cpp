// The camera raw entry of the codec table.
#include "codecs/raw/raw.h"

void LXRegisterRAWCodec() {
  TLXCodec c;
  c.FileType = fmtRAW;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return RAWReadImage(s, b, p, pr, paramsOnly);
  };
  c.Try = RAWTry;
  LXRegisterCodec(c);
}
