/*
 * Reads the inputs named on the command line, parses argument values and prints messages for the
 * subcommands. The functions that take an input name go through input(), which classifies the name
 * once and keeps the result in a static map for the life of the process. Inputs that cannot be
 * reopened or seeked are then served from the bytes held there, while regular files are opened
 * again by path. The size limit is taken from the global settings during reading, so
 * LXCliTakeNetworkOptions has to run before the first input is touched.
 */
#include "cli/cli_common.h"
#include "cli/cli_options.h"
#include "io/file_formats.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

void LXCliReport(const std::string& file, const std::string& why) {
  // Reasons from the file layer already name the file.
  std::string w = why;
  // With file "a.bmp" and reason "a.bmp: bad header", the first 5 + 2 characters go and "bad
  // header" is left, so the name is printed once.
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
    // Tested after each block, so at most one 64 KB block beyond the limit is ever held.
    if ((int64_t)out.size() > LXGlobalSettings().MaxDownloadBytes) return false;
  }
  return true;
}

namespace {

// What the tool knows of one input: its bytes when it is not a plain file (standard input, a
// web address, a FIFO or process substitution, a device), read once and then used for every
// frame; and its frame count, counted once.
struct Input {
  bool loaded = false, inMemory = false;
  std::string error;  // why it cannot be read at all
  std::vector<uint8_t> data;
  // -1 means not counted yet; 0 is a real result, for an input that is unreadable or has no codec.
  int frames = -1;
};

bool isWebAddress(const std::string& n) {
  std::string l = n.substr(0, 8);
  for (auto& c : l) c = (char)std::tolower((unsigned char)c);
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("ftp://", 0) == 0;
}

bool readDescriptor(int fd, std::vector<uint8_t>& out) {
  out.clear();
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), buf, buf + n);
    if ((int64_t)out.size() > LXGlobalSettings().MaxDownloadBytes) {
      // read() did not fail here, so errno is set by hand for the caller, which turns it into the
      // message.
      errno = EFBIG;
      return false;
    }
  }
}

// The returned reference stays valid while other inputs are added, because std::map does not move
// its elements.
Input& input(const std::string& name) {
  static std::map<std::string, Input> inputs;
  Input& in = inputs[name];
  if (in.loaded) return in;
  // Set before the attempt, so a failure is remembered too: standard input cannot be read a second
  // time, and a failed download is not repeated.
  in.loaded = true;
  if (name == "-") {
    in.inMemory = true;
    if (!LXCliReadStdin(in.data)) in.error = "cannot read standard input";
    else if (in.data.empty()) in.error = "no data on standard input";
  } else if (isWebAddress(name)) {
    in.inMemory = true;
    TLXLocalProgress pr;
    std::string why;
    if (!LXDownload(name, in.data, pr.rec, why)) in.error = why.empty() ? "cannot download the address" : why;
  } else {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
      in.error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
      in.error = "is a directory";
    } else if (!S_ISREG(st.st_mode)) {
      // A pipe can be read once only, and readers seek: its bytes are kept.
      in.inMemory = true;
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      // The message is taken before close(), which could overwrite errno.
      if (fd < 0 || !readDescriptor(fd, in.data)) in.error = std::strerror(errno);
      if (fd >= 0) ::close(fd);
    }
  }
  return in;
}

int countFrames(const std::string& name, Input& in) {
  if (in.frames >= 0) return in.frames;
  if (!in.error.empty()) return in.frames = 0;
  if (in.inMemory) {
    TLXMemoryStream m(in.data.data(), (int64_t)in.data.size());
    const TIOFileType t = DetectStreamFormat(m);
    // Detection moves the position, and the codec's counter has to start at the first byte.
    m.SetPosition(0);
    const TLXCodec* c = LXFindCodec(t);
    // No codec gives 0 frames; a codec without a counter is taken to hold one.
    in.frames = !c ? 0 : c->Count ? c->Count(m) : 1;
  } else {
    in.frames = FileFrameCount(name);
  }
  return in.frames;
}

// A frame past the last is an error, not the last frame. The first frame is the reader's to
// find: counting would read and detect the file once more before the load does.
bool frameExists(const std::string& name, Input& in, int frame, std::string& why) {
  if (frame <= 0) return true;
  const int n = countFrames(name, in);
  // A count of 0 lets the load go ahead and report the real reason. With three frames, indexes 0
  // to 2 pass and 3 is refused.
  if (n <= 0 || frame < n) return true;
  why = "frame " + std::to_string(frame) + ": the file has " + std::to_string(n) + (n == 1 ? " frame" : " frames");
  return false;
}

}  // namespace

bool LXCliLoad(TLumivexIO& io, const std::string& name, int frame, std::string& why) {
  // A negative frame means none was chosen and selects the first.
  io.Params().SetImageIndex(frame < 0 ? 0 : frame);
  Input& in = input(name);
  if (!in.error.empty()) {
    why = in.error;
    return false;
  }
  if (!frameExists(name, in, frame, why)) return false;
  const bool ok = in.inMemory ? io.LoadFromBuffer(in.data.data(), (int64_t)in.data.size(), 0)
                              : io.LoadFromFile(name, TIOFileType(0));
  // A reason already in why is kept, so callers pass in an empty string.
  if (!ok && why.empty()) why = io.LastError().empty() ? "cannot read the file" : io.LastError();
  return ok;
}

