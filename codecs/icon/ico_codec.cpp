// The ICO and CUR entries of the codec table.
#include "codecs/codec_api.h"
#include "codecs/icon/ico.h"

void LXRegisterIconCodecs() {
  TLXCodec i;
  i.FileType = fmtICO;
  i.Read = ICOReadImage;
  i.Write = LXICOWrite;
  i.Try = IsICOContent;
  i.Count = ICOCountImages;
  i.ReadHeaders = ICOReadHeaders;
  i.WriteMulti = ICOWriteList;
  i.CopyFrames = [](TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
    return ICOCopyImages(in, out, order, lxIcon, pr);
  };
  LXRegisterCodec(i);

  TLXCodec c;
  c.FileType = fmtCUR;
  c.Read = CURReadImage;
  c.Write = LXCURWrite;
  c.Try = [](TLXStream& s) { return CURCountImages(s) > 0; };
  c.Count = [](TLXStream& s) { int n = CURCountImages(s); return n < 0 ? 0 : n; };
  c.ReadHeaders = CURReadHeaders;
  c.CopyFrames = [](TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
    return ICOCopyImages(in, out, order, lxCursor, pr);
  };
  LXRegisterCodec(c);
}
