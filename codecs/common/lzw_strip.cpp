#include "codecs/common/lzw_strip.h"
#include <algorithm>
#include <cstring>

namespace {
constexpr int kClear = 256, kEOI = 257, kFirstFree = 258, kTableSize = 4096;

inline void copy16(uint8_t* d, const uint8_t* s) {
  uint8_t t[16];
  std::memcpy(t, s, 16);  // loaded whole before it is stored: the source may end where d starts
  std::memcpy(d, t, 16);
}
}  // namespace

void TLXLZWStripDecoder::Begin(std::span<const uint8_t> src) {
  const uint8_t* const data = src.data();
  fData = data;
  fSize = data ? src.size() : 0;
  fBitPos = 0;
  fMSB = !(fSize >= 2 && data[0] == 0 && (data[1] & 1));
  fEnded = fFailed = fFull = false;
  fWidth = 9;
  fNextFree = kFirstFree;
  fPrev = -1;
  fPrevAt = 0;
  fPrevLen = 0;
  for (int i = 0; i < 256; ++i) fTab[i] = TEntry{i - (int32_t)kPrefix, 1};
}

size_t TLXLZWStripDecoder::Decode(std::vector<uint8_t>& buf, size_t total) {
  // Start with room for what the data may plausibly give, then double while they give more.
  size_t cap = std::min(total, std::max<size_t>(size_t(64) << 10, fSize * 8));
  size_t here = 0;
  for (;;) {
    if (buf.size() < kPrefix + cap + kSlack) buf.resize(kPrefix + cap + kSlack);
    for (int i = 0; i < 256; ++i) buf[(size_t)i] = (uint8_t)i;
    const bool last = cap == total;
    here = fMSB ? Run<true>(buf.data() + kPrefix, here, cap, last) : Run<false>(buf.data() + kPrefix, here, cap, last);
    if (!fFull || last) break;
    cap = std::min(total, cap * 2);
  }
  return here;
}

template <bool kMSB>
size_t TLXLZWStripDecoder::Run(uint8_t* base, size_t here, size_t cap, bool last) {
  const uint8_t* const data = fData;
  const size_t size = fSize, bitsTotal = size * 8;
  // Below this bit position a code is read with one 8-byte load.
  const size_t fastEnd = size >= 8 ? (size - 8) * 8 : 0;
  size_t bitpos = fBitPos;
  int width = fWidth, nextFree = fNextFree, prev = fPrev;
  int32_t prevAt = fPrevAt;
  uint32_t prevLen = fPrevLen;
  TEntry* const tab = fTab;
  // The table size at which the codes widen (never, at 12 bits).
  auto widenAt = [](int w) { return w >= 12 ? kTableSize + 1 : kMSB ? (1 << w) - 1 : (1 << w); };
  int widen = widenAt(width);
  fFull = false;
  for (;;) {
    if (here >= cap) {
      fFull = !last;
      break;
    }
    uint64_t v;
    const size_t bp = bitpos >> 3;
    if (bitpos < fastEnd) {
      std::memcpy(&v, data + bp, 8);
      if constexpr (kMSB) v = __builtin_bswap64(v);
    } else {
      if (bitpos + (size_t)width > bitsTotal) { fEnded = true; break; }  // past the data: as EndOfInformation
      v = 0;
      for (size_t k = 0; k < 8; ++k) {
        const uint64_t b = bp + k < size ? data[bp + k] : 0;
        if constexpr (kMSB) v = v << 8 | b;
        else v |= b << (8 * k);
      }
    }
    unsigned code;
    if constexpr (kMSB) code = (unsigned)((v << (bitpos & 7)) >> (64 - width));
    else code = (unsigned)((v >> (bitpos & 7)) & ((1u << width) - 1));
    if (code - kClear < 2u) {
      bitpos += width;
      if (code == kEOI) { fEnded = true; break; }
      width = 9;
      widen = widenAt(width);
      nextFree = kFirstFree;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      // The first code after Clear (or of the data): a root, and no entry is made.
      if (code >= kClear) { fFailed = fEnded = true; break; }
      bitpos += width;
      base[here] = (uint8_t)code;
      prev = (int)code;
      prevAt = (int32_t)here;
      prevLen = 1;
      ++here;
      continue;
    }
    TEntry e;
    bool fresh = false;  // the entry being made: the previous string and its own first byte
    if ((int)code < nextFree) {
      e = tab[code];
    } else if ((int)code == nextFree && nextFree < kTableSize) {
      e = TEntry{prevAt, prevLen + 1};
      fresh = true;
    } else {
      fFailed = fEnded = true;  // code not yet in the table
      break;
    }
    if (here + e.len > cap && !last) { fFull = true; break; }  // taken again with more room
    bitpos += width;
    // A full table takes no more entries: the spare last slot absorbs the store.
    tab[nextFree] = TEntry{prevAt, prevLen + 1};
    nextFree += nextFree < kTableSize;
    if (nextFree >= widen) widen = widenAt(++width);
    prev = (int)code;
    prevAt = (int32_t)here;
    prevLen = e.len;
    uint8_t* dst = base + here;
    const uint8_t* src = base + e.at;
    if (here + e.len > cap) {
      // More than the strip holds: what fits.
      const size_t n = cap - here;
      for (size_t k = 0; k < n; ++k) dst[k] = src[k];
      here = cap;
      break;
    }
    const uint32_t n = fresh ? e.len - 1 : e.len;
    copy16(dst, src);
    for (uint32_t k = 16; k < n; k += 16) copy16(dst + k, src + k);
    if (fresh) dst[n] = src[0];
    here += e.len;
  }
  fBitPos = bitpos;
  fWidth = width;
  fNextFree = nextFree;
  fPrev = prev;
  fPrevAt = prevAt;
  fPrevLen = prevLen;
  return here;
}
