// lumivex formats: the registry.
#include "cli/cli_common.h"
#include "cli/cli_options.h"
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

// Prints one row per format, as an aligned table or as one JSON object per line. The registry's
// formats come first, then the unlisted ones from their codec entries. Both loops go through the
// same lambda, so a row has the same fields whichever source it came from.
int LXCmdFormats(std::vector<std::string> args) {
  if (LXCliWantsHelp(args)) {
    std::cout << "Usage: lumivex formats [--json]\n"
                 "Lists every registered format: identifier, short name, name, extensions, whether this\n"
                 "build reads and writes it, and whether it holds several frames; then AVI video, which\n"
                 "convert writes from frames and reads as frames.\n";
    return kExitOK;
  }
  bool json = false;
  for (auto& a : args) {
    if (a == "--json") json = true;
    else return LXCliUsage("formats", "unknown argument '" + a + "'");
  }
  auto show = [&](TIOFileType t, const std::string& name, const std::string& exts, bool r, bool w) {
    std::string shortName = LXFormatShortName(t);
    // The first extension stands in for a missing short name: "avi;divx" would give "avi". Without
    // a ';' the search returns npos and the whole string is taken.
    if (shortName.empty()) shortName = exts.substr(0, exts.find(';'));
    if (json) {
      nlohmann::ordered_json j;
      j["file_type"] = t;
      j["format"] = shortName;
      j["format_name"] = name;
      j["extensions"] = exts;
      j["read"] = r;
      j["write"] = w;
      j["multi_frame_read"] = IsMultiFrameReadFormat(t);
      j["multi_frame_write"] = IsMultiFrameWriteFormat(t);
      std::cout << j.dump() << "\n";
    } else {
      std::printf("%5d  %-7s %-28s %-5s %-5s %s\n", t, shortName.c_str(), name.c_str(), r ? "read" : "-",
                  w ? "write" : "-", exts.c_str());
    }
  };
  for (auto& e : LXFileFormats()) show(e->FileType, e->FullName, e->Extensions, LXCanReadFormat(e->FileType), LXCliCanWrite(e->FileType));
  // Video files this tool reads and writes as frames, though the image registry leaves them out.
  for (TIOFileType t : LXCliUnlistedFormats()) {
    // Name, extensions and reading support all come from the codec here, so each unlisted format
    // must have a codec entry.
    const TLXCodec* c = LXFindCodec(t);
    show(t, c->Name, c->Extensions, (bool)c->Read, LXCliCanWrite(t));
  }
  return kExitOK;
}
