// JPEG, PNG and JPEG 2000 options of `convert` and their details in `info`.
#include "io/save_depth.h"
#include "cli/cli_options.h"
#include "codecs/codec_api.h"
#include <cstdlib>

// Registers the JPEG, PNG and JPEG 2000 options together with the names for their compression. An
// option function checks its text and then stores the result in TIOParams, or fills err and
// returns false. The switches among them go through yesNo, which takes yes, on or 1 and no, off or
// 0, and writes out only for a word it knows; that is why they can pass it the field itself.
// Option names such as interlace and lossless are registered for other formats too, so the format
// list in each entry tells them apart.
static bool yesNo(const std::string& v, bool& out) {
  if (LXCliIEquals(v, "yes") || LXCliIEquals(v, "on") || v == "1") return out = true, true;
  if (LXCliIEquals(v, "no") || LXCliIEquals(v, "off") || v == "0") return out = false, true;
  return false;
}

static const int regSubsampling = LXCliAddFormatOption(
    {"subsampling", {fmtJPEG}, "420|422|444", [](TIOParams& p, const std::string& v, std::string& err) {
       // The constants tell how much colour detail is given up: 4:2:0 keeps a quarter of the
       // chroma samples, 4:2:2 half and 4:4:4 all of them.
       if (v == "420" || v == "4:2:0") p.JPEG_CromaSubsampling = ioJPEG_HIGH;
       else if (v == "422" || v == "4:2:2") p.JPEG_CromaSubsampling = ioJPEG_MEDIUM;
       else if (v == "444" || v == "4:4:4") p.JPEG_CromaSubsampling = ioJPEG_NONE;
       else { err = "subsampling is 420, 422 or 444"; return false; }
       return true;
     }});

static const int regProgressive = LXCliAddFormatOption(
    {"progressive", {fmtJPEG}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       if (!yesNo(v, p.JPEG_Progressive)) { err = "progressive is yes or no"; return false; }
       return true;
     }});

static const int regOptimize = LXCliAddFormatOption(
    {"optimize", {fmtJPEG}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       if (!yesNo(v, p.JPEG_OptimalHuffman)) { err = "optimize is yes or no"; return false; }
       return true;
     }});

static const int regColorspace = LXCliAddFormatOption(
    {"jpeg-colorspace", {fmtJPEG}, "ycbcr|gray|rgb|cmyk|ycck", [](TIOParams& p, const std::string& v, std::string& err) {
       // These words choose the colour space set in the parameters; gray and grey are the same
       // choice, and ycck maps to the constant spelled YCbCrK.
       if (LXCliIEquals(v, "ycbcr")) p.JPEG_ColorSpace = ioJPEG_YCbCr;
       else if (LXCliIEquals(v, "gray") || LXCliIEquals(v, "grey")) p.JPEG_ColorSpace = ioJPEG_GRAYLEV;
       else if (LXCliIEquals(v, "rgb")) p.JPEG_ColorSpace = ioJPEG_RGB;
       else if (LXCliIEquals(v, "cmyk")) p.JPEG_ColorSpace = ioJPEG_CMYK;
       else if (LXCliIEquals(v, "ycck")) p.JPEG_ColorSpace = ioJPEG_YCbCrK;
       else { err = "jpeg-colorspace is ycbcr, gray, rgb, cmyk or ycck"; return false; }
       return true;
     }});

static const int regInterlace = LXCliAddFormatOption(
    {"interlace", {fmtPNG}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       if (!yesNo(v, p.PNG_Interlaced)) { err = "interlace is yes or no"; return false; }
       return true;
     }});

static const int regFilter = LXCliAddFormatOption(
    {"png-filter", {fmtPNG}, "none|sub|up|avg|paeth|all", [](TIOParams& p, const std::string& v, std::string& err) {
       // A new filter needs a row here and its word in both the hint above and the error text
       // below, which are written out by hand.
       static const std::pair<const char*, TIOPNGFilter> names[] = {
           {"none", ioPNG_FILTER_NONE}, {"sub", ioPNG_FILTER_SUB}, {"up", ioPNG_FILTER_UP},
           {"avg", ioPNG_FILTER_AVG}, {"paeth", ioPNG_FILTER_PAETH}, {"all", ioPNG_FILTER_ALL}};
       // The first match returns at once, so err is set only when no name fits.
       for (auto& [n, f] : names)
         if (LXCliIEquals(v, n)) { p.PNG_Filter = f; return true; }
       err = "png-filter is none, sub, up, avg, paeth or all";
       return false;
     }});

