// Content detection: the tests run in a fixed order over a prefix of the stream (read once);
// only the TIFF directory peek reads further. The stream position is always restored.
#include "io/file_formats.h"
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int64_t kPrefix = 4096;

struct Bytes {
  const uint8_t* p;
  int64_t n;     // bytes in the prefix
  int64_t size;  // whole stream from the start position
  bool has(int64_t off, int64_t len) const { return off >= 0 && len >= 0 && off + len <= n; }
  bool eq(int64_t off, const char* s) const {
    size_t l = std::strlen(s);
    return has(off, (int64_t)l) && std::memcmp(p + off, s, l) == 0;
  }
  uint16_t le16(int64_t o) const { return has(o, 2) ? uint16_t(p[o] | (p[o + 1] << 8)) : 0; }
  uint32_t le32(int64_t o) const { return has(o, 4) ? uint32_t(p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) | (uint32_t(p[o + 3]) << 24)) : 0; }
  uint16_t be16(int64_t o) const { return has(o, 2) ? uint16_t((p[o] << 8) | p[o + 1]) : 0; }
  uint32_t be32(int64_t o) const { return has(o, 4) ? (uint32_t(p[o]) << 24) | (p[o + 1] << 16) | (p[o + 2] << 8) | p[o + 3] : 0; }
  // The first bytes as a zero-terminated text of at most max characters.
  std::string cstr(int max) const {
    std::string s;
    for (int i = 0; i < max && i < n && p[i]; ++i) s += (char)p[i];
    return s;
  }
};

struct TiffEntry { uint16_t tag, type; uint64_t count, value; };

// Reads the first directory of a TIFF or BigTIFF (from the stream, bounded by its size).
bool readFirstIFD(TLXStream& s, int64_t start, const Bytes& b, bool forceLittle, std::vector<TiffEntry>& out) {
  const bool little = forceLittle || b.eq(0, "II");
  if (!forceLittle && !b.eq(0, "II") && !b.eq(0, "MM")) return false;
  auto rd16 = [&](const uint8_t* q) { return little ? uint16_t(q[0] | (q[1] << 8)) : uint16_t((q[0] << 8) | q[1]); };
  auto rd32 = [&](const uint8_t* q) {
    return little ? uint32_t(q[0] | (q[1] << 8) | (q[2] << 16) | (uint32_t(q[3]) << 24))
                  : (uint32_t(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
  };
  auto rd64 = [&](const uint8_t* q) {
    uint64_t a = rd32(q), c = rd32(q + 4);
    return little ? (c << 32) | a : (a << 32) | c;
  };
  if (!b.has(0, 16)) return false;
  const uint16_t magic = rd16(b.p + 2);
  const bool big = magic == 43;
  if (!forceLittle && magic != 42 && !big) return false;
  if (big && (rd16(b.p + 4) != 8 || rd16(b.p + 6) != 0)) return false;
  const uint64_t ifd = big ? rd64(b.p + 8) : rd32(b.p + 4);
  const int64_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
  if (ifd < 8 || (int64_t)ifd > b.size - countSize) return false;
  uint8_t cb[8];
  s.Seek(start + (int64_t)ifd, soBeginning);
  if (!s.ReadExact(cb, countSize)) return false;
  uint64_t n = big ? rd64(cb) : rd16(cb);
  if (n == 0 || n > 4096 || (int64_t)n * entrySize > b.size - (int64_t)ifd - countSize) return false;
  std::vector<uint8_t> e((size_t)(n * entrySize));
  if (!s.ReadExact(e.data(), (int64_t)e.size())) return false;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* q = e.data() + i * entrySize;
    TiffEntry t{rd16(q), rd16(q + 2), big ? rd64(q + 4) : rd32(q + 4), 0};
    // Inline SHORT/LONG values (first value only).
    const uint8_t* v = q + (big ? 12 : 8);
    t.value = t.type == 3 ? rd16(v) : rd32(v);
    out.push_back(t);
  }
  return true;
}

const TiffEntry* findTag(const std::vector<TiffEntry>& v, uint16_t tag) {
  for (auto& e : v) if (e.tag == tag) return &e;
  return nullptr;
}

bool cameraRawHeader(const Bytes& b) {
  if (b.size <= 16 || !b.has(0, 16)) return false;
  const bool mmii = b.eq(0, "MM") || b.eq(0, "II");
  if (mmii && (b.eq(2, "RO") || b.eq(2, "OR") || b.eq(2, "RS"))) return true;
  if (b.eq(0, "FUJIFILM")) return true;
  if (b.eq(1, "MRM")) return true;
  if (mmii && b.eq(8, "CR")) return true;
  if (mmii && b.p[6] == 'H' && b.p[11] == 'C' && b.p[12] == 'D' && b.p[13] == 'R') return true;
  return false;
}

bool iconTest(const Bytes& b, int type) {
  if (b.size < 23 || b.le16(0) != 0 || b.le16(2) != type) return false;
  const int count = b.le16(4);
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) {
    const int64_t e = 6 + 16 * (int64_t)i;
    if (!b.has(e, 16)) return e + 16 <= b.size ? true : false;  // beyond the prefix: accept what was checked
    if (b.p[e + 3] != 0 || b.le32(e + 8) == 0 || b.le32(e + 12) < (uint32_t)(e + 16)) return false;
  }
  return true;
}

