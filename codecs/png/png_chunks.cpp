/*
 * Walks the chunks of a PNG stream and collects its metadata: text, EXIF, XMP and the colour
 * profile. Each header gives a length; a metadata payload is read and parsed, other chunks are
 * passed over, and the walk seeks to the next header from that length. A payload that does not
 * parse therefore costs only its own chunk. The three text forms are brought to a keyword and a
 * value, which one function then stores and routes by keyword. The stream position is put back
 * before returning, so decoding can start from the same place.
 */
#include "codecs/png/png_codec.h"
#include "platform/byte_view.h"
#include "codecs/jpeg/jpeg_exif.h"
#include <cstring>
#include <zlib.h>

namespace {

constexpr uint32_t kMaxMetaChunk = 16u << 20;    // eXIf, text and iCCP chunks read for metadata
constexpr size_t kMaxInflated = 16u << 20;       // what a compressed text or profile may grow to

// Inflates a zlib stream, refusing output beyond the cap (decompression bombs).
bool inflateCapped(const uint8_t* src, size_t n, std::string& out) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = (uInt)n;
  char buf[16384];
  int r;
  // A full output buffer can mean that more output is pending although the input is used up, so
  // the loop also goes on in that case.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) break;
    out.append(buf, sizeof buf - z.avail_out);
    // Tested after each piece, so out passes the cap by at most one 16384-byte buffer before the
    // stream is refused.
    if (out.size() > kMaxInflated) { r = Z_MEM_ERROR; break; }
  } while (r != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
  inflateEnd(&z);
  // Only a stream that reaches its own end counts. After a failure out may hold partial data, so
  // callers test the result before using it.
  return r == Z_STREAM_END;
}

// Bytes from 0x80 up become two: E9 turns into C3 A9.
std::string latin1ToUtf8(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c < 0x80) o += (char)c;
    else { o += (char)(0xC0 | (c >> 6)); o += (char)(0x80 | (c & 0x3F)); }
  }
  return o;
}

// The "Raw profile type" text form: a line with the kind, a line with the length, then hex.
bool decodeRawProfile(const std::string& t, std::vector<uint8_t>& out) {
  out.clear();
  size_t i = 0;
  auto skipSpace = [&] { while (i < t.size() && isspace((unsigned char)t[i])) ++i; };
  skipSpace();
  while (i < t.size() && !isspace((unsigned char)t[i])) ++i;  // kind
  skipSpace();
  uint64_t len = 0;
  while (i < t.size() && isdigit((unsigned char)t[i])) {
    len = len * 10 + (t[i++] - '0');
    // Checked at every digit, so a long row of digits cannot overflow len.
    if (len > kMaxInflated) return false;
  }
  // Each byte takes two hex digits, so a length above the text size cannot be met and is refused
  // before memory is reserved.
  if (len == 0 || len > t.size()) return false;
  out.reserve((size_t)len);
  int hi = -1;
  for (; i < t.size() && out.size() < len; ++i) {
    const char c = t[i];
    int v = isdigit((unsigned char)c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    // Line breaks and other characters between digits are skipped; hi survives them, so a pair may
    // be split across lines.
    if (v < 0) continue;
    if (hi < 0) hi = v;
    else { out.push_back(uint8_t(hi << 4 | v)); hi = -1; }
  }
  return out.size() == len;
}

// Every text goes into the parallel key and value lists, where equal indexes belong together. Text
// that fills EXIF or XMP stops there; the rest, including a profile that fails to decode, is also
// kept as "key=value".
void textChunk(const std::string& key, const std::string& value, TIOParams& params) {
  params.PNG_TextKeys.push_back(key);
  params.PNG_TextValues.push_back(value);
  std::vector<uint8_t> raw;
  if (key == "Raw profile type exif" || key == "Raw profile type APP1") {
    if (decodeRawProfile(value, raw) && LXReadEXIF(raw.data(), raw.size(), params, false)) return;
  } else if (key == "XML:com.adobe.xmp") {
    params.XMP_Info = value;
    return;
  } else if (key == "Raw profile type xmp") {
    if (decodeRawProfile(value, raw)) {
      params.XMP_Info.assign(raw.begin(), raw.end());
      return;
    }
  }
  params.PNG_Chunks.push_back(key + "=" + value);
}

void parseText(const char* type, const std::vector<uint8_t>& d, TIOParams& params) {
  const char* p = reinterpret_cast<const char*>(d.data());
  const size_t n = d.size();
  // The payload need not contain a zero, hence the bounded search. An empty keyword, or one
  // without its terminating zero, drops the chunk.
  const size_t k = strnlen(p, n);
  if (k == 0 || k >= n) return;
  const std::string key = latin1ToUtf8(std::string(p, k));
  std::string value;
  if (!std::strcmp(type, "tEXt")) {
    value = latin1ToUtf8(std::string(p + k + 1, n - k - 1));
  } else if (!std::strcmp(type, "zTXt")) {
    // Needs the compression method byte after the keyword's zero; only method 0, deflate, is read.
    if (k + 2 > n || d[k + 1] != 0) return;
    std::string z;
    if (!inflateCapped(d.data() + k + 2, n - k - 2, z)) return;
    value = latin1ToUtf8(z);
  } else {  // iTXt: flag, method, language, translated keyword, UTF-8 text
    size_t i = k + 1;
    if (i + 2 > n) return;
    const bool compressed = d[i] != 0;
    i += 2;
    for (int skip = 0; skip < 2; ++skip) {
      const size_t l = strnlen(p + i, n - i);
      // Both strings must end with a zero inside the chunk. That keeps i at or below n, and i
      // equal to n means an empty text.
      if (i + l >= n) return;
      i += l + 1;
    }
    if (compressed) {
      if (!inflateCapped(d.data() + i, n - i, value)) return;
    } else {
      value.assign(p + i, n - i);
    }
  }
  textChunk(key, value, params);
}

}  // namespace

