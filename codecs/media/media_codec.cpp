// The MPEG and Windows Media entries of the codec table: videos, offered by the dialogs apart.
#include "codecs/media/media.h"

void LXRegisterMediaCodecs() {
  const struct {
    TIOFileType Kind;
    const char* Name;
    const char* Extensions;
    int Priority;
  } kinds[] = {{fmtMPEG, "MPEG Video", "MPEG;MPG;MP4;MKV", 392}, {fmtWMV, "Windows Media Video", "WMV", 394}};
  for (const auto& k : kinds) {
    const TIOFileType kind = k.Kind;
    TLXCodec c;
    c.FileType = kind;
    c.Name = k.Name;
    c.Extensions = k.Extensions;
    c.Caps = lxcMultiFrameRead | lxcUnlisted;
    c.SniffPriority = k.Priority;  // after AVI: both are videos in containers of their own
    c.Sniff = [kind](const TLXSniffData& d) { return LXMediaSniff(d, kind); };
    c.Read = [kind](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
      return LXMediaRead(s, b, p, pr, paramsOnly, kind);
    };
    c.Count = [kind](TLXStream& s) { return LXMediaCount(s, kind); };
    LXRegisterCodec(c);
  }
}
