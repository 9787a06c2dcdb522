// The wireless bitmap entry of the codec table (content detection goes by name: the format
// has no magic number).
#include "codecs/wbmp/wbmp.h"

void LXRegisterWBMPCodec() {
  TLXCodec c;
  c.FileType = fmtWBMP;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return WBMPReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = WBMPWriteImage;
  c.Try = [](TLXStream& s) {
    TLXBitmap b;
    TIOParams p;
    TLXLocalProgress lp;
    return WBMPReadImage(s, b, p, lp.rec, true);
  };
  LXRegisterCodec(c);
}
