/*
 * Converts text between UTF-8 and UTF-16, moves values to and from little-endian bytes, wraps zlib
 * as one-way streams and replaces a file as a whole. Writer and reader each keep an ok flag that
 * stays down after the first failure: later writes are dropped and later reads give zeros or empty
 * text, so a long sequence can be checked once at its end. A deflating stream needs Finish before
 * its target holds a complete body; an inflating one needs it to hand surplus input back.
 */
#include "mview/store/snapshot_io.h"
#include "platform/file_replace.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

// ---- text ----

std::u16string LXUtf8ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t c = (uint8_t)s[i];
    // The lead byte gives the sequence length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte such as 0x82 matches nothing and gets 0.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool good = n > 0 && i + n <= s.size();
    if (good && n > 1) {
      // Keeps the payload bits of the lead byte; for three bytes the mask is 0xFF >> 4, or 0x0F.
      c &= (0xFF >> (n + 1));
      for (int k = 1; k < n && good; ++k) {
        const uint8_t b = (uint8_t)s[i + k];
        good = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
      }
    }
    // Only one byte is consumed on an error, so decoding resumes at the very next byte and a valid
    // character there is not swallowed.
    if (!good) c = 0xFFFD, n = 1;
    i += n;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c > 0x10FFFF ? 0xFFFD : c));
    }
  }
  return out;
}

namespace {
void putUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}
}  // namespace

std::string LXUtf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Reverses the split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    putUtf8(out, c);
  }
  return out;
}

std::string LXLatin1ToUtf8(const std::string& s) {
  std::string out;
  // Latin-1 codes equal Unicode code points. The unsigned type matters: a sign-extended 0xE9 would
  // not become C3 A9.
  for (unsigned char c : s) putUtf8(out, c);
  return out;
}

// ---- writer ----

void TLXSnapWriter::Raw(const void* p, int64_t n) {
  if (fOk && n > 0) fOk = fS.WriteAll(p, n);
}

void TLXSnapWriter::I32(int32_t v) {
  uint8_t b[4];
  // Shifting, rather than copying memory, fixes the byte order whatever the host.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(uint32_t(v) >> (8 * i));
  Raw(b, 4);
}

void TLXSnapWriter::I64(int64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
  Raw(b, 8);
}

void TLXSnapWriter::Dbl(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  I64((int64_t)u);
}

void TLXSnapWriter::AStr(const std::string& bytes) {
  I32((int32_t)bytes.size());
  Raw(bytes.data(), (int64_t)bytes.size());
}

void TLXSnapWriter::WStr(const std::string& utf8) {
  const std::u16string w = LXUtf8ToUtf16(utf8);
  // The stored length counts UTF-16 units, not bytes, so a character beyond U+FFFF counts as two.
  I32((int32_t)w.size());
  std::string b(w.size() * 2, '\0');
  for (size_t i = 0; i < w.size(); ++i) {
    b[2 * i] = char(w[i] & 0xFF);
    b[2 * i + 1] = char(w[i] >> 8);
  }
  Raw(b.data(), (int64_t)b.size());
}

// ---- reader ----

void TLXSnapReader::Fail(const std::string& why) {
  // Keeps the first reason; later failures are mostly its consequences.
  if (fOk) fError = why;
  fOk = false;
}

bool TLXSnapReader::Raw(void* p, int64_t n) {
  if (!fOk) {
    // Callers return their buffers without checking, so these must hold defined bytes even after a
    // failure.
    std::memset(p, 0, (size_t)n);
    return false;
  }
  if (!fS.ReadExact(p, n)) {
    std::memset(p, 0, (size_t)n);
    Fail("the stream ends early");
    return false;
  }
  return true;
}

// Called before a buffer is sized from a stored length, so a damaged length fails here instead of
// causing a huge allocation.
bool TLXSnapReader::Fits(int64_t n) {
  if (!fOk) return false;
  if (n < 0 || n > fS.Remaining()) {
    Fail("a length runs past the end of the stream");
    return false;
  }
  return true;
}

// Skips by reading, so the source need not be able to seek.
bool TLXSnapReader::Skip(int64_t n) {
  uint8_t buf[256];
  while (n > 0 && fOk) {
    const int64_t k = std::min<int64_t>(n, sizeof buf);
    Raw(buf, k);
    n -= k;
  }
  return fOk;
}

uint8_t TLXSnapReader::Byte() {
  uint8_t v = 0;
  Raw(&v, 1);
  return v;
}

