// The WebP entry of the codec table.
#include "codecs/webp/webp.h"

void LXRegisterWebPCodec() {
  TLXCodec c;
  c.FileType = fmtWEBP;
  c.Name = "WebP";
  c.Extensions = "WEBP";
  c.Caps = lxcMultiFrameRead;
  c.SniffPriority = 520;
  // Other formats, AVI among them, also start with RIFF, so the form type at offset 8 must match
  // too. Bytes 4 to 7 hold the size and are not compared.
  c.Sniff = [](const TLXSniffData& d) { return d.Eq(0, "RIFF") && d.Eq(8, "WEBP"); };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return WebPReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = WebPWriteImage;
  c.Count = WebPCountFrames;
  LXRegisterCodec(c);
}
