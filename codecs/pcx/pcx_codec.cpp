// The PCX and DCX entries of the codec table.
#include "codecs/codec_api.h"
#include "codecs/pcx/pcx.h"

void LXRegisterPCXCodec() {
  TLXCodec c;
  c.FileType = fmtPCX;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return PCXReadImage(s, b, p, paramsOnly, pr, s.Remaining());
  };
  c.Write = PCXWriteImage;
  c.Try = LXPCXTry;
  LXRegisterCodec(c);

  TLXCodec d;
  d.FileType = fmtDCX;
  d.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return DCXReadPage(s, b, p, paramsOnly, pr);
  };
  d.Write = LXDCXWrite;
  d.Try = IsDCXContent;
  d.Count = DCXCountPages;
  d.WriteMulti = LXDCXWriteMulti;
  d.InsertFrame = DCXInsertPage;
  d.ReplaceFrame = DCXReplacePage;
  d.DeleteFrame = DCXDeletePage;
  d.AppendMulti = DCXAppendPages;
  d.CopyFrames = DCXCopyPages;
  LXRegisterCodec(d);
}
