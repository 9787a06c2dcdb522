// The Targa entry of the codec table.
#include "codecs/tga/tga.h"

void LXRegisterTGACodec() {
  TLXCodec c;
  c.FileType = fmtTGA;
  c.Name = "Targa Image";
  c.Extensions = "TARGA;TGA;VDA;ICB;VST";
  c.CaptionExtensions = 2;
  c.SniffPriority = 350;
  // No magic number: a colour map flag, an image type and a depth the format has, and sizes.
  c.Sniff = [](const TLXSniffData& b) {
    if (!b.Has(0, 18)) return false;
    const int cmap = b.At(1), type = b.At(2), depth = b.At(16);
    if (cmap > 1) return false;
    if (!(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)) return false;
    if (!(depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32)) return false;
    return b.LE16(12) != 0 && b.LE16(14) != 0;
  };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return TGAReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = TGAWriteImage;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
