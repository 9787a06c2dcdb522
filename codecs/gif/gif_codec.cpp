// The GIF entry of the codec table.
#include "codecs/codec_api.h"
#include "codecs/gif/gif_edit.h"
#include "codecs/gif/gif_read.h"
#include "codecs/gif/gif_write.h"

// Fills one TLXCodec and hands it to LXRegisterCodec, so the fields must be set before that last
// call.
void LXRegisterGIFCodec() {
  TLXCodec c;
  c.FileType = fmtGIF;
  c.Name = "GIF Image";
  c.Extensions = "GIF";
  c.Caps = lxcMultiFrameRead | lxcMultiFrameWrite;
  c.SniffPriority = 100;
  c.Sniff = [](const TLXSniffData& d) { return d.Size > 13 && d.Eq(0, "GIF"); };
  c.Read = LXGIFRead;
  c.Write = GIFWriteFile;
  c.Count = LXGIFCount;
  c.ReadHeaders = LXGIFReadHeaders;
  c.WriteMulti = LXGIFWriteMulti;
  // GIFInsertFrame returns the new frame count, at least 1 after a success and 0 on failure, so
  // the comparison turns it into the table's yes or no.
  c.InsertFrame = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr) { return GIFInsertFrame(s, b, p, pr) > 0; };
  c.ReplaceFrame = LXGIFReplaceFrame;
  c.DeleteFrame = LXGIFDeleteFrame;
  c.AppendMulti = LXGIFAppendMulti;
  c.CopyFrames = LXGIFCopyFrames;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
