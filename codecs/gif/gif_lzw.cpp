/*
 * Decodes and encodes GIF's LZW codes, first on plain memory and then on streams. The decoder
 * keeps no string table of its own: a code is a position and length in the output already written,
 * so output must stay in place while decoding runs. The encoder finds known strings through a hash
 * table and packs codes into sub-blocks. Both sides must widen their codes at the same moment, or
 * every later code is misread. Interlacing is a row permutation applied around the codec, after
 * decoding and before encoding.
 */
#include "codecs/gif/gif_lzw.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxCodes = 4096;

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts only (x86-64, aarch64)
}

// Copies len bytes from out[from] to out[to] (from + len <= to); room is how many bytes may be
// written at out[to] (at least len) — when it allows, whole 8-byte words are moved.
inline void copyBack(uint8_t* out, size_t from, size_t to, size_t len, size_t room) {
  size_t dist = to - from;
  // Rounding len up to whole words may move bytes beyond the string: len 5 moves 8 if room allows,
  // and the 3 extra land where the next string will go. A distance of at least 8 keeps each word's
  // source and target from overlapping, as memcpy requires.
  if (dist >= 8 && room >= ((len + 7) & ~size_t(7))) {
    uint8_t* d = out + to;
    const uint8_t* s = out + from;
    for (size_t i = 0; i < len; i += 8) std::memcpy(d + i, s + i, 8);
  } else {
    std::memmove(out + to, out + from, len);
  }
}

}  // namespace

TLXLZWDecodeResult LXLZWDecode(const uint8_t* src, size_t srcLen, int minCodeSize, uint8_t* out, size_t outLen) {
  TLXLZWDecodeResult r;
  // A minimum size of 11 starts at 12-bit codes, the widest the 4096-entry tables can serve. The
  // outLen test also lets the loop write its first byte without checking for room.
  if (minCodeSize < 1 || minCodeSize > 11 || !out || outLen == 0) { r.invalid = true; return r; }
  // Each code's string is a run already present in the output: where it starts and how long.
  static thread_local uint32_t pos[kMaxCodes];
  // The tables need no clearing between calls: a code is looked up only when it is below next, and
  // those entries were written since the last clear code.
  static thread_local uint16_t len[kMaxCodes];
  const int clear = 1 << minCodeSize, eoi = clear + 1;
  int width = minCodeSize + 1, next = clear + 2;
  uint32_t mask = (1u << width) - 1;
  int prev = -1;
  size_t prevPos = 0, prevLen = 0;
  uint64_t bits = 0;
  int nbits = 0;
  size_t ip = 0, op = 0;
  for (;;) {
    if (nbits < width) {
      if (ip + 8 <= srcLen) {
        // Tops the buffer up to at least 56 bits in one load. With nbits = 5, ip moves 7 bytes and
        // 5 | 56 = 61 = 5 + 7 * 8. Bits loaded above nbits belong to bytes not yet counted; the
        // next load ORs the same values over them, so they do no harm.
        bits |= load64(src + ip) << nbits;
        ip += (63 - nbits) >> 3;
        nbits |= 56;
      } else {
        while (nbits < width && ip < srcLen) { bits |= uint64_t(src[ip++]) << nbits; nbits += 8; }
        if (nbits < width) break;  // data ran out
      }
    }
    int code = int(bits & mask);
    bits >>= width;
    nbits -= width;
    if (code == clear) {
      width = minCodeSize + 1;
      mask = (1u << width) - 1;
      next = clear + 2;
      // The first code after a clear has no predecessor, so it defines no table entry.
      prev = -1;
      continue;
    }
    if (code == eoi) { r.sawEnd = true; break; }
    size_t start = op, slen;
    if (prev < 0) {
      if (code >= clear) code = 0;  // a first code must be a root; damaged files get index 0
      out[op++] = uint8_t(code);
      slen = 1;
    } else {
      size_t room = outLen - op;
      if (code < clear) {
        out[op++] = uint8_t(code);
        slen = 1;
      } else if (code < next) {
        slen = len[code];
        size_t n = std::min(slen, room);
        copyBack(out, pos[code], op, n, room);
        op += n;
        if (n < slen) { r.produced = op; return r; }
      } else if (code == next && next < kMaxCodes) {
        // The string being defined: the previous one plus its own first byte.
        slen = prevLen + 1;
        size_t n = std::min(prevLen, room);
        copyBack(out, prevPos, op, n, room);
        op += n;
        // The full test must come before the extra byte is appended, since prevLen bytes may have
        // filled the output exactly.
        if (n < prevLen || op >= outLen) { r.produced = op; return r; }
        out[op++] = out[prevPos];
      } else {
        r.invalid = true;
        break;
      }
      // The new entry is the previous string plus the byte that follows it in the output, which is
      // the first byte of the current string. If AB lies at 0 and C at 2, the entry is position 0,
      // length 3. Once 4096 codes exist the table stays frozen until a clear code.
      if (next < kMaxCodes) {
        pos[next] = uint32_t(prevPos);
        len[next] = uint16_t(prevLen + 1);
        ++next;
        if (next == (1 << width) && width < 12) { ++width; mask = (1u << width) - 1; }
      }
    }
    prev = code;
    prevPos = start;
    prevLen = slen;
    if (op >= outLen) break;
  }
  r.produced = op;
  return r;
}

