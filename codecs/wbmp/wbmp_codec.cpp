// The wireless bitmap entry of the codec table (content detection goes by name: the format
// has no magic number).
#include "codecs/wbmp/wbmp.h"

namespace {

// No magic number: type 0, header byte 0, two multi-byte sizes, and then exactly the rows
// those sizes need, to the end of the data.
bool wbmpShape(const TLXSniffData& b) {
  if (!b.Has(0, 4) || b.At(0) != 0 || b.At(1) != 0) return false;
  int64_t i = 2, dims[2];
  for (int64_t& d : dims) {
    d = 0;
    for (int k = 0;; ++k) {
      if (k == 4 || !b.Has(i, 1)) return false;
      const uint8_t c = b.At(i++);
      d = (d << 7) | (c & 0x7F);
      if (!(c & 0x80)) break;
    }
    if (d == 0) return false;
  }
  return b.Size == i + (dims[0] + 7) / 8 * dims[1];
}

}  // namespace

void LXRegisterWBMPCodec() {
  TLXCodec c;
  c.FileType = fmtWBMP;
  c.Name = "Wireless Bitmap";
  c.Extensions = "WBMP";
  c.SniffPriority = 530;  // the weakest test, asked last
  c.Sniff = wbmpShape;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return WBMPReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = WBMPWriteImage;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
