// The Photoshop entry of the codec table.
#include "codecs/psd/psd.h"

void LXRegisterPSDCodec() {
  TLXCodec c;
  c.FileType = fmtPSD;
  c.Name = "Photoshop PSD";
  c.Extensions = "PSD;PSB";
  c.SniffPriority = 430;
  // Version 1 or 2 (large documents), a channel count, depth and colour mode the format has.
  c.Sniff = [](const TLXSniffData& b) {
    if (!b.Eq(0, "8BPS") || !b.Has(0, 26)) return false;
    const int ver = b.BE16(4), ch = b.BE16(12), depth = b.BE16(22), mode = b.BE16(24);
    return (ver == 1 || ver == 2) && ch >= 1 && ch <= 24 && ((depth >= 1 && depth <= 16) || depth == 32) && mode < 10;
  };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return PSDReadImage(s, b, p, pr, paramsOnly);
  };
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
