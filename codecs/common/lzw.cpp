#include "codecs/common/lzw.h"
#include "codecs/common/bitrev.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace {
constexpr int kClear = 256, kEOI = 257, kFirstCode = 258;
constexpr int kFullCode = 4094;  // the code after the last that 12 bits can hold with early change

inline void storeBE32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
}  // namespace

// ---- Encoder -------------------------------------------------------------------------------

TLXLZWEncoder::TLXLZWEncoder(std::vector<uint8_t>& out)
    : fTable(std::make_unique<uint32_t[]>(size_t(1) << kHashBits)), fOut(out) {}

void TLXLZWEncoder::Encode(std::span<const uint8_t> src) {
  const uint8_t* const data = src.data();
  const size_t count = src.size();
  if (fFinished || count == 0) return;
  // Room for the worst case, written through a pointer: a code per byte, a Clear per table fill
  // (a fill takes 3836 codes), the first Clear, and the word the packer stores whole.
  const size_t base = fOut.size();
  fOut.resize(base + (count + count / 2048 + 4) * 12 / 8 + 8);
  uint8_t* p = fOut.data() + base;
  uint64_t acc = fAcc;
  int bits = fAccBits, width = fWidth, next = fNextCode;
  // Codes go out most significant bit first, 32 bits at a time.
  auto put = [&](uint32_t code) {
    acc = (acc << width) | code;
    bits += width;
    if (bits >= 32) {
      bits -= 32;
      storeBE32(p, (uint32_t)(acc >> bits));
      p += 4;
    }
  };
  size_t i = 0;
  uint32_t prefix;
  if (fPrefix < 0) {
    put(kClear);
    prefix = data[0];
    i = 1;
  } else {
    prefix = (uint32_t)fPrefix;
  }
  uint32_t* const tab = fTable.get();
  constexpr uint32_t mask = (1u << kHashBits) - 1;
  for (; i < count; ++i) {
    const uint32_t c = data[i];
    const uint32_t want = (prefix << 8 | c) << 12;
    uint32_t h = ((prefix << 8 | c) * 0x9E3779B1u) >> (32 - kHashBits);
    uint32_t e = tab[h];
    while (e != 0 && (e & ~0xFFFu) != want) {
      h = (h + 1) & mask;
      e = tab[h];
    }
    if (e != 0) {
      prefix = e & 0xFFF;
      continue;
    }
    put(prefix);
    prefix = c;
    tab[h] = want | (uint32_t)next;
    if (++next == kFullCode) {
      // Table full: a Clear at the current width, and an empty table.
      put(kClear);
      std::memset(tab, 0, sizeof(uint32_t) << kHashBits);
      next = kFirstCode;
      width = 9;
    } else if (next == 1 << width) {
      ++width;  // the decoder widens one code early: when its table reaches 2^width - 1
    }
  }
  fPrefix = (int)prefix;
  fAcc = acc;
  fAccBits = bits;
  fWidth = width;
  fNextCode = next;
  fOut.resize((size_t)(p - fOut.data()));
}

void TLXLZWEncoder::Finish() {
  if (fFinished) return;
  fFinished = true;
  std::vector<uint8_t>& o = fOut;
  auto put = [&](int code) {
    fAcc = (fAcc << fWidth) | (uint64_t)code;
    fAccBits += fWidth;
    while (fAccBits >= 8) {
      fAccBits -= 8;
      o.push_back((uint8_t)(fAcc >> fAccBits));
    }
  };
  if (fPrefix >= 0) {
    put(fPrefix);
    // The decoder adds an entry on reading this code and may widen before EndOfInformation.
    if (++fNextCode == kFullCode) {
      put(kClear);
      fWidth = 9;
    } else if (fNextCode == 1 << fWidth) {
      ++fWidth;
    }
  } else {
    put(kClear);
  }
  put(kEOI);
  if (fAccBits > 0) o.push_back((uint8_t)(fAcc << (8 - fAccBits)));
  fAccBits = 0;
  fAcc = 0;
}

std::vector<uint8_t> LXLZWEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 2 + 16);
  TLXLZWEncoder e(out);
  e.Encode(data);
  e.Finish();
  return out;
}

// ---- Decoder -------------------------------------------------------------------------------

void TLXLZWDecoder::Begin(std::span<const uint8_t> src, TLXLZWVariant variant, int minCodeSize, bool reverseBits) {
  const uint8_t* const data = src.data();
  fData = data;
  fSize = data ? src.size() : 0;
  fBytePos = 0;
  fAcc = 0;
  fAccBits = 0;
  fReverse = reverseBits;
  fEnded = fFailed = false;
  fPendingPos = fPendingLen = 0;
  fDelivered = fPrevAt = 0;
  if (variant == lzwTIFF && fSize >= 2) {
    uint8_t b0 = data[0], b1 = data[1];
    if (reverseBits) { b0 = LXBitReverseTable[b0]; b1 = LXBitReverseTable[b1]; }
    if (b0 == 0 && (b1 & 1)) variant = lzwCompat;
  }
  fVariant = variant;
  fMSB = variant == lzwTIFF;
  fRootBits = variant == lzwGIF ? std::clamp(minCodeSize, 1, 11) : 8;
  fClear = 1 << fRootBits;
  fEOI = fClear + 1;
  fFirstFree = fClear + 2;
  for (int i = 0; i < fClear; ++i) {
    fPrefix[i] = 0;
    fSuffix[i] = fFirst[i] = (uint8_t)i;
    fLength[i] = 1;
    fHead[i] = (uint8_t)i;
  }
  ResetTable();
}

