#include "codecs/common/bitrev.h"
#include "codecs/common/ccitt.h"
#include "codecs/common/ccitt_tables.h"
#include <algorithm>
#include <climits>
#include <bit>
#include <cstring>

namespace {

// Bytes of a 64-bit word each with its bits in reverse order (FillOrder 2).
inline uint64_t reverseBitsInBytes(uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

inline uint64_t loadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The decoder's bit window as a value the hot loops keep in registers: the next bits are the
// top `bits` bits of `acc`; past the end of the data they read as zeros.
struct TFaxBits {
  const uint8_t* data;
  size_t size;
  size_t pos;  // bytes taken into acc, counting the zeros read past the end
  uint64_t acc;
  int bits;
  bool lsb;

  void Refill() {
    if (pos + 8 <= size) {
      // A whole word, of which the bytes that fit are counted; the bits past them are the same
      // stream bits the next refill puts there.
      uint64_t w = loadBE64(data + pos);
      if (lsb) w = reverseBitsInBytes(w);
      acc |= w >> bits;
      const int take = (63 - bits) >> 3;
      pos += (size_t)take;
      bits += take * 8;
      return;
    }
    while (bits <= 56) {
      uint8_t b = pos < size ? data[pos] : 0;
      if (lsb) b = LXBitReverseTable[b];
      ++pos;
      acc |= (uint64_t)b << (56 - bits);
      bits += 8;
    }
  }
  void Need(int n) {
    if (bits < n) Refill();
  }
  uint32_t Peek(int n) {
    Need(n);
    return (uint32_t)(acc >> (64 - n));
  }
  void Skip(int n) {
    acc <<= n;
    bits -= n;
  }
  // Before the last byte is taken nothing is at the end: one compare on the common path.
  bool AtEnd() const { return pos >= size && pos * 8 - (size_t)bits >= size * 8; }
  // The next run code (without taking it).
  TLXFaxRunEntry Run(const TLXFaxRunLevels& t) {
    Need(kFaxRunBits);
    TLXFaxRunEntry e = t.first[acc >> (64 - kFaxFirstBits)];
    if (e.len == 0)
      e = t.sub[e.run + (int)((acc >> (64 - kFaxRunBits)) & ((1u << (kFaxRunBits - kFaxFirstBits)) - 1))];
    return e;
  }
  // A whole run, make-up codes and all; -1 for a code that is not a run.
  int ReadRun(const TLXFaxRunLevels& t) {
    int run = 0;
    for (;;) {
      if (AtEnd()) return -1;
      const TLXFaxRunEntry e = Run(t);
      if (e.run < 0) return -1;
      Skip(e.len);
      run += e.run;
      if (e.run < 64) return run;
      if (run > (1 << 24)) return -1;
    }
  }
};

// Skips fill bits and EOL codes. Returns false at the end of the data.
bool skipEOLs(TFaxBits& in, bool* sawEOL) {
  *sawEOL = false;
  for (;;) {
    if (in.AtEnd()) return false;
    const uint32_t v = in.Peek(12);
    if (v == 1) {
      in.Skip(12);
      *sawEOL = true;
      continue;
    }
    if (v != 0) return true;
    // At least 12 zero bits: fill before an EOL; skip the zeros.
    while (!in.AtEnd() && in.Peek(1) == 0) in.Skip(1);
    if (in.AtEnd()) return false;
    in.Skip(1);
    *sawEOL = true;
  }
}

void syncToEOL(TFaxBits& in) {
  while (!in.AtEnd()) {
    if (in.Peek(12) == 1) return;
    in.Skip(1);
  }
}

// One row's changing elements as they are decoded. Each is at least the one before it (so
// zero-length runs stay as pairs of equal elements, which later rows are coded against) and at
// most the width. A row that claims more elements than fit sets full: the decoder makes room
// and decodes it again, up to the most a row can hold. irregular counts what only a lenient
// reader accepts (see TLXFaxDecoder::Irregular).
struct TFaxRow {
  int* c;
  int n, cap;
  int irregular;
  bool full;
  bool Full(int more) { return full = n > cap - more; }
};

// Returns false when the row held a code that could not be decoded.
bool decode1D(TFaxBits& in, TFaxRow& row, int w) {
  const TLXFaxDecodeTables& t = LXFaxDecodeTables();
  int pos = 0;
  bool black = false;
  while (pos < w) {
    const TLXFaxRunLevels& tab = black ? t.black2 : t.white2;
    int run = 0;
    for (;;) {
      if (in.AtEnd()) return ++row.irregular, true;
      const TLXFaxRunEntry e = in.Run(tab);
      if (e.run == kFaxEOL || e.run == kFaxZeros) return ++row.irregular, pos > 0;  // EOL inside the row ends it
      if (e.run < 0) return false;
      in.Skip(e.len);
      run = std::min(run + e.run, w + 1);  // past the row's end is cut off anyway
      if (e.run < 64) break;
    }
    if (pos + run > w) ++row.irregular;
    pos = std::min(pos + run, w);
    if (pos < w) {
      if (row.Full(1)) return false;
      if (row.n > 0 && pos == row.c[row.n - 1]) ++row.irregular;  // a run of no length
      row.c[row.n++] = pos;
    }
    black = !black;
  }
  return true;
}

// ref: the reference row's elements followed by three at w. Sets *eofb on an EOL or EOFB
// inside the row.
bool decode2D(TFaxBits& bitsIn, TFaxRow& row, const int* ref, int w, bool g4, bool* eofb) {
  static constexpr int8_t kDelta[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3, 0, 0};  // by TLXFaxModeCode
  const TLXFaxDecodeTables& t = LXFaxDecodeTables();
  TFaxBits in = bitsIn;  // a local the loop keeps in registers
  int* const cur = row.c;
  int n = row.n;
  int last = n > 0 ? cur[n - 1] : -1;  // the last element pushed
  int irregular = 0;
  int a0 = -1;
  int color = 0;
  int ri = 0;  // the first reference element right of a0; a0 only grows, so ri does too
  bool ok = true;
  // Every element is pushed at or right of a0 and a0 never falls behind the last one, so the
  // elements come out in order without a check.
  while (a0 < w) {
    while (ref[ri] <= a0) ++ri;  // the elements at w after the last stop it
    // b1 is the first reference element right of a0 whose colour is the opposite of a0's: even
    // elements start black runs.
    const int bi = ri + ((ri ^ color) & 1);
    const int b1 = ref[bi];
    if (in.AtEnd()) {
      ++irregular;
      break;
    }
    if (n > row.cap - 2) {
      row.full = true;
      ok = false;
      break;
    }
    in.Need(kFaxModeBits);
    const TLXFaxModeEntry m = t.mode[in.acc >> (64 - kFaxModeBits)];
    if (m.mode >= fmV0 && m.mode <= fmVL3) {  // the seven vertical modes: one path
      in.Skip(m.len);
      const int v = b1 + kDelta[m.mode];
      const int a1 = std::clamp(v, std::max(a0, 0), w);
      // Cut at the row's edges, or a run of no length.
      if (v != a1 || (a1 == last && a1 < w)) ++irregular;
      cur[n++] = last = a0 = a1;
      color ^= 1;
      // At or right of b1 every element up to b1 is passed: the next search starts after it
      // (nearly always where it ends, which keeps its loop predictable).
      ri = b1 <= a1 ? bi + 1 : ri;
      continue;
    }
    if (m.mode == fmHoriz) {
      in.Skip(m.len);
      const int r1 = in.ReadRun(color ? t.black2 : t.white2);
      if (r1 < 0) { ok = false; break; }
      const int r2 = in.ReadRun(color ? t.white2 : t.black2);
      if (r2 < 0) { ok = false; break; }
      const int start = std::max(a0, 0);
      const int a1 = std::min(start + r1, w);
      a0 = std::min(a1 + r2, w);
      if (start + r1 + r2 > w || (a1 == last && a1 < w) || (a0 == a1 && a0 < w)) ++irregular;
      cur[n++] = a1;
      cur[n++] = last = a0;
      continue;
    }
    if (m.mode == fmPass) {
      in.Skip(m.len);
      const int b2 = ref[bi + 1];
      a0 = b2 >= w ? w : std::max(b2, a0 < 0 ? 0 : a0);
      ri = bi + 2;  // a0 is at or right of b2: the elements up to it are passed
      continue;
    }
    if (m.mode == fmZeros && in.Peek(12) <= 1) {
      // EOL (or EOFB) inside the row: the row ends here, the EOL stays for the caller.
      if (g4) *eofb = true;
      ++irregular;
      ok = a0 > 0 || !g4;
    } else {
      ok = false;  // extension (uncompressed mode) and invalid codes are not decoded
    }
    break;
  }
  row.n = n;
  row.irregular += irregular;
  bitsIn = in;
  return ok;
}

}  // namespace

TLXFaxDecoder::TLXFaxDecoder(TLXFaxMode mode, int width, std::span<const uint8_t> data, bool lsbFirst)
    : fMode(mode), fWidth(std::max(width, 1)), fData(data.data()), fSize(data.data() ? data.size() : 0), fLsb(lsbFirst) {
  // A row of valid data has at most one changing element per pixel; damaged data that claim
  // more end the row as an error. The element buffers start small and grow with the rows the
  // data hold: a huge width alone does not allocate. Three more at fWidth follow the last element.
  fMaxCap = (int)std::min<int64_t>(2 * (int64_t)fWidth + 8, INT32_MAX / 2);
  fCap = std::min(fMaxCap, 1024);
  fRefBuf.assign((size_t)fCap + 4, fWidth);
  fCurBuf.assign((size_t)fCap + 4, fWidth);
  fRef = fRefBuf.data();
  fCur = fCurBuf.data();
  fWords.assign(((size_t)fWidth / 64 + 2) * 4, 0);  // four rows, with room for a flip at fWidth itself
  (void)LXFaxDecodeTables();
}

// Few runs are filled a byte range at a time: partial bytes at the ends, whole bytes between.
// Many short runs (halftones) are cheaper without a branch per run: each changing element flips
// its pixel's bit in a row of words, and a running XOR along the row turns the flips into runs.
void TLXFaxDecoder::FillRow(uint8_t* row) {
  const size_t rowBytes = ((size_t)fWidth + 7) / 8;
  const int* c = fCur;
  const int n = fCurCount;
  if (n >= 64) {
    // Four rows of flips, element i going to row i % 4, so that flips of one word do not wait
    // for each other in memory; their XOR is the row of flips.
    const size_t nw = (size_t)fWidth / 64 + 2;
    uint64_t* words = fWords.data();
    uint64_t* w1 = words + nw;
    uint64_t* w2 = w1 + nw;
    uint64_t* w3 = w2 + nw;
    std::memset(words, 0, nw * 4 * 8);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      words[(unsigned)c[i] >> 6] ^= uint64_t(1) << (63 - (c[i] & 63));
      w1[(unsigned)c[i + 1] >> 6] ^= uint64_t(1) << (63 - (c[i + 1] & 63));
      w2[(unsigned)c[i + 2] >> 6] ^= uint64_t(1) << (63 - (c[i + 2] & 63));
      w3[(unsigned)c[i + 3] >> 6] ^= uint64_t(1) << (63 - (c[i + 3] & 63));
    }
    for (; i < n; ++i) words[(unsigned)c[i] >> 6] ^= uint64_t(1) << (63 - (c[i] & 63));
    for (size_t k = 0; k < nw; ++k) words[k] ^= w1[k] ^ w2[k] ^ w3[k];
    uint64_t carry = 0;
    for (size_t k = 0; k < nw; ++k) {
      uint64_t x = words[k];
      x ^= x >> 1;
      x ^= x >> 2;
      x ^= x >> 4;
      x ^= x >> 8;
      x ^= x >> 16;
      x ^= x >> 32;
      x ^= carry;
      carry = uint64_t(0) - (x & 1);
      words[k] = x;
    }
    size_t k = 0;
    for (; k + 8 <= rowBytes; k += 8) {
      uint64_t v = words[k / 8];
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
      std::memcpy(row + k, &v, 8);
    }
    for (; k < rowBytes; ++k) row[k] = (uint8_t)(words[k / 8] >> (56 - 8 * (k % 8)));
    if (fWidth & 7) row[rowBytes - 1] &= (uint8_t)(0xFF << (8 - (fWidth & 7)));  // padding stays white
    return;
  }
  std::memset(row, 0, rowBytes);
  for (int i = 0; i < n; i += 2) {
    const int s = c[i];
    const int e = i + 1 < n ? c[i + 1] : fWidth;
    if (e <= s) continue;
    const int sb = s >> 3, eb = (e - 1) >> 3;
    const uint8_t first = (uint8_t)(0xFF >> (s & 7));
    const uint8_t last = (uint8_t)(0xFF << (7 - ((e - 1) & 7)));
    if (sb == eb) {
      row[sb] |= first & last;
    } else {
      row[sb] |= first;
      if (eb - sb > 1) std::memset(row + sb + 1, 0xFF, (size_t)(eb - sb - 1));
      row[eb] |= last;
    }
  }
}

