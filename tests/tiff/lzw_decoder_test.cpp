// The LZW decoders against the straightforward one they replaced (kept here as the oracle): random
// and hand-made code streams of every variant, read in chunks of many sizes (the whole-strip
// decoder: strips of many sizes), must give the same bytes, the same end and the same failure.
#include "codecs/common/bitrev.h"
#include "codecs/common/lzw.h"
#include "codecs/common/lzw_strip.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>

namespace {

// The table-walking decoder: every string spelled out backwards from its prefix chain.
class TOracle {
public:
  void Begin(std::span<const uint8_t> data, TLXLZWVariant variant = lzwTIFF, int minCodeSize = 8,
             bool reverseBits = false);
  size_t Read(std::span<uint8_t> out);
  bool Failed() const { return fFailed; }
  bool Ended() const { return fEnded; }
  TLXLZWVariant Variant() const { return fVariant; }

private:
  void ResetTable();
  static constexpr int kTableSize = 4096;
  // An entry's string is that of its prefix code followed by its suffix byte. The first byte and
  // the length are kept beside them, so making a new entry needs no walk down the chain.
  uint16_t fPrefix[kTableSize];
  uint8_t fSuffix[kTableSize];
  uint8_t fFirst[kTableSize];
  uint16_t fLength[kTableSize];
  // Borrowed from Begin(): the caller's bytes must stay alive and in place until the last Read().
  const uint8_t* fData = nullptr;
  size_t fSize = 0, fBytePos = 0;
  // Unread bits sit in the low fAccBits bits for both bit orders. A refill of 32 bits happens with
  // at most 11 left, so 43 bits are the most it holds.
  uint64_t fAcc = 0;
  int fAccBits = 0;
  bool fMSB = true, fReverse = false;
  TLXLZWVariant fVariant = lzwTIFF;
  int fRootBits = 8, fClear = 256, fEOI = 257, fFirstFree = 258;
  // fPrev is the last code read, -1 at the start and after Clear: the next code then must be a
  // root and makes no entry.
  int fNextFree = 258, fWidth = 9, fPrev = -1;
  bool fEnded = false, fFailed = false;
  // Holds a string that did not fit the caller's buffer. The longest possible is 4093 bytes, from
  // a root size of 1 where entries 4 to 4095 build on one another.
  uint8_t fPending[kTableSize];
  size_t fPendingPos = 0, fPendingLen = 0;
};

void TOracle::Begin(std::span<const uint8_t> src, TLXLZWVariant variant, int minCodeSize, bool reverseBits) {
  const uint8_t* const data = src.data();
  fData = data;
  fSize = data ? src.size() : 0;
  fBytePos = 0;
  fAcc = 0;
  fAccBits = 0;
  fReverse = reverseBits;
  fEnded = fFailed = false;
  fPendingPos = fPendingLen = 0;
  if (variant == lzwTIFF && fSize >= 2) {
    uint8_t b0 = data[0], b1 = data[1];
    if (reverseBits) { b0 = LXBitReverseTable[b0]; b1 = LXBitReverseTable[b1]; }
    // These nine bits are Clear (256) packed LSB first. With reversed data the bytes must be
    // turned round before the test, as they are on reading.
    if (b0 == 0 && (b1 & 1)) variant = lzwCompat;
  }
  fVariant = variant;
  fMSB = variant == lzwTIFF;
  // The clamp keeps the first width, one more than the root size, within 2 to 12 bits and Clear at
  // no more than 2048, inside the table.
  fRootBits = variant == lzwGIF ? std::clamp(minCodeSize, 1, 11) : 8;
  fClear = 1 << fRootBits;
  fEOI = fClear + 1;
  fFirstFree = fClear + 2;
  for (int i = 0; i < fClear; ++i) {
    fPrefix[i] = 0;
    fSuffix[i] = fFirst[i] = (uint8_t)i;
    fLength[i] = 1;
  }
  ResetTable();
}

// Old entries are left in place: lowering fNextFree is enough, since no code at or above it is
// looked up before being written again.
void TOracle::ResetTable() {
  fNextFree = fFirstFree;
  fWidth = fRootBits + 1;
  fPrev = -1;
}

// Delivers pending bytes first, then decodes until dst is full. A count below the size asked for
// means the stream has ended or failed, and decodeWith() stops on that.
size_t TOracle::Read(std::span<uint8_t> dst) {
  uint8_t* const out = dst.data();
  const size_t wanted = dst.size();
  size_t produced = 0;
  if (fPendingPos < fPendingLen) {
    size_t n = std::min(wanted, fPendingLen - fPendingPos);
    std::memcpy(out, fPending + fPendingPos, n);
    fPendingPos += n;
    produced = n;
  }
  if (produced >= wanted || fEnded) return produced;
  // The hot loop works on locals; the state is stored back at the end.
  const bool msb = fMSB, rev = fReverse;
  const uint8_t* const data = fData;
  const size_t size = fSize;
  size_t pos = fBytePos;
  uint64_t acc = fAcc;
  int bits = fAccBits, width = fWidth, nextFree = fNextFree, prev = fPrev;
  const int clear = fClear, eoi = fEOI, firstFree = fFirstFree, rootBits = fRootBits;
  uint16_t* const prefix = fPrefix;
  uint8_t* const suffix = fSuffix;
  uint8_t* const first = fFirst;
  uint16_t* const length = fLength;
  while (produced < wanted) {
    // Next code.
    if (bits < width) {
      if (pos + 4 <= size && !rev) {
        if (msb) acc = (acc << 32) | ((uint64_t)data[pos] << 24 | (uint64_t)data[pos + 1] << 16 | (uint64_t)data[pos + 2] << 8 | data[pos + 3]);
        else acc |= ((uint64_t)data[pos] | (uint64_t)data[pos + 1] << 8 | (uint64_t)data[pos + 2] << 16 | (uint64_t)data[pos + 3] << 24) << bits;
        pos += 4;
        bits += 32;
      } else {
        while (bits < width && pos < size) {
          uint8_t b = data[pos++];
          if (rev) b = LXBitReverseTable[b];
          if (msb) acc = (acc << 8) | b;
          else acc |= (uint64_t)b << bits;
          bits += 8;
        }
        if (bits < width) { fEnded = true; break; }  // past the data: as EndOfInformation
      }
    }
    int code;
    if (msb) {
      bits -= width;
      code = (int)((acc >> bits) & ((1u << width) - 1));
      acc &= (1ull << bits) - 1;
    } else {
      code = (int)(acc & ((1u << width) - 1));
      acc >>= width;
      bits -= width;
    }
    if (code == eoi) { fEnded = true; break; }
    if (code == clear) {
      nextFree = firstFree;
      width = rootBits + 1;
      prev = -1;
      continue;
    }
    int len;
    if (prev < 0) {
      // With no previous code the table holds just roots, so a code above EOI cannot mean anything
      // yet. Clear and EOI were dealt with before.
      if (code >= clear) { fFailed = fEnded = true; break; }
      len = 1;
    } else if (code < nextFree) {
      len = length[code];
      // The new entry is the previous string plus the first byte of the current one: after 'A'
      // 'B', entry 258 is "AB". A full table takes no more entries, but its codes go on being
      // decoded.
      if (nextFree < kTableSize) {
        prefix[nextFree] = (uint16_t)prev;
        suffix[nextFree] = first[code];
        first[nextFree] = first[prev];
        length[nextFree] = (uint16_t)(length[prev] + 1);
        ++nextFree;
      }
    } else if (code == nextFree && nextFree < kTableSize) {
      // The code names the entry now being made, so its last byte is the first byte of the
      // previous string: after "ab" it means "aba". Its length can be read only once the entry is
      // stored.
      prefix[nextFree] = (uint16_t)prev;
      suffix[nextFree] = first[prev];
      first[nextFree] = first[prev];
      length[nextFree] = (uint16_t)(length[prev] + 1);
      ++nextFree;
      len = length[code];
    } else {
      fFailed = fEnded = true;  // code not yet in the table
      break;
    }
    // TIFF widens when the next free code reaches 511, 1023 and 2047, the other variants at 512,
    // 1024 and 2048. With a root size of 1 the first free code is 4, which two bits cannot hold,
    // so the width is 3 right after the first code.
    if (nextFree >= (msb ? (1 << width) - 1 : (1 << width)) && width < 12) ++width;
    prev = code;
    const size_t room = wanted - produced;
    uint8_t* dst;
    // A string that fits is spelled straight into the caller's buffer; otherwise it goes to
    // fPending whole, as it is built from its end and cannot stop halfway.
    if ((size_t)len <= room) dst = out + produced;
    else dst = fPending;
    if (len == 1) {
      *dst = suffix[code];
    } else {
      uint8_t* p = dst + len;
      int c = code;
      // Counted by length, since roots have prefix 0 and the chain has no end mark.
      for (int k = len; k > 0; --k) {
        *--p = suffix[c];
        c = prefix[c];
      }
    }
    if ((size_t)len <= room) {
      produced += len;
    } else {
      // With 2 bytes of room and a string of 5, two are copied here, fPendingPos is 2 and
      // fPendingLen 5, and the next Read starts with the other three.
      std::memcpy(out + produced, fPending, room);
      fPendingPos = room;
      fPendingLen = len;
      produced = wanted;
    }
  }
  fBytePos = pos;
  fAcc = acc;
  fAccBits = bits;
  fWidth = width;
  fNextFree = nextFree;
  fPrev = prev;
  return produced;
}

// Packs codes with the width rule of the variant (early change for TIFF, late for the others),
// tracking the table as a decoder would so that widths stay in step; `junk` codes are written
// as they are, whatever the table holds.
struct TCodeWriter {
  bool msb;
  int rootBits;
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  // next and prevValid follow the decoder's nextFree and prev. Should they drift, the widths would
  // differ and the following codes would be cut at the wrong bits.
  int bits = 0, width, next, prevValid = 0;
  TCodeWriter(bool m, int root) : msb(m), rootBits(root), width(root + 1), next((1 << root) + 2) {}
  void Put(int code) {
    // A code too large for the current width loses its upper bits. The test for Clear below uses
    // what is left, as that is what a decoder will see.
    code &= (1 << width) - 1;
    if (msb) {
      acc = (acc << width) | (uint64_t)code;
      bits += width;
      while (bits >= 8) { bits -= 8; out.push_back((uint8_t)(acc >> bits)); }
    } else {
      acc |= (uint64_t)code << bits;
      bits += width;
      while (bits >= 8) { out.push_back((uint8_t)acc); acc >>= 8; bits -= 8; }
    }
    const int clear = 1 << rootBits;
    if (code == clear) { width = rootBits + 1; next = clear + 2; prevValid = 0; return; }
    if (prevValid && next < 4096) ++next;
    prevValid = 1;
    if (next >= (msb ? (1 << width) - 1 : (1 << width)) && width < 12) ++width;
  }
  std::vector<uint8_t> Done() {
    if (bits) out.push_back(msb ? (uint8_t)(acc << (8 - bits)) : (uint8_t)acc);
    bits = 0;
    return out;
  }
};

// A random stream: mostly codes already in the table (long strings), some fresh (KwKwK) ones,
// Clear codes, and with `damage` codes beyond the table.
std::vector<uint8_t> randomStream(std::mt19937& rng, bool msb, int rootBits, size_t codes, bool damage,
                                  bool clearFirst) {
  TCodeWriter w(msb, rootBits);
  const int clear = 1 << rootBits;
  if (clearFirst) w.Put(clear);
  w.Put((int)(rng() % clear));
  for (size_t i = 1; i < codes; ++i) {
    // Out of 1000: 3 Clear, 57 roots, 60 the entry being made and, with damage, 5 past it; the
    // rest pick an entry already made, or a root while there is none.
    const unsigned r = rng() % 1000;
    int code;
    if (r < 3) code = clear;
    else if (r < 60) code = (int)(rng() % clear);
    else if (r < 120) code = w.next;  // the entry being made
    else if (damage && r < 125) code = w.next + 1 + (int)(rng() % 50);
    else code = w.next > clear + 2 ? clear + 2 + (int)(rng() % (w.next - clear - 2)) : (int)(rng() % clear);
    // The root goes out with the Clear, because another code there could fail the stream even
    // without damage.
    if (code == clear) { w.Put(clear); w.Put((int)(rng() % clear)); continue; }
    // next stands at 4096 once the table is full, which 12 bits would cut to 0; 4095 is the last
    // entry.
    w.Put(std::min(code, 4095));
  }
  if (rng() % 2) w.Put(clear + 1);
  return w.Done();
}

struct TResult {
  std::vector<uint8_t> bytes;
  std::vector<size_t> perCall;
  bool failed, ended;
  TLXLZWVariant variant;
};

template <class D>
TResult decodeWith(const std::vector<uint8_t>& data, TLXLZWVariant v, int root, bool rev, size_t chunk, size_t cap) {
  D d;
  d.Begin(data, v, root, rev);
  TResult r;
  std::vector<uint8_t> buf(chunk);
  while (r.bytes.size() < cap) {
    const size_t want = std::min(chunk, cap - r.bytes.size());
    // A byte counted but not written then reads 0xCD instead of passing as a leftover of the
    // previous chunk.
    std::fill(buf.begin(), buf.end(), 0xCD);
    const size_t n = d.Read({buf.data(), want});
    r.perCall.push_back(n);
    r.bytes.insert(r.bytes.end(), buf.begin(), buf.begin() + n);
    if (n < want) break;
  }
  r.failed = d.Failed();
  r.ended = d.Ended();
  r.variant = d.Variant();
  return r;
}

void expectSame(const std::vector<uint8_t>& data, TLXLZWVariant v, int root, bool rev, const std::string& what) {
  // 1, 3 and 17 cut strings across calls; 6000 is longer than any string the table can hold.
  for (size_t chunk : {(size_t)1, (size_t)3, (size_t)17, (size_t)1000, (size_t)6000, (size_t)1 << 20}) {
    const size_t cap = 1u << 20;
    auto a = decodeWith<TOracle>(data, v, root, rev, chunk, cap);
    auto b = decodeWith<TLXLZWDecoder>(data, v, root, rev, chunk, cap);
    // An ASSERT that fails here leaves this helper, not the test that called it, which goes on
    // with its next stream.
    ASSERT_EQ(a.bytes.size(), b.bytes.size()) << what << " chunk=" << chunk;
    ASSERT_TRUE(a.bytes == b.bytes) << what << " chunk=" << chunk;
    ASSERT_EQ(a.perCall, b.perCall) << what << " chunk=" << chunk;
    ASSERT_EQ(a.failed, b.failed) << what << " chunk=" << chunk;
    ASSERT_EQ(a.ended, b.ended) << what << " chunk=" << chunk;
    ASSERT_EQ(a.variant, b.variant) << what << " chunk=" << chunk;
  }
}

std::vector<uint8_t> reversed(std::vector<uint8_t> v) {
  LXReverseBits(v);
  return v;
}

TEST(LZWDecoder, RandomStreamsMatchTheTableWalkingDecoder) {
  // msb is the order the stream is written in, v what the decoder is told. Where lzwTIFF is paired
  // with false, the old style has to be detected, so clearFirst must be true.
  struct TCase { TLXLZWVariant v; bool msb; int root; bool rev; bool damage; bool clearFirst; };
  const TCase cases[] = {
      {lzwTIFF, true, 8, false, false, true},  {lzwTIFF, true, 8, false, true, true},
      {lzwTIFF, true, 8, false, false, false}, {lzwTIFF, true, 8, true, false, true},
      {lzwTIFF, true, 8, true, true, true},    {lzwTIFF, false, 8, false, false, true},  // old-style, detected
      {lzwTIFF, false, 8, true, true, true},   {lzwCompat, false, 8, false, false, false},
      {lzwCompat, false, 8, false, true, true}, {lzwGIF, false, 2, false, false, true},
      {lzwGIF, false, 2, false, true, true},   {lzwGIF, false, 4, false, false, false},
      {lzwGIF, false, 1, false, true, true},   {lzwGIF, false, 7, false, false, true},
      {lzwGIF, false, 10, false, false, true}, {lzwGIF, false, 11, false, true, false},
  };
  std::mt19937 rng(24);
  int n = 0;
  for (const auto& c : cases) {
    for (size_t codes : {(size_t)1, (size_t)2, (size_t)50, (size_t)3000, (size_t)20000}) {
      auto s = randomStream(rng, c.msb, c.root, codes, c.damage, c.clearFirst);
      if (c.rev) s = reversed(s);
      expectSame(s, c.v, c.root, c.rev, "case " + std::to_string(n) + " codes=" + std::to_string(codes));
      // The same stream cut short, mid-code.
      s.resize(s.size() * 2 / 3);
      expectSame(s, c.v, c.root, c.rev, "cut case " + std::to_string(n) + " codes=" + std::to_string(codes));
    }
    ++n;
  }
}

TEST(LZWDecoder, EdgeStreamsMatchTheTableWalkingDecoder) {
  // A table filled to its end without Clear, then codes going on at 12 bits.
  TCodeWriter full(true, 8);
  full.Put(256);
  full.Put('a');
  // Each code names the entry being made: 258 is "aa", 259 "aaa", one byte longer every time,
  // until next reaches 4096.
  for (int i = 0; i < 5000; ++i) full.Put(full.next < 4096 ? full.next : 4095);
  // A run that builds the longest strings (every code the fresh one).
  TCodeWriter run(true, 8);
  run.Put('z');
  for (int i = 0; i < 4000; ++i) run.Put(run.next < 4096 ? run.next : 300);
  // The first code after Clear beyond the roots; a code equal to the next free after the table is full.
  TCodeWriter bad1(true, 8);
  bad1.Put(256);
  // 300 fits in nine bits, so it is written as it stands, and decoding fails before giving a byte.
  bad1.Put(300);
  TCodeWriter bad2(true, 8);
  bad2.Put('q');
  for (int i = 0; i < 3900; ++i) bad2.Put(bad2.next < 4096 ? bad2.next : 4095);
  bad2.Put(4095);
  // The empty stream and the single bytes hold no whole 9-bit code; 0x80 0x40 0x20 holds two Clear
  // codes and six spare bits. None of these gives output or counts as failure.
  const std::vector<std::vector<uint8_t>> streams = {
      {}, {0x00}, {0x80}, {0x80, 0x40, 0x20}, full.Done(), run.Done(), bad1.Done(), bad2.Done(),
      LXLZWEncode({reinterpret_cast<const uint8_t*>("abababababababababab"), 20})};
  int n = 0;
  for (const auto& s : streams) {
    expectSame(s, lzwTIFF, 8, false, "edge " + std::to_string(n));
    expectSame(reversed(s), lzwTIFF, 8, true, "reversed edge " + std::to_string(n));
    ++n;
  }
}

TEST(LZWDecoder, EncodedImageLikeDataMatchesTheTableWalkingDecoder) {
  // Smooth rows as a predictor leaves them, long enough for several table resets.
  std::mt19937 rng(5);
  std::vector<uint8_t> src(300000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)(rng() % 5 == 0 ? rng() % 7 : (i / 97) % 3);
  const auto enc = LXLZWEncode(src);
  expectSame(enc, lzwTIFF, 8, false, "encoded");
  auto hit = enc;
  for (size_t i = 500; i < hit.size(); i += 1777) hit[i] ^= 0x21;
  expectSame(hit, lzwTIFF, 8, false, "encoded, damaged");
  TLXLZWDecoder d;
  d.Begin(enc);
  std::vector<uint8_t> out(src.size());
  ASSERT_EQ(d.Read(out), src.size());
  EXPECT_TRUE(out == src);
}

// The whole-strip decoder: the same bytes, count and failure as the table-walking decoder for
// every TIFF stream, whatever the strip's size (its buffer grows from a small start).
void expectSameStrip(const std::vector<uint8_t>& data, const std::string& what) {
  for (size_t total : {(size_t)1, (size_t)1000, (size_t)70000, (size_t)1 << 20, (size_t)5 << 20}) {
    auto a = decodeWith<TOracle>(data, lzwTIFF, 8, false, total, total);
    TLXLZWStripDecoder s;
    s.Begin(data);
    std::vector<uint8_t> buf;
    const size_t n = s.Decode(buf, total);
    ASSERT_EQ(n, a.bytes.size()) << what << " total=" << total;
    // The output starts kPrefix bytes into buf, and the buffer may not outgrow prefix, strip and
    // slack together, however much the stream would still give.
    ASSERT_LE(buf.size(), TLXLZWStripDecoder::kPrefix + total + TLXLZWStripDecoder::kSlack) << what;
    ASSERT_TRUE(std::equal(a.bytes.begin(), a.bytes.end(), buf.begin() + TLXLZWStripDecoder::kPrefix)) << what << " total=" << total;
    ASSERT_EQ(s.Failed(), a.failed) << what << " total=" << total;
    ASSERT_EQ(s.OldStyle(), a.variant == lzwCompat) << what;
  }
}

TEST(LZWStripDecoder, MatchesTheTableWalkingDecoder) {
  std::mt19937 rng(21);
  int n = 0;
  for (bool msb : {true, false}) {  // early change, and old-style (detected)
    for (bool damage : {false, true}) {
      for (size_t codes : {(size_t)1, (size_t)2, (size_t)50, (size_t)3000, (size_t)20000}) {
        auto s = randomStream(rng, msb, 8, codes, damage, true);
        expectSameStrip(s, "case " + std::to_string(n));
        s.resize(s.size() * 2 / 3);
        expectSameStrip(s, "cut case " + std::to_string(n));
        ++n;
      }
    }
  }
  // Full tables, the longest strings, bad first codes, and encoded image-like data, whole and damaged.
  TCodeWriter full(true, 8);
  full.Put(256);
  full.Put('a');
  for (int i = 0; i < 5000; ++i) full.Put(full.next < 4096 ? full.next : 4095);
  TCodeWriter run(true, 8);
  run.Put('z');
  for (int i = 0; i < 4000; ++i) run.Put(run.next < 4096 ? run.next : 300);
  TCodeWriter bad1(true, 8);
  bad1.Put(256);
  bad1.Put(300);
  std::vector<uint8_t> src(300000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)(rng() % 5 == 0 ? rng() % 7 : (i / 97) % 3);
  auto enc = LXLZWEncode(src);
  auto hit = enc;
  for (size_t i = 500; i < hit.size(); i += 1777) hit[i] ^= 0x21;
  const std::vector<std::vector<uint8_t>> streams = {{}, {0x00}, {0x80}, {0x80, 0x40, 0x20}, full.Done(),
                                                     run.Done(), bad1.Done(), enc, hit};
  // k counts in the order of the list above: 4 is the full table, 5 the run, 6 the bad first code,
  // 7 and 8 the encoded data whole and damaged.
  for (size_t k = 0; k < streams.size(); ++k) expectSameStrip(streams[k], "edge " + std::to_string(k));
}

}  // namespace