// Returns false only for a wrong signature. A walk cut short by damage still returns true and
// keeps what was gathered.
bool PNGScanChunks(TLXStream& s, TIOParams& params) {
  const int64_t start = s.Position();
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t sig[8];
  if (!s.ReadExact(sig, 8) || std::memcmp(sig, kSig, 8) != 0) {
    s.SetPosition(start);
    return false;
  }
  // Cleared only once the signature matches, so a stream of another kind leaves the lists as they
  // were.
  params.PNG_TextKeys.clear();
  params.PNG_TextValues.clear();
  params.PNG_Chunks.clear();
  const int64_t size = s.Size();
  uint8_t hdr[8];
  while (s.ReadExact(hdr, 8)) {
    const uint32_t len = LXBE32(hdr);
    char type[5] = {(char)hdr[4], (char)hdr[5], (char)hdr[6], (char)hdr[7], 0};
    if (!std::strcmp(type, "IEND")) break;
    const int64_t pos = s.Position();
    // A length beyond the file (or the PNG limit of 2^31 - 1) ends the scan: nothing is allocated for it.
    if (len > 0x7FFFFFFFu || (int64_t)len + 4 > size - pos) break;
    const bool meta = !std::strcmp(type, "eXIf") || !std::strcmp(type, "tEXt") || !std::strcmp(type, "zTXt") ||
                      !std::strcmp(type, "iTXt") || !std::strcmp(type, "iCCP");
    // An empty metadata chunk carries nothing to parse.
    if (meta && len > 0 && len <= kMaxMetaChunk) {
      std::vector<uint8_t> d(len);
      if (!s.ReadExact(d.data(), len)) break;
      if (!std::strcmp(type, "eXIf")) {
        LXReadEXIF(d.data(), d.size(), params, false);
      } else if (!std::strcmp(type, "iCCP")) {
        const size_t k = strnlen(reinterpret_cast<const char*>(d.data()), d.size());
        std::string icc;
        // Skips the profile name, its zero and the method byte: with the name "sRGB", k is 4 and
        // the compressed data start at byte 6. A name without a zero fails the size test.
        if (k + 2 <= d.size() && inflateCapped(d.data() + k + 2, d.size() - k - 2, icc))
          params.InputICCProfile->LoadFromBuffer(icc.data(), icc.size());
      } else {
        parseText(type, d, params);
      }
    }
    // Counted from the start of the payload, so it does not matter how much was read; the 4 is the
    // checksum. In a file starting at 0, the 13 bytes of IHDR begin at 16 and the next header is
    // at 33.
    s.SetPosition(pos + len + 4);
  }
  s.SetPosition(start);
  return true;
}
