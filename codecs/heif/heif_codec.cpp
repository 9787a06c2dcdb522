// The HEIF entry of the codec table.
#include "codecs/heif/heif.h"

void LXRegisterHEIFCodec() {
  TLXCodec c;
  c.FileType = fmtHEIF;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return HEIFReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = HEIFWriteImage;
  c.Try = HEIFTry;
  c.Count = HEIFCountImages;
  LXRegisterCodec(c);
}