static const int regLevel = LXCliAddFormatOption(
    {"png-compression", {fmtPNG}, "0-9", [](TIOParams& p, const std::string& v, std::string& err) {
       // The length is tested first, so v[0] is read only when there is exactly one character.
       // This refuses "10", "+5" and an empty text, and the subtraction below then turns '7' into
       // 7.
       if (v.size() != 1 || v[0] < '0' || v[0] > '9') { err = "png-compression is 0 to 9"; return false; }
       p.PNG_Compression = v[0] - '0';
       return true;
     }});

static const int regDepth = LXCliAddFormatOption(
    {"depth", {fmtPNG}, "1|2|4|8|16", [](TIOParams& p, const std::string& v, std::string& err) {
       // atoi returns 0 for text that does not start with a number, and 0 is not among the depths
       // allowed below.
       const int d = std::atoi(v.c_str());
       if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) { err = "depth is 1, 2, 4, 8 or 16"; return false; }
       p.BitsPerSample = d;
       // PNG has depths of 1, 2 and 4 bits only for gray and palette images, which hold one sample
       // per pixel. For 8 and 16 the sample count stays as it was.
       if (d < 8) p.SamplesPerPixel = 1;
       // The mark is set only after the depth has been checked and stored, so a refused value
       // leaves none.
       LXMarkChosenDepth(p);
       return true;
     }});

static const int regLossless = LXCliAddFormatOption(
    {"lossless", {fmtJP2, fmtJ2K}, "yes|no", [](TIOParams& p, const std::string& v, std::string& err) {
       // This is the same Lossless field that the WebP and HEIF options of this name set.
       if (!yesNo(v, p.Lossless)) { err = "lossless is yes or no"; return false; }
       return true;
     }});

static const int regRate = LXCliAddFormatOption(
    {"rate", {fmtJP2, fmtJ2K}, "0.001-1", [](TIOParams& p, const std::string& v, std::string& err) {
       char* end = nullptr;
       const double r = std::strtod(v.c_str(), &end);
       // Text after the number is refused, so "5%" fails. With 0.1 an image of 30 MB raw aims at
       // about 3 MB; 1 is still accepted, 0 is not.
       if (v.empty() || *end || r <= 0 || r > 1) { err = "rate is a fraction of the raw size, above 0 and at most 1"; return false; }
       p.J2000_Rate = r;
       return true;
     }});

static const int regJpegName = LXCliAddCompressionName(fmtJPEG, [](const TIOParams& p) -> std::string {
  // The name grows from the parts that are known: with an estimated quality of 90 and no sampling
  // text, a progressive file reads "progressive q90". An estimate of 0 or less is left out.
  std::string s = p.JPEG_Progressive ? "progressive" : "baseline";
  if (p.JPEG_EstimatedQuality > 0) s += " q" + std::to_string(p.JPEG_EstimatedQuality);
  if (!p.JPEG_Sampling.empty()) s += " " + p.JPEG_Sampling;
  return s;
});

static const int regPngName = LXCliAddCompressionName(fmtPNG, [](const TIOParams& p) -> std::string {
  // Deflate is PNG's one standard compression method, so only the interlacing is told apart.
  return p.PNG_Interlaced ? "deflate, interlaced" : "deflate";
});

// The parameters go unused since the name is fixed. JP2 and J2K are separate formats, so each
// needs its own call.
static const int regJp2Name = LXCliAddCompressionName(fmtJP2, [](const TIOParams&) -> std::string { return "jpeg2000"; });
static const int regJ2kName = LXCliAddCompressionName(fmtJ2K, [](const TIOParams&) -> std::string { return "jpeg2000"; });
