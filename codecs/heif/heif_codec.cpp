// The HEIF entry of the codec table.
#include "codecs/heif/heif.h"
#include <algorithm>

void LXRegisterHEIFCodec() {
  TLXCodec c;
  c.FileType = fmtHEIF;
  c.Name = "High Efficiency Image File";
  c.Extensions = "HEIC;HEIF;HEICS;AVCS;HEIFS;AVIF;AVIFS";
  c.Caps = lxcMultiFrameRead;
  c.CaptionExtensions = 3;
  c.SniffPriority = 320;
  // ISO base media files whose brands (major or compatible) say HEIF, AVIF or their sequences.
  c.Sniff = [](const TLXSniffData& b) {
    if (!b.Has(0, 16) || !b.Eq(4, "ftyp")) return false;
    const int64_t box = std::min<int64_t>(b.BE32(0), b.N());
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
    for (int64_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4)
      for (const char* br : brands)
        if (b.Eq(at, br)) return true;
    return false;
  };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return HEIFReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = HEIFWriteImage;
  c.Count = HEIFCountImages;
  LXRegisterCodec(c);
}
