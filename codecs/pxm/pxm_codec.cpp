// The portable pixmap entry of the codec table.
#include "codecs/pxm/pxm.h"
#include <algorithm>
#include <cctype>

namespace {

// PAM: "P7", a line end, keyword lines up to ENDHDR. The others: "P1".."P6", then width, height
// and (except bitmaps) the maximum value, with comments.
bool pxmHeader(const TLXSniffData& b) {
  const uint8_t* p = b.P();
  const int64_t n = b.N();
  if (b.Has(0, 3) && p[0] == 'P' && p[1] == '7' && (p[2] == '\n' || p[2] == '\r')) {
    const std::string head((const char*)p, (size_t)std::min<int64_t>(n, 1024));
    return head.find("ENDHDR") != std::string::npos && head.find("WIDTH") != std::string::npos;
  }
  if (!b.Has(0, 3) || p[0] != 'P' || p[1] < '1' || p[1] > '6') return false;
  const int want = (p[1] == '1' || p[1] == '4') ? 2 : 3;
  int64_t i = 2;
  int got = 0;
  if (!std::isspace(p[i]) && p[i] != '#') return false;
  while (got < want && i < n) {
    const uint8_t c = p[i];
    if (c == '#') { while (i < n && p[i] != '\n' && p[i] != '\r') ++i; continue; }
    if (std::isspace(c)) { ++i; continue; }
    if (!std::isdigit(c)) return false;
    int64_t v = 0;
    while (i < n && std::isdigit(p[i])) { v = v * 10 + (p[i] - '0'); if (v > (1 << 30)) return false; ++i; }
    if (v <= 0) return false;
    ++got;
  }
  return got == want;
}

}  // namespace

void LXRegisterPXMCodec() {
  TLXCodec c;
  c.FileType = fmtPXM;
  c.Name = "Portable Pixmap";
  c.Extensions = "PXM;PBM;PGM;PPM";
  c.SniffPriority = 360;
  c.Sniff = pxmHeader;
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return PXMReadImage(s, b, p, pr, paramsOnly);
  };
  c.Write = PXMWriteImage;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