namespace {

// Bit packer writing 254-byte data sub-blocks.
struct BlockWriter {
  std::vector<uint8_t>& out;
  uint8_t block[255];
  int n = 0;
  uint32_t acc = 0;
  int nacc = 0;
  explicit BlockWriter(std::vector<uint8_t>& o) : out(o) {}
  void byte(uint8_t b) {
    block[n++] = b;
    if (n == 254) flushBlock();
  }
  void flushBlock() {
    // An empty block must not be written, because its length byte 0 would end the image data.
    if (!n) return;
    out.push_back(uint8_t(n));
    out.insert(out.end(), block, block + n);
    n = 0;
  }
  // At most 7 bits are left from the previous call, so with a 12-bit code acc holds no more than
  // 19.
  void code(int c, int width) {
    acc |= uint32_t(c) << nacc;
    nacc += width;
    while (nacc >= 8) { byte(uint8_t(acc)); acc >>= 8; nacc -= 8; }
  }
  // Pads the last partial byte with zero bits and writes the terminator, so it must be the last
  // call.
  void finish() {
    if (nacc > 0) byte(uint8_t(acc));
    acc = 0;
    nacc = 0;
    flushBlock();
    out.push_back(0);
  }
};

// More slots than the 4096 possible codes, so a probe always meets a free slot and ends.
constexpr int kHSize = 5003;

}  // namespace

void LXLZWEncodeGIF(const uint8_t* pixels, size_t count, int bits, std::vector<uint8_t>& out) {
  // GIF has no minimum code size below 2, so 1-bit images are coded with 2.
  const int minCode = std::clamp(bits, 2, 8);
  out.push_back(uint8_t(minCode));
  BlockWriter w(out);
  const int clear = 1 << minCode, eoi = clear + 1;
  int width = minCode + 1, next = clear + 2;
  static thread_local int32_t htab[kHSize];
  static thread_local uint16_t codetab[kHSize];
  std::fill(htab, htab + kHSize, -1);
  w.code(clear, width);
  if (count == 0) {
    w.code(eoi, width);
    w.finish();
    return;
  }
  // Masking keeps a pixel value from colliding with the clear and end codes.
  const uint8_t limit = uint8_t((1 << minCode) - 1);
  // Widens after the code is written and before the caller adds its table entry, since the
  // decoder's table runs one entry behind. With minCode 2 the third code after a clear still takes
  // 3 bits and the fourth takes 4.
  auto emit = [&](int c) {
    w.code(c, width);
    if (next >= (1 << width) && width < 12) ++width;
  };
  int ent = pixels[0] & limit;
  for (size_t k = 1; k < count; ++k) {
    int c = pixels[k] & limit;
    // The pixel sits above the 12 bits of the prefix code, so different pairs get different keys,
    // and none equals the free mark -1.
    int32_t key = (c << 12) + ent;
    int i = (c << 4) ^ ent;
    if (htab[i] == key) { ent = codetab[i]; continue; }
    if (htab[i] >= 0) {
      int disp = i == 0 ? 1 : kHSize - i;
      bool found = false;
      do {
        i -= disp;
        if (i < 0) i += kHSize;
        if (htab[i] == key) { found = true; break; }
      } while (htab[i] >= 0);
      if (found) { ent = codetab[i]; continue; }
    }
    emit(ent);
    ent = c;
    if (next < kMaxCodes - 1) {
      codetab[i] = uint16_t(next++);
      htab[i] = key;
    } else {
      // The table is full: clear it on both sides. ent already holds the current pixel and becomes
      // the first code after the clear.
      w.code(clear, width);
      std::fill(htab, htab + kHSize, -1);
      next = clear + 2;
      width = minCode + 1;
    }
  }
  // Goes through emit so that the end code gets the width the decoder will expect.
  emit(ent);
  w.code(eoi, width);
  w.finish();
}

