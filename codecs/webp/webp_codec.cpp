// The WebP entry of the codec table.
#include "codecs/webp/webp.h"

void LXRegisterWebPCodec() {
  TLXCodec c;
  c.FileType = fmtWEBP;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return WebPReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = WebPWriteImage;
  c.Try = WebPTry;
  c.Count = WebPCountFrames;
  LXRegisterCodec(c);
}
