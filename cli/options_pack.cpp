// Options of the formats the rest of the pack reads and writes (WebP, Targa, portable pixmaps,
// wireless bitmaps) and their details in `info`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"

namespace {

// The HEIF entry below has the same option name and sets the same field; they are separate
// entries, each with its own format and check. Only yes and no are taken here, not on, off, 1 or
// 0.
const int regLossless = LXCliAddFormatOption(
    {"lossless", {fmtWEBP}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "yes")) p.Lossless = true;
       else if (LXCliIEquals(v, "no")) p.Lossless = false;
       else { err = "--lossless takes yes or no"; return false; }
       return true;
     }});

const int regHEIFCodec = LXCliAddFormatOption(
    {"codec", {fmtHEIF}, "hevc|av1", [](TIOParams& p, const std::string& v, std::string& err) {
       // The codec has no field of its own and travels in the parameters' dictionary under
       // HEIF_Codec. heic and avif are folded into hevc and av1, so this option stores just those
       // two values, and code reading the key must use the same spelling.
       if (LXCliIEquals(v, "hevc") || LXCliIEquals(v, "heic")) p.Dict().Insert("HEIF_Codec", "hevc");
       else if (LXCliIEquals(v, "av1") || LXCliIEquals(v, "avif")) p.Dict().Insert("HEIF_Codec", "av1");
       else { err = "--codec is hevc or av1"; return false; }
       return true;
     }});

const int regHEIFLossless = LXCliAddFormatOption(
    {"lossless", {fmtHEIF}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "yes")) p.Lossless = true;
       else if (LXCliIEquals(v, "no")) p.Lossless = false;
       else { err = "--lossless takes yes or no"; return false; }
       return true;
     }});

const int regTGACompression = LXCliAddFormatOption(
    {"compression", {fmtTGA}, "none|rle", [](TIOParams& p, const std::string& v, std::string& err) {
       // Targa compression is a plain flag, so none and uncompressed both clear it.
       if (LXCliIEquals(v, "none") || LXCliIEquals(v, "uncompressed")) p.TGA_Compressed = false;
       else if (LXCliIEquals(v, "rle")) p.TGA_Compressed = true;
       else { err = "Targa compression is none or rle"; return false; }
       return true;
     }});

// The std::string around the choice makes the lambda return a string; without it the return type
// would be deduced as const char*.
const int regWebPName = LXCliAddCompressionName(fmtWEBP, [](const TIOParams& p) { return std::string(p.Lossless ? "lossless" : "lossy"); });
const int regTGAName = LXCliAddCompressionName(fmtTGA, [](const TIOParams& p) { return std::string(p.TGA_Compressed ? "rle" : "none"); });
const int regPSDDetails = LXCliAddFormatDetails(fmtPSD, [](const TIOParams& p) {
  std::vector<std::pair<std::string, std::string>> d;
  auto& q = const_cast<TIOParams&>(p);  // Dict() makes the dictionary on first use
  // DictAssigned is asked first so that listing the details does not create a dictionary in
  // parameters that had none. Without a dictionary or the key the list stays empty.
  if (q.DictAssigned() && q.Dict().Contains("PSD_LayerCount")) d.push_back({"layers", q.Dict().GetString("PSD_LayerCount")});
  return d;
});

}  // namespace
