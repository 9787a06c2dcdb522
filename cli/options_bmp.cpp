// BMP options of `convert` and the BMP details of `info`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"

// Adds the BMP options and the BMP compression name to the tool's tables while static objects are
// initialized, so the calls matter and the int constants just give them a place to run. An
// option's function compares the text without regard to case and sets one TIOParams field, or
// fills err and returns false with the field as it was.
static const int regCompression = LXCliAddFormatOption(
    {"compression", {fmtBMP}, "none|rle", [](TIOParams& p, const std::string& v, std::string& err) {
       // All three rle words store the same value, so rle4 or rle8 does not set a bit depth here.
       if (LXCliIEquals(v, "none") || LXCliIEquals(v, "uncompressed")) p.BMP_Compression = ioBMP_UNCOMPRESSED;
       else if (LXCliIEquals(v, "rle") || LXCliIEquals(v, "rle4") || LXCliIEquals(v, "rle8")) p.BMP_Compression = ioBMP_RLE;
       else { err = "BMP compression is none or rle"; return false; }
       return true;
     }});

static const int regVersion = LXCliAddFormatOption(
    {"bmp-version", {fmtBMP}, "os2|os2v2|v3", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "os2") || LXCliIEquals(v, "os2v1") || LXCliIEquals(v, "core")) p.BMP_Version = ioBMP_BMOS2V1;
       else if (LXCliIEquals(v, "os2v2")) p.BMP_Version = ioBMP_BMOS2V2;
       else if (LXCliIEquals(v, "v3") || LXCliIEquals(v, "bm3")) p.BMP_Version = ioBMP_BM3;
       else { err = "BMP version is os2, os2v2 or v3"; return false; }
       return true;
     }});

static const int regAlpha = LXCliAddFormatOption(
    {"alpha", {fmtBMP}, "keep|drop", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "keep")) p.BMP_HandleTransparency = true;
       else if (LXCliIEquals(v, "drop")) p.BMP_HandleTransparency = false;
       else { err = "alpha is keep or drop"; return false; }
       return true;
     }});

static const int regName = LXCliAddCompressionName(fmtBMP, [](const TIOParams& p) -> std::string {
  // The depth decides the name: 4 bits per sample reads as rle4, any other depth as rle8.
  if (p.BMP_Compression == ioBMP_RLE) return p.BitsPerSample == 4 ? "rle4" : "rle8";
  return "none";
});
