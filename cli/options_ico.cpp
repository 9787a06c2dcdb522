// Icon and cursor options of `convert` and their details in `info`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"
#include <cstdlib>
#include <cstdio>
#include <sstream>

namespace {

// "16,32x32,48" -> sizes; "8,8,32" -> depths.
bool parseList(const std::string& v, std::vector<std::pair<int, int>>& out) {
  // "16,32x48" gives 16x16 and 32x48. An empty text yields no item and fails at the end, while an
  // empty item between commas, as in "16,,32", fails inside the loop.
  std::stringstream ss(v);
  std::string item;
  while (std::getline(ss, item, ',')) {
    char* end = nullptr;
    // The height starts as the width, so a lone number means a square.
    long w = std::strtol(item.c_str(), &end, 10), h = w;
    // The second strtol moves end past the height. For "32x" it finds no digits and returns 0,
    // which the lower limit refuses.
    if (*end == 'x' || *end == 'X') h = std::strtol(end + 1, &end, 10);
    if (item.empty() || *end || w < 1 || w > 256 || h < 1 || h > 256) return false;
    out.emplace_back((int)w, (int)h);
  }
  // On failure out may already hold some items, so a caller must not use it then.
  return !out.empty() && out.size() <= (size_t)LX_ICO_MAXSIZES;
}

const int regSizes = LXCliAddFormatOption(
    {"sizes", {fmtICO, fmtCUR}, "16,32,48x48,... (1-256)", [](TIOParams& p, const std::string& v, std::string& err) {
       std::vector<std::pair<int, int>> l;
       if (!parseList(v, l)) { err = "sizes takes up to 32 sizes of 1 to 256 pixels, such as 16,32,48"; return false; }
       // Sizes without a depth take that of the first slot, or 32 when that is unset. If only slot
       // 0 is set, to 8, the sizes 16,32,48 all get 8.
       int depth = p.ICO_BitCount[0] ? p.ICO_BitCount[0] : 32;
       for (int i = 0; i < LX_ICO_MAXSIZES; ++i) {
         // Slots past the end of the list are cleared, so a shorter list leaves no sizes of an
         // earlier one behind.
         p.ICO_Sizes[i] = i < (int)l.size() ? TIOICOSize{l[i].first, l[i].second} : TIOICOSize{};
         if (i < (int)l.size() && !p.ICO_BitCount[i]) p.ICO_BitCount[i] = depth;
       }
       return true;
     }});

const int regDepths = LXCliAddFormatOption(
    {"depths", {fmtICO, fmtCUR}, "1|4|8|24|32,...", [](TIOParams& p, const std::string& v, std::string& err) {
       std::stringstream ss(v);
       std::string item;
       int i = 0, last = 8;
       while (std::getline(ss, item, ',')) {
         int b = std::atoi(item.c_str());
         if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32) { err = "depths are 1, 4, 8, 24 or 32"; return false; }
         // Depths beyond the last slot are still checked but not stored.
         if (i < LX_ICO_MAXSIZES) p.ICO_BitCount[i++] = b;
         last = b;
       }
       // The last depth given fills the remaining slots: "8,24" sets slot 0 to 8 and every later
       // one to 24.
       for (; i < LX_ICO_MAXSIZES; ++i) p.ICO_BitCount[i] = last;
       return true;
     }});

const int regFormat = LXCliAddFormatOption(
    {"ico-format", {fmtICO, fmtCUR}, "dib|png", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "dib") || LXCliIEquals(v, "bmp")) p.ICO_Format = lxifICO;
       else if (LXCliIEquals(v, "png")) p.ICO_Format = lxifPNG;
       else { err = "ico-format is dib or png"; return false; }
       return true;
     }});

const int regHotspot = LXCliAddFormatOption(
    {"hotspot", {fmtCUR}, "X,Y (image pixels)", [](TIOParams& p, const std::string& v, std::string& err) {
       int x = 0, y = 0;
       char extra;
       // The extra %c catches trailing text: "3,4" converts two items and passes, "3,4x" converts
       // three and is refused. The fields are set only after the limits hold.
       if (std::sscanf(v.c_str(), "%d,%d%c", &x, &y, &extra) != 2 || x < 0 || y < 0 || x > 65535 || y > 65535) {
         err = "hotspot takes X,Y";
         return false;
       }
       p.CUR_XHotSpot = x;
       p.CUR_YHotSpot = y;
       return true;
     }});

// Icons and cursors share this function, and any format other than lxifPNG reads as dib.
std::string describe(const TIOParams& p) { return p.ICO_Format == lxifPNG ? "png" : "dib"; }
const int regName = LXCliAddCompressionName(fmtICO, describe);
const int regName2 = LXCliAddCompressionName(fmtCUR, describe);

}  // namespace
