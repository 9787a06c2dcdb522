#include "codecs/common/lzw.h"
#include "codecs/common/bitrev.h"
#include <algorithm>
#include <cstring>

namespace {
constexpr int kClear = 256, kEOI = 257, kFirstCode = 258;
constexpr int kMaxCodeLimit = 4095;  // 12 bits
constexpr int kHashShift = 4;        // 8 minus the doublings of 5003 needed to reach 65536
}  // namespace

// ---- Encoder -------------------------------------------------------------------------------

TLXLZWEncoder::TLXLZWEncoder(std::vector<uint8_t>& out) : fOut(out) { ClearTable(); }

void TLXLZWEncoder::ClearTable() {
  std::fill(std::begin(fHashKey), std::end(fHashKey), -1);
  fNextCode = kFirstCode;
  fWidth = 9;
  fMaxCode = 511;
}

void TLXLZWEncoder::PutCode(int code) {
  fAcc = (fAcc << fWidth) | (uint64_t)code;
  fAccBits += fWidth;
  while (fAccBits >= 8) {
    fAccBits -= 8;
    fOut.push_back((uint8_t)(fAcc >> fAccBits));
  }
  fAcc &= (1ull << fAccBits) - 1;
}

void TLXLZWEncoder::Encode(const uint8_t* data, size_t count) {
  if (fFinished || count == 0) return;
  size_t i = 0;
  if (fPrefix < 0) {
    PutCode(kClear);
    fPrefix = data[0];
    i = 1;
  }
  int prefix = fPrefix;
  for (; i < count; ++i) {
    const int c = data[i];
    const int32_t key = (c << 12) + prefix;
    int idx = (c << kHashShift) ^ prefix;
    if (fHashKey[idx] == key) { prefix = fHashCode[idx]; continue; }
    if (fHashKey[idx] >= 0) {
      const int disp = idx == 0 ? 1 : kHashSize - idx;
      bool found = false;
      do {
        idx -= disp;
        if (idx < 0) idx += kHashSize;
        if (fHashKey[idx] == key) { found = true; break; }
      } while (fHashKey[idx] >= 0);
      if (found) { prefix = fHashCode[idx]; continue; }
    }
    PutCode(prefix);
    prefix = c;
    fHashKey[idx] = key;
    fHashCode[idx] = (uint16_t)fNextCode++;
    if (fNextCode == kMaxCodeLimit - 1) {
      // Table full: start over with a Clear code written at the current width.
      PutCode(kClear);
      ClearTable();
    } else if (fNextCode > fMaxCode) {
      ++fWidth;
      fMaxCode = (1 << fWidth) - 1;
    }
  }
  fPrefix = prefix;
}

void TLXLZWEncoder::Finish() {
  if (fFinished) return;
  fFinished = true;
  if (fPrefix >= 0) {
    PutCode(fPrefix);
    // The decoder adds an entry on reading this code and may widen before EndOfInformation.
    ++fNextCode;
    if (fNextCode == kMaxCodeLimit - 1) {
      PutCode(kClear);
      fWidth = 9;
    } else if (fNextCode > fMaxCode) {
      ++fWidth;
    }
  } else {
    PutCode(kClear);
  }
  PutCode(kEOI);
  if (fAccBits > 0) fOut.push_back((uint8_t)(fAcc << (8 - fAccBits)));
  fAccBits = 0;
  fAcc = 0;
}

std::vector<uint8_t> LXLZWEncode(const uint8_t* data, size_t count) {
  std::vector<uint8_t> out;
  out.reserve(count / 2 + 16);
  TLXLZWEncoder e(out);
  e.Encode(data, count);
  e.Finish();
  return out;
}

// ---- Decoder -------------------------------------------------------------------------------

void TLXLZWDecoder::Begin(const uint8_t* data, size_t size, TLXLZWVariant variant, int minCodeSize,
                          bool reverseBits) {
  fData = data;
  fSize = data ? size : 0;
  fBytePos = 0;
  fAcc = 0;
  fAccBits = 0;
  fReverse = reverseBits;
  fEnded = fFailed = false;
  fPendingPos = fPendingLen = 0;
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
  }
  ResetTable();
}

void TLXLZWDecoder::ResetTable() {
  fNextFree = fFirstFree;
  fWidth = fRootBits + 1;
  fPrev = -1;
}

int TLXLZWDecoder::NextCode() {
  while (fAccBits < fWidth) {
    if (fBytePos >= fSize) return -1;  // running past the data counts as EndOfInformation
    uint8_t b = fData[fBytePos++];
    if (fReverse) b = LXBitReverseTable[b];
    if (fMSB) fAcc = (fAcc << 8) | b;
    else fAcc |= (uint64_t)b << fAccBits;
    fAccBits += 8;
  }
  const uint64_t mask = (1ull << fWidth) - 1;
  int code;
  if (fMSB) {
    code = (int)((fAcc >> (fAccBits - fWidth)) & mask);
    fAccBits -= fWidth;
    fAcc &= (1ull << fAccBits) - 1;
  } else {
    code = (int)(fAcc & mask);
    fAcc >>= fWidth;
    fAccBits -= fWidth;
  }
  return code;
}

void TLXLZWDecoder::WriteString(int code, uint8_t* dst) const {
  int len = fLength[code];
  uint8_t* p = dst + len;
  while (len-- > 0) {
    *--p = fSuffix[code];
    code = fPrefix[code];
  }
}

size_t TLXLZWDecoder::Read(uint8_t* out, size_t wanted) {
  size_t produced = 0;
  if (fPendingPos < fPendingLen) {
    size_t n = std::min(wanted, fPendingLen - fPendingPos);
    std::memcpy(out, fPending + fPendingPos, n);
    fPendingPos += n;
    produced = n;
  }
  const bool early = fMSB;
  while (produced < wanted && !fEnded) {
    int code = NextCode();
    if (code < 0 || code == fEOI) { fEnded = true; break; }
    if (code == fClear) {
      ResetTable();
      continue;
    }
    int len;
    if (fPrev < 0) {
      // First code of a strip or after Clear: a root.
      if (code >= fClear) { fFailed = fEnded = true; break; }
      len = 1;
    } else if (code < fNextFree) {
      len = fLength[code];
      if (fNextFree < kTableSize) {
        fPrefix[fNextFree] = (uint16_t)fPrev;
        fSuffix[fNextFree] = fFirst[code];
        fFirst[fNextFree] = fFirst[fPrev];
        fLength[fNextFree] = (uint16_t)(fLength[fPrev] + 1);
        ++fNextFree;
      }
    } else if (code == fNextFree && fNextFree < kTableSize) {
      // The KwKwK case: the string is the previous one plus its own first byte.
      fPrefix[fNextFree] = (uint16_t)fPrev;
      fSuffix[fNextFree] = fFirst[fPrev];
      fFirst[fNextFree] = fFirst[fPrev];
      fLength[fNextFree] = (uint16_t)(fLength[fPrev] + 1);
      ++fNextFree;
      len = fLength[code];
    } else {
      fFailed = fEnded = true;  // code not yet in the table
      break;
    }
    const int limit = early ? (1 << fWidth) - 1 : (1 << fWidth);
    if (fNextFree >= limit && fWidth < 12) ++fWidth;
    fPrev = code;
    const size_t room = wanted - produced;
    if ((size_t)len <= room) {
      WriteString(code, out + produced);
      produced += len;
    } else {
      WriteString(code, fPending);
      std::memcpy(out + produced, fPending, room);
      fPendingPos = room;
      fPendingLen = len;
      produced = wanted;
    }
  }
  return produced;
}
