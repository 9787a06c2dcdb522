// The Targa entry of the codec table.
#include "codecs/tga/tga.h"

void LXRegisterTGACodec() {
  TLXCodec c;
  c.FileType = fmtTGA;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return TGAReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = TGAWriteImage;
  c.Try = TGATry;
  LXRegisterCodec(c);
}