bool TLXFaxDecoder::DecodeRow(std::span<uint8_t> out) {
  if (out.size() < ((size_t)fWidth + 7) / 8) return false;
  uint8_t* const row = out.data();
  const TFaxBits start{fData, fSize, fPos, fAcc, fBits, fLsb};
  const bool eofbBefore = fEOFB;
  TFaxBits in = start;
  TFaxRow r{};
  const int w = fWidth;
  bool ok = true, started = true;
  for (;;) {
    in = start;
    fEOFB = eofbBefore;
    r = TFaxRow{fCur, 0, fCap, 0, false};
    ok = started = true;
    bool eol = true;
    switch (fMode) {
      case lxfaxMH:
        if (in.AtEnd()) started = false;
        else {
          ok = decode1D(in, r, w);
          // Each row starts on a byte boundary.
          in.Skip(in.bits % 8);
        }
        break;
      case lxfaxG3_1D:
        if (!skipEOLs(in, &eol)) { started = false; break; }
        if (!eol) ++r.irregular;
        ok = decode1D(in, r, w);
        if (!ok) syncToEOL(in);
        break;
      case lxfaxG3_2D: {
        if (!skipEOLs(in, &eol)) { started = false; break; }
        if (!eol) ++r.irregular;
        const bool oneD = in.Peek(1) == 1;
        in.Skip(1);
        ok = oneD ? decode1D(in, r, w) : decode2D(in, r, fRef, w, false, &fEOFB);
        if (!ok) syncToEOL(in);
        break;
      }
      case lxfaxG4:
        if (fEOFB || in.AtEnd()) { started = false; break; }
        ok = decode2D(in, r, fRef, w, true, &fEOFB);
        if (fEOFB && r.n == 0) started = false;
        if (!ok) fEOFB = true;  // without EOLs there is no way to resynchronise
        break;
    }
    if (!r.full || fCap == fMaxCap) break;
    // More elements than the buffers hold: twice the room (keeping the reference row), again.
    fCap = (int)std::min<int64_t>(2 * (int64_t)fCap, fMaxCap);
    std::vector<int> ref((size_t)fCap + 4, w), cur((size_t)fCap + 4, w);
    std::copy(fRef, fRef + fRefCount + 3, ref.data());
    fRefBuf.swap(ref);
    fCurBuf.swap(cur);
    fRef = fRefBuf.data();
    fCur = fCurBuf.data();
  }
  fPos = in.pos;
  fAcc = in.acc;
  fBits = in.bits;
  fCurCount = r.n;
  fIrregular += r.irregular;
  if (!ok) ++fErrors;
  FillRow(row);
  // This row is the next one's reference.
  std::swap(fRef, fCur);
  fRefCount = fCurCount;
  fRef[fRefCount] = fRef[fRefCount + 1] = fRef[fRefCount + 2] = fWidth;
  return started;
}