bool LXCliReadParams(TLumivexIO& io, const std::string& name, int frame, std::string& why) {
  io.Params().SetImageIndex(frame < 0 ? 0 : frame);
  Input& in = input(name);
  if (!in.error.empty()) {
    why = in.error;
    return false;
  }
  if (!frameExists(name, in, frame, why)) return false;
  const bool ok = in.inMemory ? io.ParamsFromBuffer(in.data.data(), (int64_t)in.data.size(), 0)
                              : io.ParamsFromFile(name, TIOFileType(0));
  if (!ok) why = io.LastError().empty() ? "cannot read the file" : io.LastError();
  return ok;
}

int LXCliFrameCount(const std::string& name) { return countFrames(name, input(name)); }

bool LXCliReadBytes(const std::string& name, std::vector<uint8_t>& out, int64_t limit) {
  Input& in = input(name);
  if (!in.error.empty()) return false;
  if (in.inMemory) {
    if ((int64_t)in.data.size() > limit) return false;
    out = in.data;
    return true;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The size is checked before reading, so a file over the caller's limit costs no memory.
  // readDescriptor applies the global download limit on top of it.
  const bool ok = ::fstat(fd, &st) == 0 && st.st_size <= limit && readDescriptor(fd, out);
  ::close(fd);
  return ok;
}

TIOFileType LXCliInputFormat(const std::string& name) {
  Input& in = input(name);
  if (!in.error.empty()) return fmtUnknown;
  if (!in.inMemory) return DetectFileFormat(name);
  TLXMemoryStream m(in.data.data(), (int64_t)in.data.size());
  return DetectStreamFormat(m);
}

bool LXCliIsPlainFile(const std::string& name) {
  Input& in = input(name);
  return in.error.empty() && !in.inMemory;
}

bool LXCliInputError(const std::string& name, std::string& why) {
  Input& in = input(name);
  why = in.error;
  return !in.error.empty();
}

bool LXCliReadAllHeaders(const std::string& name, std::vector<TIOParams>& out, std::string& why) {
  out.clear();
  Input& in = input(name);
  if (!in.error.empty()) {
    why = in.error;
    return false;
  }
  std::unique_ptr<TLXStream> s;
  if (in.inMemory) s = std::make_unique<TLXMemoryStream>(in.data.data(), (int64_t)in.data.size());
  else s = std::make_unique<TLXFileStream>(name, fmOpenRead);
  const TIOFileType t = DetectStreamFormat(*s);
  s->SetPosition(0);
  const TLXCodec* c = LXFindCodec(t);
  // why is left untouched here, which lets a caller tell a format without a header reader from a
  // read that failed.
  if (!c || !c->ReadHeaders) return false;
  TLXLocalProgress pr;
  if (!c->ReadHeaders(*s, out, pr.rec)) {
    why = pr.error;
    // Headers gathered before the failure are dropped, so out never holds a partial list.
    out.clear();
    return false;
  }
  return true;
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
  // *end catches trailing text such as "12x". A number too large for long comes back from strtol
  // as the extreme value and fails the range test where the bounds are narrower. out is written
  // only on success.
  if (s.empty() || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool LXCliParseFrameList(const std::string& spec, std::vector<int>& out) {
  out.clear();
  size_t i = 0;
  // For "0,2-4" the first pass takes "0" and sets i to 2; the second takes "2-4", appends 2, 3 and
  // 4, and sets i to 6, past the end. Order and duplicates are kept as typed.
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
      // A leading dash leaves an empty left side, which LXCliParseInt rejects, so "-3" is
      // malformed and not a negative frame.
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
  // The label is captured by value because the callback outlives this call.
  io.OnProgress = [label](TLumivexIO*, int per) {
    // At 50 percent, 50 * 30 / 100 gives 15 marks. The clamp keeps both string lengths from going
    // negative if per leaves 0 to 100.
    const int width = 30, done = std::max(0, std::min(width, per * width / 100));
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label.c_str(), std::string((size_t)done, '#').c_str(),
                 std::string((size_t)(width - done), ' ').c_str(), per);
    if (per >= 100) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  };
}

bool LXCliTakeNetworkOptions(std::vector<std::string>& args, std::string& error) {
  // i advances only past arguments that stay; after an erase the next one has already moved into
  // place. An option in last position has no value and stays in args for the caller's own parser.
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--max-memory" && i + 1 < args.size()) {
      long mb;
      if (!LXCliParseInt(args[i + 1], 0, 1L << 30, mb)) {
        error = "--max-memory takes megabytes (0: no limit)";
        return false;
      }
      // Megabytes become bytes: 512 gives 536870912, and 0 stays 0, which stands for no limit.
      LXGlobalSettings().Limits.MaxLoadBytes = (int64_t)mb << 20;
      args.erase(args.begin() + (long)i, args.begin() + (long)i + 2);
      continue;
    }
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

bool LXCliCanWrite(TIOFileType fmt) {
  if (LXCanWriteFormat(fmt)) return true;
  const TLXCodec* c = fmt == fmtUnknown ? nullptr : LXFindCodec(fmt);
  // Outside the regular test, a codec needs both an unlisted flag and an actual write function.
  return c && (c->Caps & (lxcUnlisted | lxcUnlistedWrite)) && (c->Write || c->WriteMulti);
}

std::vector<TIOFileType> LXCliUnlistedFormats() {
  std::vector<TIOFileType> out;
  for (const TLXCodec& c : LXCodecs())
    if ((c.Caps & lxcUnlisted) && !c.Name.empty() && (c.Read || c.Write || c.WriteMulti)) out.push_back(c.FileType);
  return out;
}
