// PDF and PostScript options of `convert`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"
#include <cstdlib>

namespace {
// Tries the fixed names first, ignoring case, and then a pair of numbers. For "595x842" the
// separator is at index 3, so a is read from index 0 and b from index 4, giving w = 595 and h =
// 842.
bool paper(const std::string& v, int& w, int& h, std::string& err) {
  static const std::pair<const char*, TIOPDFPaperSize> names[] = {
      {"a0", lxpA0}, {"a1", lxpA1}, {"a2", lxpA2}, {"a3", lxpA3}, {"a4", lxpA4}, {"a5", lxpA5}, {"a6", lxpA6},
      {"b5", lxpB5}, {"letter", lxpLetter}, {"legal", lxpLegal}, {"ledger", lxpLedger}, {"tabloid", lxpTabloid},
      {"auto", lxpAuto}};
  for (auto& n : names)
    if (LXCliIEquals(v, n.first)) return LXPaperSizeToPoints(n.second, w, h);
  // WIDTHxHEIGHT in points
  size_t x = v.find_first_of("xX");
  if (x != std::string::npos) {
    char* e1 = nullptr;
    char* e2 = nullptr;
    long a = std::strtol(v.c_str(), &e1, 10), b = std::strtol(v.c_str() + x + 1, &e2, 10);
    // The first number must end exactly at the separator and the second at the end of the text, so
    // "595x842pt" is refused. A missing number, as in "x842" or "595x", parses as 0 and fails the
    // test for a positive value. strtol saturates on overflow, so a huge number fails the upper
    // limit.
    if (e1 == v.c_str() + x && *e2 == 0 && a > 0 && b > 0 && a <= 14400 && b <= 14400) {
      w = (int)a;
      h = (int)b;
      return true;
    }
  }
  err = "paper is a0-a6, b5, letter, legal, ledger, tabloid, auto or WIDTHxHEIGHT in points";
  return false;
}
}  // namespace

static const int regPdfCompression = LXCliAddFormatOption(
    {"compression", {fmtPDF}, "none|rle|lzw|jpeg|g3-2d|g4", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "none")) p.PDF_Compression = ioPDF_UNCOMPRESSED;
       else if (LXCliIEquals(v, "rle")) p.PDF_Compression = ioPDF_RLE;
       else if (LXCliIEquals(v, "lzw")) p.PDF_Compression = ioPDF_LZW;
       else if (LXCliIEquals(v, "jpeg")) p.PDF_Compression = ioPDF_JPEG;
       else if (LXCliIEquals(v, "g3-2d") || LXCliIEquals(v, "g3")) p.PDF_Compression = ioPDF_G3FAX2D;
       else if (LXCliIEquals(v, "g4")) p.PDF_Compression = ioPDF_G4FAX;
       else { err = "PDF compression is none, rle, lzw, jpeg, g3-2d or g4"; return false; }
       return true;
     }});

static const int regPsCompression = LXCliAddFormatOption(
    {"compression", {fmtPS}, "rle|jpeg|g3-2d|g4", [](TIOParams& p, const std::string& v, std::string& err) {
       // "none" is accepted as a synonym of rle, so PostScript output asked for without
       // compression is still stored as ioPS_RLE.
       if (LXCliIEquals(v, "rle") || LXCliIEquals(v, "none")) p.PS_Compression = ioPS_RLE;
       else if (LXCliIEquals(v, "jpeg")) p.PS_Compression = ioPS_JPEG;
       else if (LXCliIEquals(v, "g3-2d") || LXCliIEquals(v, "g3")) p.PS_Compression = ioPS_G3FAX2D;
       else if (LXCliIEquals(v, "g4")) p.PS_Compression = ioPS_G4FAX;
       else { err = "PostScript compression is rle, jpeg, g3-2d or g4"; return false; }
       return true;
     }});

static const int regPaper = LXCliAddFormatOption(
    {"paper", {fmtPDF, fmtPS}, "a4|letter|...|auto|WxH", [](TIOParams& p, const std::string& v, std::string& err) {
       int w = 0, h = 0;
       // The size is parsed into locals so that a refused value leaves both formats' fields
       // untouched.
       if (!paper(v, w, h, err)) return false;
       p.PDF_PaperWidth = p.PS_PaperWidth = w;
       p.PDF_PaperHeight = p.PS_PaperHeight = h;
       return true;
     }});

static const int regMargin = LXCliAddFormatOption(
    {"margin", {fmtPDF}, "points", [](TIOParams& p, const std::string& v, std::string& err) {
       char* e = nullptr;
       long m = std::strtol(v.c_str(), &e, 10);
       // No digits leave e at the start, and trailing text such as "36pt" leaves it before the
       // end; both are refused. An overflowing number saturates and fails the 7200 limit.
       if (e == v.c_str() || *e || m < 0 || m > 7200) { err = "margin is 0 to 7200 points"; return false; }
       p.PDF_PageMargin = (int)m;
       return true;
     }});

// Any text is accepted, even an empty one, so the error parameter stays unnamed.
static const int regTitle = LXCliAddFormatOption(
    {"title", {fmtPDF, fmtPS}, "text", [](TIOParams& p, const std::string& v, std::string&) {
       p.PDF_Title = v;
       p.PS_Title = v;
       return true;
     }});

static const int regAuthor = LXCliAddFormatOption(
    {"author", {fmtPDF}, "text", [](TIOParams& p, const std::string& v, std::string&) {
       p.PDF_Author = v;
       return true;
     }});
