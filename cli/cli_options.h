#pragma once
// Format options of `lumivex convert` and the format details of `lumivex info`, as a table that
// each format group fills from its own file (cli/options_<group>.cpp):
//
//   static const int reg = LXCliAddFormatOption({"compression", {fmtBMP}, "none|rle",
//       [](TIOParams& p, const std::string& v, std::string& err) { ... return true; }});
//   static const int reg2 = LXCliAddCompressionName(fmtBMP, [](const TIOParams& p) { ... });
//
// An option applies to the formats listed (none listed: every format). `convert` refuses an
// option that no entry declares for the output format.
#include "model/ioparams.h"
#include <functional>
#include <string>
#include <vector>

struct TLXCliFormatOption {
  std::string Name;                  // option without the dashes: "compression"
  std::vector<TIOFileType> Formats;  // empty = all formats
  std::string Values;                // for --help: "none|rle", "1-100"
  // Applies the value to the output parameters; false with a reason when the value is invalid.
  std::function<bool(TIOParams& params, const std::string& value, std::string& error)> Apply;
  bool TakesValue = true;
};

int LXCliAddFormatOption(TLXCliFormatOption option);
const std::vector<TLXCliFormatOption>& LXCliFormatOptions();
// The option entry for a name and an output format, or nullptr.
const TLXCliFormatOption* LXCliFindFormatOption(const std::string& name, TIOFileType fmt);
bool LXCliIsFormatOption(const std::string& name);
// True when every option of that name is a switch (takes no value).
bool LXCliIsFormatSwitch(const std::string& name);

// Compression (or coding) name of a loaded frame, for `info`.
using TLXCliCompressionName = std::function<std::string(const TIOParams&)>;
int LXCliAddCompressionName(TIOFileType fmt, TLXCliCompressionName describe);
std::string LXCliCompressionOf(const TIOParams& p);

// Format details that `info` lists for a file (name, value), from its first frame's parameters.
using TLXCliFormatDetails = std::function<std::vector<std::pair<std::string, std::string>>(const TIOParams&)>;
int LXCliAddFormatDetails(TIOFileType fmt, TLXCliFormatDetails details);
std::vector<std::pair<std::string, std::string>> LXCliDetailsOf(const TIOParams& p);

// Case-insensitive comparison helper for option values.
bool LXCliIEquals(const std::string& a, const std::string& b);
