#include "codecs/avi/avi.h"

void LXRegisterAVICodec() {
  TLXCodec c;
  c.FileType = fmtAVI;
  c.Read = LXAVIRead;
  c.Try = LXAVITry;
  c.Count = LXAVICount;
  c.WriteMulti = LXAVIWriteMulti;
  LXRegisterCodec(c);
}