std::vector<int> LXGIFInterlaceOrder(int height) {
  std::vector<int> order;
  order.reserve(height > 0 ? height : 0);
  // For height 10 the passes give rows 0 8, 4, 2 6, and 1 3 5 7 9.
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int y = start[p]; y < height; y += step[p]) order.push_back(y);
  return order;
}

bool GIFDecodeLZW(TLXStream& s, int rows, int rowLen, bool raw, uint8_t* out, bool interlaced) {
  if (rows <= 0 || rowLen <= 0 || !out) return false;
  int64_t startPos = s.Position();
  std::vector<uint8_t> codes;
  int minCode = 8;
  if (raw) {
    int64_t n = s.Remaining();
    codes.resize((size_t)n);
    if (n > 0 && s.Read(codes.data(), n) != n) { s.SetPosition(startPos); return false; }
  } else {
    uint8_t b;
    if (!s.ReadExact(&b, 1)) { s.SetPosition(startPos); return false; }
    minCode = b;
    for (;;) {
      uint8_t n;
      // A missing length byte counts as the terminator, and a short block keeps the bytes it got,
      // so a cut stream is decoded as far as it goes.
      if (!s.ReadExact(&n, 1) || n == 0) break;
      size_t at = codes.size();
      codes.resize(at + n);
      int64_t got = s.Read(codes.data() + at, n);
      if (got < n) { codes.resize(at + (size_t)std::max<int64_t>(got, 0)); break; }
    }
  }
  if (minCode < 2 || minCode > 9) { s.SetPosition(startPos); return false; }
  size_t total = (size_t)rows * (size_t)rowLen;
  std::vector<uint8_t> linear;
  uint8_t* dst = out;
  // Stored rows cannot be decoded straight into their image places, because the decoder copies
  // from its own contiguous output.
  if (interlaced) { linear.assign(total, 0); dst = linear.data(); }
  auto r = LXLZWDecode(codes.data(), codes.size(), minCode, dst, total);
  if (interlaced) {
    auto order = LXGIFInterlaceOrder(rows);
    for (int i = 0; i < rows; ++i) std::memcpy(out + (size_t)order[i] * rowLen, dst + (size_t)i * rowLen, (size_t)rowLen);
  }
  if (r.produced == 0) { s.SetPosition(startPos); return false; }
  return true;
}

bool GIFEncodeLZW(TLXStream& s, int height, int width, int bits, const uint8_t* pixels, bool interlaced) {
  if (height <= 0 || width <= 0 || !pixels) return false;
  std::vector<uint8_t> buf, data;
  const uint8_t* src = pixels;
  if (interlaced) {
    buf.resize((size_t)width * height);
    auto order = LXGIFInterlaceOrder(height);
    for (int i = 0; i < height; ++i) std::memcpy(buf.data() + (size_t)i * width, pixels + (size_t)order[i] * width, (size_t)width);
    src = buf.data();
  }
  LXLZWEncodeGIF(src, (size_t)width * height, bits, data);
  return s.WriteAll(data.data(), (int64_t)data.size());
}
