// Content detection: the codec entries' sniffers, in their priority order, over a prefix of the
// stream (read once); only a few (a TIFF directory) read further. Run-time plug-ins' content
// tests come between the built-in tests below 500 and those above. The stream position is
// always restored.
#include "io/file_formats.h"
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int kPluginSniffPriority = 500;

// The sniffers in the order they are asked, made once (the codec table does not change).
const std::vector<const TLXCodec*>& sniffOrder() {
  static const std::vector<const TLXCodec*> order = [] {
    std::vector<const TLXCodec*> v;
    for (const TLXCodec& c : LXCodecs())
      if (c.Sniff) v.push_back(&c);
    std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->SniffPriority < b->SniffPriority; });
    return v;
  }();
  return order;
}

// The 12-byte header a multi-image stream puts before an image: the format's magic and a NUL.
TIOFileType streamHeaderFormat(const TLXSniffData& d) {
  constexpr int64_t kStreamHeader = 12;
  if (d.Size <= kStreamHeader) return fmtUnknown;
  const std::string magic = d.CStr(5);
  for (const TLXCodec& c : LXCodecs())
    if (!c.StreamMagic.empty() && magic == c.StreamMagic) return c.FileType;
  return fmtUnknown;
}

TIOFileType detectBytes(TLXStream& s, const TLXSniffData& d) {
  if (TIOFileType t = streamHeaderFormat(d)) return t;
  auto plugins = [&]() -> TIOFileType {
    for (auto& e : LXFileFormats()) {
      if (e->InternalFormat || !e->TryFunction) continue;
      s.Seek(d.Start, soBeginning);
      if (e->TryFunction(s, e->FileType)) return e->FileType;
    }
    return fmtUnknown;
  };
  bool pluginsAsked = false;
  for (const TLXCodec* c : sniffOrder()) {
    if (!pluginsAsked && c->SniffPriority >= kPluginSniffPriority) {
      pluginsAsked = true;
      if (TIOFileType t = plugins()) return t;
    }
    if (c->Sniff(d)) return c->FileType;
  }
  return pluginsAsked ? fmtUnknown : plugins();
}

}  // namespace

TIOFileType DetectStreamFormat(TLXStream& s) {
  const int64_t start = s.Position();
  TIOFileType r = fmtUnknown;
  try {
    const int64_t size = s.Size() - start;
    if (size > 0) {
      std::vector<uint8_t> buf((size_t)std::min(size, kLXSniffPrefix));
      const int64_t n = std::max<int64_t>(0, s.Read(buf.data(), (int64_t)buf.size()));
      TLXSniffData d{{std::span<const uint8_t>(buf.data(), (size_t)n)}, size, &s, start};
      r = detectBytes(s, d);
    }
  } catch (...) {
    // A failing stream or plug-in test ends detection with what was found.
  }
  s.Seek(start, soBeginning);
  return r;
}

static bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TIOFileType DetectFileFormat(const std::string& fileName, int mode) {
  if (fileName.empty() || !isRegularFile(fileName)) return fmtUnknown;
  TIOFileType content = fmtUnknown;
  {
    TLXFileStream f(fileName, fmOpenRead);
    if (f.IsOpen()) content = DetectStreamFormat(f);
  }
  const std::string ext = LXExtractExtension(fileName);
  auto e = FormatInfoByExtension(ext);
  if (e && e->FileType == fmtRAW) {
    if (content == fmtTIFF) return fmtRAW;
    if (content == fmtWIC && mode != 0) return fmtRAW;
  }
  if (!e || e->InternalFormat) {
    if (mode == 1 && content != fmtUnknown) {
      if (e) {
        if ((content == fmtICO || content == fmtCUR) && (e->FileType == fmtICO || e->FileType == fmtCUR)) return e->FileType;
        return content == e->FileType ? content : fmtUnknown;
      }
      const bool video = (content == fmtAVI && LXExtensionMatches(ext, "*.avi")) ||
                         ((content == fmtMPEG || content == fmtWMV) && FormatFromExtension(ext) == content);
      return video ? content : fmtUnknown;
    }
    if (mode == 2 && content == fmtUnknown && e) return e->FileType;
    return content;
  }
  return e->FileType;
}

int FileFrameCount(const std::string& fileName) {
  const TIOFileType t = DetectFileFormat(fileName, 2);
  if (t == fmtUnknown) return 0;
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) return 0;
  try {
    if (const TLXCodec* c = LXFindCodec(t)) {
      if (c->Count) return c->Count(f);
    }
    auto e = FormatInfoById(t);
    if (e && !e->InternalFormat && e->CountFunction) return e->CountFunction(f);
  } catch (...) {
    return 0;
  }
  return 1;
}
