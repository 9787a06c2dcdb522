// lumivex formats: the registry.
#include "cli/cli_common.h"
#include "cli/cli_options.h"
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

int LXCmdFormats(std::vector<std::string> args) {
  if (LXCliWantsHelp(args)) {
    std::cout << "Usage: lumivex formats [--json]\n"
                 "Lists every registered format: identifier, short name, name, extensions, whether this\n"
                 "build reads and writes it, and whether it holds several frames.\n";
    return kExitOK;
  }
  bool json = false;
  for (auto& a : args) {
    if (a == "--json") json = true;
    else return LXCliUsage("formats", "unknown argument '" + a + "'");
  }
  for (auto& e : LXFileFormats()) {
    const bool r = LXCanReadFormat(e->FileType), w = LXCanWriteFormat(e->FileType);
    if (json) {
      nlohmann::ordered_json j;
      j["file_type"] = e->FileType;
      j["format"] = LXFormatShortName(e->FileType);
      j["format_name"] = e->FullName;
      j["extensions"] = e->Extensions;
      j["read"] = r;
      j["write"] = w;
      j["multi_frame_read"] = IsMultiFrameReadFormat(e->FileType);
      j["multi_frame_write"] = IsMultiFrameWriteFormat(e->FileType);
      std::cout << j.dump() << "\n";
    } else {
      std::printf("%5d  %-7s %-28s %-5s %-5s %s\n", e->FileType, LXFormatShortName(e->FileType).c_str(), e->FullName.c_str(),
                  r ? "read" : "-", w ? "write" : "-", e->Extensions.c_str());
    }
  }
  return kExitOK;
}