bool targaTest(const Bytes& b) {
  if (!b.has(0, 18)) return false;
  const int cmap = b.p[1], type = b.p[2], depth = b.p[16];
  if (cmap > 1) return false;
  if (!(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)) return false;
  if (!(depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32)) return false;
  return b.le16(12) != 0 && b.le16(14) != 0;
}

// "P1".."P6", then width, height and (except bitmaps) the maximum value, with comments.
// ISO base media files whose brands say HEIF (HEIC, AVIF and their sequences).
bool heifTest(const Bytes& b) {
  if (!b.has(0, 16) || !b.eq(4, "ftyp")) return false;
  const int64_t box = std::min<int64_t>(b.be32(0), b.n);
  static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
  for (int64_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4)
    for (const char* br : brands)
      if (b.eq(at, br)) return true;
  return false;
}

// Wireless bitmaps have no magic number: type 0, header byte 0, two multi-byte sizes, and then
// exactly the rows those sizes need, to the end of the data.
bool wbmpTest(const Bytes& b) {
  if (!b.has(0, 4) || b.p[0] != 0 || b.p[1] != 0) return false;
  int64_t i = 2, dims[2];
  for (int64_t& d : dims) {
    d = 0;
    for (int k = 0;; ++k) {
      if (k == 4 || !b.has(i, 1)) return false;
      const uint8_t c = b.p[i++];
      d = (d << 7) | (c & 0x7F);
      if (!(c & 0x80)) break;
    }
    if (d == 0) return false;
  }
  return b.size == i + (dims[0] + 7) / 8 * dims[1];
}

bool pxmTest(const Bytes& b) {
  // PAM: "P7", a line end, then keyword lines up to ENDHDR.
  if (b.has(0, 3) && b.p[0] == 'P' && b.p[1] == '7' && (b.p[2] == '\n' || b.p[2] == '\r')) {
    const std::string head((const char*)b.p, (size_t)std::min<int64_t>(b.n, 1024));
    return head.find("ENDHDR") != std::string::npos && head.find("WIDTH") != std::string::npos;
  }
  if (!b.has(0, 3) || b.p[0] != 'P' || b.p[1] < '1' || b.p[1] > '6') return false;
  const int want = (b.p[1] == '1' || b.p[1] == '4') ? 2 : 3;
  int64_t i = 2;
  int got = 0;
  if (!std::isspace(b.p[i]) && b.p[i] != '#') return false;
  while (got < want && i < b.n) {
    const uint8_t c = b.p[i];
    if (c == '#') { while (i < b.n && b.p[i] != '\n' && b.p[i] != '\r') ++i; continue; }
    if (std::isspace(c)) { ++i; continue; }
    if (!std::isdigit(c)) return false;
    int64_t v = 0;
    while (i < b.n && std::isdigit(b.p[i])) { v = v * 10 + (b.p[i] - '0'); if (v > (1 << 30)) return false; ++i; }
    if (v <= 0) return false;
    ++got;
  }
  return got == want;
}

