// The SVG entry of the codec table.
#include "codecs/svg/svg.h"
#include <algorithm>

void LXRegisterSVGCodec() {
  TLXCodec c;
  c.FileType = fmtSVG;
  c.Name = "Scalable Vector Graphics";
  c.Extensions = "SVG";
  c.Caps = lxcNoImageNeeded;
  c.SniffPriority = 510;
  c.Sniff = [](const TLXSniffData& d) {
    constexpr int64_t kSearch = 500;  // past an XML declaration, a doctype and comments
    const int64_t n = std::min<int64_t>(d.N(), kSearch);
    for (int64_t i = 0; i + 4 <= n; ++i)
      if (std::memcmp(d.P() + i, "<svg", 4) == 0) return true;
    return false;
  };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return SVGReadImage(s, b, p, pr, paramsOnly);
  };
  LXRegisterCodec(c);
}
