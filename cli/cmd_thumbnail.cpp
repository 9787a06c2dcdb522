// lumivex thumbnail: a desktop thumbnail (PNG with Thumb::URI and Thumb::MTime), as file
// managers ask of a thumbnailer. JPEGs decode at a reduced DCT scale and may use their EXIF
// thumbnail, so a large photo costs a fraction of a full decode.
#include "cli/cli_common.h"
#include "platform/folders.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Thumbnailers may be handed a file:// URI instead of a path; other schemes are not files.
bool uriToPath(const std::string& in, std::string& out) {
  if (in.rfind("file://", 0) != 0) {
    // Any other scheme://: thumbnails are made of local files only.
    const size_t sep = in.find("://");
    if (sep != std::string::npos && sep > 0 &&
        std::all_of(in.begin(), in.begin() + long(sep), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
      return false;
    out = in;
    return true;
  }
  std::string rest = in.substr(7);
  if (rest.empty() || rest[0] != '/') {
    // file://host/path: only the local host names this machine.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    const std::string host = rest.substr(0, slash);
    if (host != "localhost") return false;
    rest = rest.substr(slash);
  }
  out.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      if (i + 2 >= rest.size()) return false;
      const int h = hexValue(rest[i + 1]), l = hexValue(rest[i + 2]);
      if (h < 0 || l < 0) return false;
      out += char(h * 16 + l);
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return true;
}

}  // namespace

int LXCmdThumbnail(std::vector<std::string> args) {
  if (LXCliWantsHelp(args)) {
    std::cout << "Usage: lumivex thumbnail [-s SIZE] INPUT OUTPUT\n"
                 "Writes a PNG thumbnail of INPUT (a file or a file:// URI) that fits SIZE x SIZE pixels\n"
                 "(default 256, at most 1024; smaller images keep their size), turned upright by its\n"
                 "orientation tag, with the Thumb::URI and Thumb::MTime keys desktop thumbnail caches use.\n";
    return kExitOK;
  }
  long size = 256;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-s" || args[i] == "--size") {
      if (i + 1 >= args.size() || !LXCliParseInt(args[i + 1], 1, 1024, size))
        return LXCliUsage("thumbnail", "-s takes a size from 1 to 1024");
      ++i;
    } else if (args[i] == "--") {
      files.insert(files.end(), args.begin() + long(i) + 1, args.end());
      break;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return LXCliUsage("thumbnail", "unknown option '" + args[i] + "'");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return LXCliUsage("thumbnail", "give one input and one output");
  std::string input;
  if (!uriToPath(files[0], input)) {
    LXCliReport(files[0], "not a local file");
    return kExitFailed;
  }
  const std::string& output = files[1];
  struct stat st;
  if (::stat(input.c_str(), &st) != 0) {
    LXCliReport(input, "No such file or directory");
    return kExitFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    LXCliReport(input, "not a regular file");
    return kExitFailed;
  }

  TLumivexIO io;
  TIOParams& p = io.Params();
  // The decoders reduce to the nearest scale that still covers the box; the resample below
  // does the rest.
  p.LoadToWidth = p.LoadToHeight = int(size);
  p.JPEG_Scale = ioJPEG_AUTOCALC;
  p.SetEnableAdjustOrientation(true);
  std::string why;
  if (!LXCliLoad(io, input, 0, why)) {
    LXCliReport(input, why);
    return kExitFailed;
  }
  TLXBitmap& bmp = io.Bitmap();
  // Fit the box with the sides rounded to nearest, as other desktop thumbnailers do; never enlarge.
  const int longest = std::max(bmp.Width(), bmp.Height());
  int tw = bmp.Width(), th = bmp.Height();
  if (longest > size) {
    const double s = double(size) / longest;
    tw = std::max(1, int(std::lround(bmp.Width() * s)));
    th = std::max(1, int(std::lround(bmp.Height() * s)));
  }
  if ((tw != bmp.Width() || th != bmp.Height()) && !bmp.Resample(tw, th, rfLanczos3)) {
    LXCliReport(input, "could not scale the image");
    return kExitFailed;
  }
  const bool alpha = bmp.HasAlphaChannel(true);
  if (bmp.PixelFormat() != lx24RGB && bmp.PixelFormat() != lx32RGB) bmp.SetPixelFormat(lx24RGB);

  TIOParams out;
  out.PNG_TextKeys = {"Thumb::URI", "Thumb::MTime", "Software"};
  out.PNG_TextValues = {LXFileURI(input), std::to_string((long long)st.st_mtime), "lumivex"};
  out.Width = bmp.Width();
  out.Height = bmp.Height();
  out.BitsPerSample = 8;
  out.SamplesPerPixel = alpha ? 4 : 3;
  io.AssignParams(out);
  if (!io.SaveToFile(output, fmtPNG)) {
    LXCliReport(output, io.LastError().empty() ? "cannot write the file" : io.LastError());
    return kExitFailed;
  }
  return kExitOK;
}
