// The ICO and CUR entries of the codec table.
#include "codecs/codec_api.h"
#include "codecs/icon/ico.h"

namespace {

enum : uint16_t { kResourceIcon = 1, kResourceCursor = 2 };

// A directory of the resource type: every entry in the prefix has a zero reserved byte, a size
// and an offset past its own entry. Entries beyond the prefix are accepted as far as checked.
bool iconDirectory(const TLXSniffData& b, uint16_t type) {
  constexpr int64_t kMinFile = 23, kDirHeader = 6, kEntry = 16;
  if (b.Size < kMinFile || b.LE16(0) != 0 || b.LE16(2) != type) return false;
  const int count = b.LE16(4);
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) {
    const int64_t e = kDirHeader + kEntry * (int64_t)i;
    if (!b.Has(e, kEntry)) return e + kEntry <= b.Size;
    if (b.At(e + 3) != 0 || b.LE32(e + 8) == 0 || b.LE32(e + 12) < (uint32_t)(e + kEntry)) return false;
  }
  return true;
}

}  // namespace

void LXRegisterIconCodecs() {
  TLXCodec i;
  i.FileType = fmtICO;
  i.Name = "Windows Icon";
  i.Extensions = "ICO";
  i.Caps = lxcMultiFrameRead | lxcMultiFrameWrite;
  i.SniffPriority = 330;
  i.Sniff = [](const TLXSniffData& d) { return iconDirectory(d, kResourceIcon); };
  i.PrepareForWrite = [](TLXBitmap& b, TIOParams&) { LXPrepareAs1or24(b); };
  i.Read = ICOReadImage;
  i.Write = LXICOWrite;
  i.Count = ICOCountImages;
  i.ReadHeaders = ICOReadHeaders;
  i.WriteMulti = ICOWriteList;
  i.CopyFrames = [](TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
    return ICOCopyImages(in, out, order, lxIcon, pr);
  };
  i.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(i);

  TLXCodec c;
  c.FileType = fmtCUR;
  c.Name = "Windows Cursor";
  c.Extensions = "CUR";
  c.Caps = lxcUnlistedWrite;
  c.SniffPriority = 340;
  c.Sniff = [](const TLXSniffData& d) { return iconDirectory(d, kResourceCursor); };
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) { LXPrepareAs1or24(b); };
  c.Read = CURReadImage;
  c.Write = LXCURWrite;
  c.Count = [](TLXStream& s) { int n = CURCountImages(s); return n < 0 ? 0 : n; };
  c.ReadHeaders = CURReadHeaders;
  c.CopyFrames = [](TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
    return ICOCopyImages(in, out, order, lxCursor, pr);
  };
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
