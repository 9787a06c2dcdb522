/*
 * Registers AVI with the codec table, joining a signature test to the functions that count, read
 * and write frames.
 */
#include "codecs/avi/avi.h"

void LXRegisterAVICodec() {
  TLXCodec c;
  c.FileType = fmtAVI;
  c.Name = "AVI Video";
  c.Extensions = "AVI";
  c.Caps = lxcMultiFrameRead | lxcMultiFrameWrite | lxcUnlisted;  // a video, offered by the dialogs apart
  c.SniffPriority = 390;
  // RIFF alone also begins WAV files.
  c.Sniff = [](const TLXSniffData& d) { return d.Eq(0, "RIFF") && d.Eq(8, "AVI "); };
  c.Read = LXAVIRead;
  c.Count = LXAVICount;
  c.WriteMulti = LXAVIWriteMulti;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