bool dcxTest(const Bytes& b) {
  if (b.le32(0) != 987654321u) return false;
  const uint32_t first = b.le32(4);
  if (first == 0 || first >= b.size) return false;
  for (int64_t o = 4; b.has(o, 4) && o < 4 + 4 * 1024; o += 4) {
    uint32_t v = b.le32(o);
    if (v == 0) break;
    if (v >= b.size) return false;
  }
  return true;
}

bool wmfTest(const Bytes& b) {
  int64_t o = 0;
  if (b.le32(0) == 0x9AC6CDD7u) o = 22;
  return b.has(o, 4) && b.le16(o) == 1 && b.le16(o + 2) == 9;
}

bool psdTest(const Bytes& b) {
  if (!b.eq(0, "8BPS") || !b.has(0, 26)) return false;
  const int ver = b.be16(4), ch = b.be16(12), depth = b.be16(22), mode = b.be16(24);
  return (ver == 1 || ver == 2) && ch >= 1 && ch <= 24 && ((depth >= 1 && depth <= 16) || depth == 32) && mode < 10;
}

TIOFileType detectBytes(TLXStream& s, int64_t start, const Bytes& b) {
  const int64_t size = b.size;
  if (size > 12 && b.cstr(5) == "JFIF") return fmtJPEG;
  if (size > 13 && b.eq(0, "GIF")) return fmtGIF;
  if (size > 12 && b.cstr(5) == "PCX2") return fmtPCX;
  if (size > 4 && b.cstr(4) == "PCX") return fmtPCX;
  if (size > 128 && b.p[0] == 0x0A && b.p[1] <= 5) return fmtPCX;
  if (size > 12 && b.cstr(5) == "TIFF") return fmtTIFF;

  if (size > 8 && b.eq(0, "II")) {
    std::vector<TiffEntry> ifd;
    if (readFirstIFD(s, start, b, true, ifd) && findTag(ifd, 48256) && findTag(ifd, 48257) && findTag(ifd, 48129) &&
        findTag(ifd, 48320) && findTag(ifd, 48321))
      return fmtHDP;
  }
  const bool dicomPreamble = b.eq(128, "DICM");
  if (size > 20) {
    std::vector<TiffEntry> ifd;
    if (readFirstIFD(s, start, b, false, ifd) && findTag(ifd, 256) && findTag(ifd, 257)) {
      const TiffEntry* dng = findTag(ifd, 50706);
      const TiffEntry* pi = findTag(ifd, 262);
      const TiffEntry* w = findTag(ifd, 256);
      const TiffEntry* h = findTag(ifd, 257);
      bool rawLike = (dng && dng->type == 1 && dng->count == 4) ||
                     (pi && pi->type == 3 && pi->count == 1 && (pi->value == 32803 || pi->value == 34892)) ||
                     (findTag(ifd, 330) && findTag(ifd, 37398) && w->value < 200 && h->value < 200);
      if (!rawLike && !dicomPreamble) return cameraRawHeader(b) ? fmtRAW : fmtTIFF;
      // DNG and other TIFF-shaped raw files go to the raw reader when the build has one.
      if (rawLike && !dicomPreamble && LXFindCodec(fmtRAW)) return fmtRAW;
    }
  }
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size > 8 && b.has(0, 8) && std::memcmp(b.p, png, 8) == 0) return fmtPNG;
  if (dicomPreamble) return fmtDICOM;
  if (heifTest(b)) return fmtHEIF;
  if (iconTest(b, 1)) return fmtICO;
  if (iconTest(b, 2)) return fmtCUR;
  if (targaTest(b)) return fmtTGA;
  if (pxmTest(b)) return fmtPXM;
  static const uint8_t jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (b.has(0, 12) && std::memcmp(b.p, jp2, 12) == 0) return fmtJP2;
  if (b.has(0, 4) && b.p[0] == 0xFF && b.p[1] == 0x4F && b.p[2] == 0xFF && b.p[3] == 0x51) return fmtJ2K;
  if (b.eq(0, "RIFF") && b.eq(8, "AVI ")) return fmtAVI;
  if (dcxTest(b)) return fmtDCX;
  if (wmfTest(b)) return fmtWMF;
  if (b.le32(0) == 1 && b.eq(40, " EMF")) return fmtEMF;
  if (psdTest(b)) return fmtPSD;
  if (LXVectorSupport() && b.eq(0, "LXV") && b.has(3, 1) && b.p[3] >= '1' && b.p[3] <= 'W') return fmtLXV;
  if (b.eq(0, "LUMIVEXLAYERS") && (int32_t)b.le32(13) > 0) return fmtLYR;
  if (!cameraRawHeader(b)) {
    for (int64_t i = 0; i < 150 && b.has(i, 3); ++i)
      if (b.p[i] == 0xFF && b.p[i + 1] == 0xD8 && b.p[i + 2] == 0xFF) return fmtJPEG;
  }
  if (size > 14 && b.eq(0, "BM")) return fmtBMP;
  for (auto& e : LXFileFormats()) {
    if (e->InternalFormat || !e->TryFunction) continue;
    s.Seek(start, soBeginning);
    if (e->TryFunction(s, e->FileType)) return e->FileType;
  }
  if (LXPDFEngineActive() && b.eq(0, "%PDF-")) return fmtPDF;
  {
    const int64_t n = std::min<int64_t>(b.n, 500);
    for (int64_t i = 0; i + 4 <= n; ++i)
      if (std::memcmp(b.p + i, "<svg", 4) == 0) return fmtSVG;
  }
  if (LXWebPEngineActive() && b.eq(0, "RIFF") && b.eq(8, "WEBP")) return fmtWEBP;
  if (wbmpTest(b)) return fmtWBMP;
  return fmtUnknown;
}

}  // namespace

