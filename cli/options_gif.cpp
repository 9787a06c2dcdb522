// GIF options of `convert` and the GIF details of `info`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"
#include <cstdlib>

namespace {

// The whole text must be a number: strtol stops at the first character it cannot use, so "12ms"
// leaves *end at 'm' and is refused. A number too large for long comes back as the largest long,
// which the range test then rejects. Since out is written only on success, callers can pass a
// TIOParams field directly.
bool toInt(const std::string& v, int lo, int hi, int& out) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < lo || n > hi) return false;
  out = (int)n;
  return true;
}

const int regInterlace = LXCliAddFormatOption(
    {"interlace", {fmtGIF}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "yes") || LXCliIEquals(v, "on")) p.GIF_Interlaced = true;
       else if (LXCliIEquals(v, "no") || LXCliIEquals(v, "off")) p.GIF_Interlaced = false;
       else { err = "interlace is yes or no"; return false; }
       return true;
     }});

const int regDelay = LXCliAddFormatOption(
    {"delay", {fmtGIF}, "0-65535 (1/100 s)", [](TIOParams& p, const std::string& v, std::string& err) {
       // The unit is 1/100 s, so 50 shows a frame for half a second.
       if (!toInt(v, 0, 65535, p.GIF_DelayTime)) { err = "delay takes 0 to 65535 hundredths of a second"; return false; }
       return true;
     }});

const int regLoop = LXCliAddFormatOption(
    {"loop", {fmtGIF}, "0-65535|none (0 = endless)", [](TIOParams& p, const std::string& v, std::string& err) {
       // -1 lies outside the range toInt accepts below, so only the word none can store it, and 0
       // keeps its meaning of endless.
       if (LXCliIEquals(v, "none")) { p.GIF_LoopCount = -1; return true; }
       if (!toInt(v, 0, 65535, p.GIF_LoopCount)) { err = "loop takes 0 (endless) to 65535, or none"; return false; }
       return true;
     }});

const int regDisposal = LXCliAddFormatOption(
    {"disposal", {fmtGIF}, "none|keep|background|previous", [](TIOParams& p, const std::string& v, std::string& err) {
       // none and keep store different values, so they are not two words for one choice.
       if (LXCliIEquals(v, "none")) p.GIF_Action = ioGIF_None;
       else if (LXCliIEquals(v, "keep")) p.GIF_Action = ioGIF_DontRemove;
       else if (LXCliIEquals(v, "background")) p.GIF_Action = ioGIF_DrawBackground;
       else if (LXCliIEquals(v, "previous")) p.GIF_Action = ioGIF_RestorePrev;
       else { err = "disposal is none, keep, background or previous"; return false; }
       return true;
     }});

const int regComment = LXCliAddFormatOption(
    {"comment", {fmtGIF}, "TEXT", [](TIOParams& p, const std::string& v, std::string&) {
       // Each use appends, so giving the option twice leaves two comments in the list.
       p.GIF_Comments.push_back(v);
       return true;
     }});

const int regName = LXCliAddCompressionName(fmtGIF, [](const TIOParams& p) -> std::string {
  // GIF data is LZW coded in any case, so the interlace flag is all that varies.
  return p.GIF_Interlaced ? "lzw, interlaced" : "lzw";
});

}  // namespace
