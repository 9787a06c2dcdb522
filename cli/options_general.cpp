// Options that every output format understands.
#include "cli/cli_options.h"
#include <cstdlib>

// Registers quality and dpi with an empty format list, both read by one strict parser. parseInt
// wants the whole text to be a decimal number: empty text, trailing characters as in "90%" and
// values outside lo to hi return false and leave out unwritten.
static bool parseInt(const std::string& v, int lo, int hi, int& out) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < lo || n > hi) return false;
  out = (int)n;
  return true;
}

static const int regQuality = LXCliAddFormatOption(
    {"quality", {}, "1-100", [](TIOParams& p, const std::string& v, std::string& err) {
       int q;
       if (!parseInt(v, 1, 100, q)) { err = "quality must be 1 to 100"; return false; }
       // The percentage becomes a fraction, so 85 is passed as 0.85; dividing by the integer 100
       // would give 0 for everything below 100.
       p.SetImageQuality(q / 100.0);
       return true;
     }});

static const int regDpi = LXCliAddFormatOption(
    {"dpi", {}, "N", [](TIOParams& p, const std::string& v, std::string& err) {
       int d;
       if (!parseInt(v, 1, 1000000, d)) { err = "dpi must be a positive number"; return false; }
       p.SetDpi(d);
       return true;
     }});