int32_t TLXSnapReader::I32() {
  uint8_t b[4];
  Raw(b, 4);
  return (int32_t)(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t TLXSnapReader::I64() {
  uint8_t b[8];
  Raw(b, 8);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return (int64_t)v;
}

double TLXSnapReader::Dbl() {
  const uint64_t u = (uint64_t)I64();
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

std::string TLXSnapReader::AStr(int64_t maxLen) {
  const int32_t n = I32();
  if (!fOk) return {};
  if (n < 0 || n > maxLen) {
    Fail("a text length is out of range");
    return {};
  }
  if (!Fits(n)) return {};
  std::string s((size_t)n, '\0');
  Raw(s.data(), n);
  return fOk ? s : std::string();
}

std::string TLXSnapReader::WStr(int64_t maxUnits) {
  const int32_t n = I32();
  if (!fOk) return {};
  if (n < 0 || n > maxUnits) {
    Fail("a text length is out of range");
    return {};
  }
  // Widened to 64 bits before doubling, since twice a large 32-bit count would overflow.
  if (!Fits(2 * (int64_t)n)) return {};
  std::string b((size_t)n * 2, '\0');
  if (!Raw(b.data(), 2 * (int64_t)n)) return {};
  std::u16string w((size_t)n, u'\0');
  for (int32_t i = 0; i < n; ++i) w[i] = char16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
  return LXUtf16ToUtf8(w);
}

// ---- zlib writer ----

struct TLXZWriteStream::Impl {
  z_stream z{};
  bool init = false;
  uint8_t out[1 << 16];
};

TLXZWriteStream::TLXZWriteStream(TLXStream& target) : fImpl(std::make_unique<Impl>()), fTarget(target) {
  fImpl->init = deflateInit2(&fImpl->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  fOk = fImpl->init;
}

TLXZWriteStream::~TLXZWriteStream() {
  if (fImpl->init) deflateEnd(&fImpl->z);
}

int64_t TLXZWriteStream::Write(const void* buf, int64_t count) {
  if (!fOk || fDone || count <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  int64_t left = count;
  while (left > 0 && fOk) {
    // zlib counts input in a uInt, so a 64-bit length is fed in pieces of at most 1 GiB.
    const uInt k = (uInt)std::min<int64_t>(left, 1 << 30);
    fImpl->z.next_in = const_cast<Bytef*>(p);
    fImpl->z.avail_in = k;
    // Ends once the input is taken in; zlib may still hold output back, which appears on later
    // writes or in Finish.
    while (fImpl->z.avail_in > 0 && fOk) {
      fImpl->z.next_out = fImpl->out;
      fImpl->z.avail_out = sizeof fImpl->out;
      if (deflate(&fImpl->z, Z_NO_FLUSH) == Z_STREAM_ERROR) fOk = false;
      const int64_t have = (int64_t)(sizeof fImpl->out - fImpl->z.avail_out);
      if (fOk && have > 0) fOk = fTarget.WriteAll(fImpl->out, have);
    }
    p += k;
    left -= k;
  }
  if (!fOk) return 0;
  fIn += count;
  return count;
}

int64_t TLXZWriteStream::Seek(int64_t offset, TLXSeekOrigin origin) {
  // Only the position can be asked for; a compressed stream cannot move.
  return (offset == 0 && origin != soBeginning) || (origin == soBeginning && offset == fIn) ? fIn : -1;
}

bool TLXZWriteStream::Finish() {
  // A repeated call returns the first result and writes no second trailer.
  if (fDone) return fOk;
  fDone = true;
  if (!fOk) return false;
  fImpl->z.next_in = nullptr;
  fImpl->z.avail_in = 0;
  int rc;
  do {
    fImpl->z.next_out = fImpl->out;
    fImpl->z.avail_out = sizeof fImpl->out;
    // Z_FINISH is repeated with a fresh buffer until Z_STREAM_END, because the pending data may
    // exceed one buffer.
    rc = deflate(&fImpl->z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) return fOk = false;
    const int64_t have = (int64_t)(sizeof fImpl->out - fImpl->z.avail_out);
    if (have > 0 && !fTarget.WriteAll(fImpl->out, have)) return fOk = false;
  } while (rc != Z_STREAM_END);
  return true;
}

// ---- zlib reader ----

struct TLXZReadStream::Impl {
  z_stream z{};
  bool init = false;
  uint8_t in[1 << 16];
};

TLXZReadStream::TLXZReadStream(TLXStream& source) : fImpl(std::make_unique<Impl>()), fSource(source) {
  fImpl->init = inflateInit(&fImpl->z) == Z_OK;
  fOk = fImpl->init;
}

TLXZReadStream::~TLXZReadStream() {
  if (fImpl->init) inflateEnd(&fImpl->z);
}

int64_t TLXZReadStream::Read(void* buf, int64_t count) {
  if (!fOk || fEnd || count <= 0) return 0;
  uint8_t* p = static_cast<uint8_t*>(buf);
  int64_t got = 0;
  while (got < count && fOk && !fEnd) {
    // Refilled only when used up, as next_in points into this same buffer.
    if (fImpl->z.avail_in == 0) {
      const int64_t n = fSource.Read(fImpl->in, sizeof fImpl->in);
      if (n <= 0) {
        fOk = false;  // the compressed body ends before its trailer
        break;
      }
      fImpl->z.next_in = fImpl->in;
      fImpl->z.avail_in = (uInt)n;
    }
    const uInt want = (uInt)std::min<int64_t>(count - got, 1 << 30);
    fImpl->z.next_out = p + got;
    fImpl->z.avail_out = want;
    const int rc = inflate(&fImpl->z, Z_NO_FLUSH);
    // Counted before the result code is judged, so bytes decoded ahead of an error are still
    // returned.
    got += want - fImpl->z.avail_out;
    // Z_BUF_ERROR only means no progress: with input or output exhausted the loop carries on, with
    // both left it is a failure.
    if (rc == Z_STREAM_END) fEnd = true;
    else if (rc != Z_OK && rc != Z_BUF_ERROR) fOk = false;
    else if (rc == Z_BUF_ERROR && fImpl->z.avail_in != 0 && fImpl->z.avail_out != 0) fOk = false;
  }
  fOut += got;
  return got;
}

int64_t TLXZReadStream::Seek(int64_t offset, TLXSeekOrigin origin) {
  // Seeking from the end gives -1, which lies below fOut and is refused.
  int64_t target = origin == soBeginning ? offset : origin == soCurrent ? fOut + offset : -1;
  if (target == fOut) return fOut;
  if (target < fOut) return -1;  // inflating cannot go back
  uint8_t buf[4096];
  // Moves forward by decoding and discarding. If the data ends first, the position reached is
  // returned, so callers must compare it with their target.
  while (fOut < target) {
    if (Read(buf, std::min<int64_t>(sizeof buf, target - fOut)) <= 0) break;
  }
  return fOut;
}

int64_t TLXZReadStream::Size() {
  // Past this test the result is an upper bound, not the true size: 100 compressed bytes left give
  // fOut + 108096.
  if (!fOk || fEnd) return fOut;
  // Deflate's best ratio is a little over 1032:1; a small constant covers the block overhead.
  const int64_t compressed = (int64_t)fImpl->z.avail_in + std::max<int64_t>(0, fSource.Remaining());
  // Tested by division so the multiplication cannot overflow.
  const int64_t bound = compressed > (std::numeric_limits<int64_t>::max() - 4096) / 1040
                            ? std::numeric_limits<int64_t>::max() / 2
                            : compressed * 1040 + 4096;
  return fOut + bound;
}

void TLXZReadStream::Finish() {
  // Give back the input read ahead past the end of the zlib stream.
  if (fImpl->init && fImpl->z.avail_in > 0) fSource.Seek(-(int64_t)fImpl->z.avail_in, soCurrent);
  // Makes a second call harmless; otherwise the source would be moved back twice.
  fImpl->z.avail_in = 0;
}

// ---- atomic save ----

bool LXSaveFileAtomically(const std::string& fileName, const std::function<bool(TLXStream&)>& write,
                          std::string* error) {
  // The project's one way of replacing a file (links, hard links and devices included).
  TLXSaveFile save(fileName);
  if (!save.Begin(error)) return false;
  bool ok;
  {
    // The inner block ends the stream's life before the temporary file is discarded or committed.
    TLXFileStream f(save.TempPath(), fmOpenReadWrite);
    ok = f.IsOpen();
    // An exception from the callback counts as a failed write, so the temporary file is still
    // discarded.
    try {
      ok = ok && write(f);
    } catch (...) {
      ok = false;
    }
    ok = ok && f.Flush();
  }
  if (!ok) {
    save.Discard();
    if (error) *error = "writing " + fileName + " failed";
    return false;
  }
  return save.Commit(error);
}
