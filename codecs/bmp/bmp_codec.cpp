// The BMP entry of the codec table.
#include "codecs/bmp/bmp.h"

static bool readBMP(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
  std::unique_ptr<TLXBitmap> mask;
  const int64_t dataSize = paramsOnly ? s.Size() - s.Position() : 0;
  // Passing paramsOnly as ignoreAlpha too means that no mask is asked for when no pixels are
  // wanted.
  bool ok = BMPReadImage(s, bmp, dataSize, paramsOnly, mask, false, paramsOnly, pr, p);
  if (mask && !paramsOnly) {
    bmp.ReplaceAlphaChannel(std::move(mask));
    // Write passes this flag on as keepAlpha, so saving with the same parameters keeps the
    // transparency that was read.
    p.BMP_HandleTransparency = true;
  }
  return ok;
}

static bool tryBMP(TLXStream& s) {
  uint8_t b[2];
  // The file header takes 14 bytes, so a stream with nothing beyond it is refused. A successful
  // read moves the stream on by 2 bytes.
  return s.Size() - s.Position() > 14 && s.ReadExact(b, 2) && b[0] == 'B' && b[1] == 'M';
}

void LXRegisterBMPCodec() {
  TLXCodec c;
  c.FileType = fmtBMP;
  c.Name = "Windows Bitmap";
  c.Extensions = "BMP;DIB;RLE";
  c.CaptionExtensions = 1;
  c.SniffPriority = 470;
  c.Sniff = [](const TLXSniffData& d) { return d.Size > 14 && d.Eq(0, "BM"); };
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams& p) {
    if (LXGlobalSettings().AutoOptimizeOnSave && p.BMP_HandleTransparency) b.HasAlphaChannel(true);
  };
  c.Read = readBMP;
  c.Write = [](TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
    return BMPWriteImage(s, bmp, p, p.BMP_HandleTransparency, pr);
  };
  // The answer rests on the signature alone, so a damaged bitmap still counts as 1.
  c.Count = [](TLXStream& s) { return tryBMP(s) ? 1 : 0; };
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