void TLXLZWDecoder::ResetTable() {
  fNextFree = fFirstFree;
  fWidth = fRootBits + 1;
  fPrev = -1;
}

namespace {

// Copies `n` bytes that lie before `dst` in the same buffer, 16 at a time: each chunk is loaded
// whole before it is stored, so the bytes written past `n` (up to the next multiple of 16) are
// scratch that later output overwrites. The caller guarantees the room for them.
inline void copyEarlier(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t k = 0; k < n; k += 16) {
    uint8_t t[16];
    std::memcpy(t, src + k, 16);
    std::memcpy(dst + k, t, 16);
  }
}

constexpr bool kLittle = std::endian::native == std::endian::little;

// The first 8 bytes of a string, in memory order, after appending `b` to a string of `len` bytes.
inline uint64_t appendHead(uint64_t head, int len, uint8_t b) {
  return len < 8 ? head | (uint64_t)b << (8 * len) : head;
}

}  // namespace

size_t TLXLZWDecoder::Read(std::span<uint8_t> dst) {
  uint8_t* const out = dst.data();
  const size_t wanted = dst.size();
  size_t produced = 0;
  // Stream position of out[0]: strings decoded in this call are copied from where they were
  // written, the others are spelled out from the table.
  const size_t callBase = fDelivered;
  if (fPendingPos < fPendingLen) {
    size_t n = std::min(wanted, fPendingLen - fPendingPos);
    std::memcpy(out, fPending + fPendingPos, n);
    fPendingPos += n;
    produced = n;
  }
  if (produced >= wanted || fEnded) {
    fDelivered = callBase + produced;
    return produced;
  }
  // The hot loop works on locals; the state is stored back at the end.
  const bool msb = fMSB, rev = fReverse;
  const uint8_t* const data = fData;
  const size_t size = fSize;
  size_t pos = fBytePos;
  uint64_t acc = fAcc;
  int bits = fAccBits, width = fWidth, nextFree = fNextFree, prev = fPrev;
  size_t prevAt = fPrevAt;
  const int clear = fClear, eoi = fEOI, firstFree = fFirstFree, rootBits = fRootBits;
  uint16_t* const prefix = fPrefix;
  uint8_t* const suffix = fSuffix;
  uint8_t* const first = fFirst;
  uint16_t* const length = fLength;
  size_t* const at = fAt;
  uint64_t* const head = fHead;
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
    const size_t here = callBase + produced;  // stream position this code's string starts at
    int len;
    bool fresh = false;  // the code is the entry added for it (its last byte is its first)
    if (prev < 0) {
      if (code >= clear) { fFailed = fEnded = true; break; }
      len = 1;
    } else if (code < nextFree) {
      len = length[code];
      if (nextFree < kTableSize) {
        prefix[nextFree] = (uint16_t)prev;
        suffix[nextFree] = first[code];
        first[nextFree] = first[prev];
        length[nextFree] = (uint16_t)(length[prev] + 1);
        at[nextFree] = prevAt;
        head[nextFree] = appendHead(head[prev], length[prev], first[code]);
        ++nextFree;
      }
    } else if (code == nextFree && nextFree < kTableSize) {
      prefix[nextFree] = (uint16_t)prev;
      suffix[nextFree] = first[prev];
      first[nextFree] = first[prev];
      length[nextFree] = (uint16_t)(length[prev] + 1);
      at[nextFree] = prevAt;
      head[nextFree] = appendHead(head[prev], length[prev], first[prev]);
      ++nextFree;
      len = length[code];
      fresh = true;
    } else {
      fFailed = fEnded = true;  // code not yet in the table
      break;
    }
    if (nextFree >= (msb ? (1 << width) - 1 : (1 << width)) && width < 12) ++width;
    prev = code;
    prevAt = here;
    const size_t room = wanted - produced;
    // Short strings are held whole in the table and stored with one 8-byte write.
    if (kLittle && len <= 8 && room >= 8) {
      std::memcpy(out + produced, &head[code], 8);
      produced += len;
      continue;
    }
    if (len == 1) {
      out[produced++] = suffix[code];
      continue;
    }
    // An entry's string is the previous string plus one byte, so it was written out whole at
    // at[code]; while that lies in this call's output it is copied from there.
    if (code >= firstFree && at[code] >= callBase && ((size_t)len + 15) / 16 * 16 <= room) {
      uint8_t* dst = out + produced;
      const uint8_t* src = out + (at[code] - callBase);
      if (fresh) {
        copyEarlier(dst, src, (size_t)len - 1);
        dst[len - 1] = first[code];
      } else {
        copyEarlier(dst, src, (size_t)len);
      }
      produced += len;
      continue;
    }
    uint8_t* dst = (size_t)len <= room ? out + produced : fPending;
    uint8_t* p = dst + len;
    int c = code;
    for (int k = len; k > 0; --k) {
      *--p = suffix[c];
      c = prefix[c];
    }
    if ((size_t)len <= room) {
      produced += len;
    } else {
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
  fPrevAt = prevAt;
  fDelivered = callBase + produced;
  return produced;
}
