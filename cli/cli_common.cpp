#include "cli/cli_common.h"
#include "cli/cli_options.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

void LXCliReport(const std::string& file, const std::string& why) {
  // Reasons from the file layer already name the file.
  std::string w = why;
  if (!file.empty() && w.rfind(file + ": ", 0) == 0) w.erase(0, file.size() + 2);
  std::cerr << "lumivex: " << (file.empty() ? "" : file + ": ") << w << "\n";
}

int LXCliUsage(const std::string& command, const std::string& message) {
  std::cerr << "lumivex " << command << ": " << message << "\n"
            << "Try 'lumivex " << command << " --help'.\n";
  return kExitUsage;
}

bool LXCliWantsHelp(const std::vector<std::string>& args) {
  for (auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

bool LXCliReadStdin(std::vector<uint8_t>& out) {
  out.clear();
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    if ((int64_t)out.size() > LXGlobalSettings().MaxDownloadBytes) return false;
  }
  return true;
}

static std::vector<uint8_t>& stdinData() {
  static std::vector<uint8_t> d;
  static bool read = false;
  if (!read) {
    read = true;
    LXCliReadStdin(d);
  }
  return d;
}

bool LXCliLoad(TLumivexIO& io, const std::string& input, int frame, std::string& why) {
  io.Params().SetImageIndex(frame < 0 ? 0 : frame);
  bool ok;
  if (input == "-") {
    auto& d = stdinData();
    ok = !d.empty() && io.LoadFromBuffer(d.data(), (int64_t)d.size(), 0);
    if (d.empty()) why = "no data on standard input";
  } else {
    ok = io.LoadFromFile(input, TIOFileType(0));
  }
  if (!ok && why.empty()) why = io.LastError().empty() ? "cannot read the file" : io.LastError();
  return ok;
}

bool LXCliReadParams(TLumivexIO& io, const std::string& input, int frame, std::string& why) {
  io.Params().SetImageIndex(frame < 0 ? 0 : frame);
  bool ok;
  if (input == "-") {
    auto& d = stdinData();
    ok = !d.empty() && io.ParamsFromBuffer(d.data(), (int64_t)d.size(), 0);
  } else {
    ok = io.ParamsFromFile(input, TIOFileType(0));
  }
  if (!ok) why = io.LastError().empty() ? "cannot read the file" : io.LastError();
  return ok;
}

int LXCliFrameCount(const std::string& input) {
  if (input == "-") {
    auto& d = stdinData();
    TLXMemoryStream m(d.data(), (int64_t)d.size());
    const TIOFileType t = DetectStreamFormat(m);
    const TLXCodec* c = LXFindCodec(t);
    if (!c) return 0;
    return c->Count ? c->Count(m) : 1;
  }
  return FileFrameCount(input);
}

bool LXCliParsePixelFormat(const std::string& name, TLXPixelFormat& pf) {
  for (int i = 1; i < LX_PIXELFORMAT_COUNT; ++i) {
    const std::string n = LXPixelFormatName((TLXPixelFormat)i);
    // "lx24RGB", "24rgb" and "24RGB" all name lx24RGB.
    if (LXCliIEquals(name, n) || LXCliIEquals(name, n.substr(2))) {
      pf = (TLXPixelFormat)i;
      return true;
    }
  }
  return false;
}

bool LXCliParseInt(const std::string& s, long lo, long hi, long& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool LXCliParseFrameList(const std::string& spec, std::vector<int>& out) {
  out.clear();
  size_t i = 0;
  while (i < spec.size()) {
    size_t j = spec.find(',', i);
    if (j == std::string::npos) j = spec.size();
    const std::string part = spec.substr(i, j - i);
    const size_t dash = part.find('-');
    long a, b;
    if (dash == std::string::npos) {
      if (!LXCliParseInt(part, 0, 1 << 20, a)) return false;
      out.push_back((int)a);
    } else {
      if (!LXCliParseInt(part.substr(0, dash), 0, 1 << 20, a) || !LXCliParseInt(part.substr(dash + 1), 0, 1 << 20, b) || b < a)
        return false;
      for (long k = a; k <= b; ++k) out.push_back((int)k);
    }
    i = j + 1;
  }
  return !out.empty();
}

void LXCliAttachProgress(TLumivexIO& io, const std::string& label) {
  if (!::isatty(2)) return;
  io.OnProgress = [label](TLumivexIO*, int per) {
    const int width = 30, done = std::max(0, std::min(width, per * width / 100));
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label.c_str(), std::string((size_t)done, '#').c_str(),
                 std::string((size_t)(width - done), ' ').c_str(), per);
    if (per >= 100) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  };
}

bool LXCliTakeNetworkOptions(std::vector<std::string>& args, std::string& error) {
  for (size_t i = 0; i < args.size();) {
    if ((args[i] == "--timeout" || args[i] == "--max-download") && i + 1 < args.size()) {
      long v;
      if (!LXCliParseInt(args[i + 1], 1, args[i] == "--timeout" ? 86400 : (1L << 40), v)) {
        error = "invalid value for " + args[i];
        return false;
      }
      if (args[i] == "--timeout") LXGlobalSettings().DownloadTimeoutSeconds = (int)v;
      else LXGlobalSettings().MaxDownloadBytes = v;
      args.erase(args.begin() + (long)i, args.begin() + (long)i + 2);
    } else {
      ++i;
    }
  }
  return true;
}