TIOFileType DetectStreamFormat(TLXStream& s) {
  const int64_t start = s.Position();
  TIOFileType r = fmtUnknown;
  try {
    const int64_t size = s.Size() - start;
    if (size > 0) {
      std::vector<uint8_t> buf((size_t)std::min(size, kPrefix));
      const int64_t n = s.Read(buf.data(), (int64_t)buf.size());
      Bytes b{buf.data(), n, size};
      r = detectBytes(s, start, b);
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
      return (content == fmtAVI && LXExtensionMatches(ext, "*.avi")) ? content : fmtUnknown;
    }
    if (mode == 2 && content == fmtUnknown && e) return e->FileType;
    return content;
  }
  return e->FileType;
}

// Frames of a RIFF AVI: dwTotalFrames of the main header.
static int aviFrameCount(TLXStream& s) {
  uint8_t h[56];
  if (!s.ReadExact(h, 56) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "AVI ", 4) != 0) return 0;
  if (std::memcmp(h + 12, "LIST", 4) != 0 || std::memcmp(h + 20, "hdrl", 4) != 0 || std::memcmp(h + 24, "avih", 4) != 0) return 0;
  const uint32_t frames = uint32_t(h[48] | (h[49] << 8) | (h[50] << 16) | (uint32_t(h[51]) << 24));
  return frames > 0x7FFFFFFF ? 0 : (int)frames;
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
    // Without the reader, the main header's claim, bounded by what the file can hold (every
    // frame is a chunk of at least 8 bytes).
    if (t == fmtAVI) return (int)std::min<int64_t>(aviFrameCount(f), f.Size() / 8);
    auto e = FormatInfoById(t);
    if (e && !e->InternalFormat && e->CountFunction) return e->CountFunction(f);
  } catch (...) {
    return 0;
  }
  return 1;
}
