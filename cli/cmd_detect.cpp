// lumivex detect: the format of each file by its content.
#include "cli/cli_common.h"
#include <iostream>
#include <sys/stat.h>

// Collects the options and inputs first, so a usage error stops the command before any input is
// opened, then prints one tab-separated line per input. Standard input is read whole into memory
// and judged by content alone, so --mode has no effect on it. An input that is missing or not
// recognised sets the exit code to failure, and the loop goes on to the next.
int LXCmdDetect(std::vector<std::string> args) {
  if (LXCliWantsHelp(args)) {
    std::cout << "Usage: lumivex detect [--mode 0|1|2] FILE...\n"
                 "Prints, per file: the file, the short name and the identifier of its format, found by\n"
                 "content (mode 0, default), content agreeing with the extension (1), or content falling\n"
                 "back to the extension (2).\n";
    return kExitOK;
  }
  int mode = 0;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mode") {
      long m;
      if (i + 1 >= args.size() || !LXCliParseInt(args[i + 1], 0, 2, m)) return LXCliUsage("detect", "--mode takes 0, 1 or 2");
      mode = (int)m;
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
      return LXCliUsage("detect", "unknown option '" + args[i] + "'");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) return LXCliUsage("detect", "no file given");
  int rc = kExitOK;
  for (auto& f : files) {
    struct stat st;
    TIOFileType t;
    if (f == "-") {
      std::vector<uint8_t> d;
      LXCliReadStdin(d);
      TLXMemoryStream m(d.data(), (int64_t)d.size());
      t = DetectStreamFormat(m);
    } else {
      // A separate existence check keeps a missing file apart from an unknown format. It gets a
      // report but no output line.
      if (::stat(f.c_str(), &st) != 0) {
        LXCliReport(f, "No such file or directory");
        rc = kExitFailed;
        continue;
      }
      t = DetectFileFormat(f, mode);
    }
    // A known format without a short name shows its number here, so the second column is not left
    // blank.
    const std::string shortName = t == fmtUnknown ? "unknown" : LXFormatShortName(t).empty() ? std::to_string(t) : LXFormatShortName(t);
    std::cout << f << "\t" << shortName << "\t" << t << "\n";
    if (t == fmtUnknown) {
      LXCliReport(f, "unknown format");
      rc = kExitFailed;
    }
  }
  return rc;
}
