// The GIF entry of the codec table.
#include "codecs/codec_api.h"
#include "codecs/gif/gif_edit.h"
#include "codecs/gif/gif_read.h"
#include "codecs/gif/gif_write.h"

void LXRegisterGIFCodec() {
  TLXCodec c;
  c.FileType = fmtGIF;
  c.Read = LXGIFRead;
  c.Write = GIFWriteFile;
  c.Try = LXGIFTry;
  c.Count = LXGIFCount;
  c.ReadHeaders = LXGIFReadHeaders;
  c.WriteMulti = LXGIFWriteMulti;
  c.InsertFrame = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr) { return GIFInsertFrame(s, b, p, pr) > 0; };
  c.ReplaceFrame = LXGIFReplaceFrame;
  c.DeleteFrame = LXGIFDeleteFrame;
  c.AppendMulti = LXGIFAppendMulti;
  c.CopyFrames = LXGIFCopyFrames;
  LXRegisterCodec(c);
}
