#include "codecs/common/ccitt.h"
#include "codecs/common/bitrev.h"
#include "codecs/common/ccitt_tables.h"
#include <algorithm>
#include <cstring>

namespace {
// Next position >= pos whose pixel differs from `black`, or width.
int findChange(const uint8_t* row, int pos, int width, bool black) {
  while (pos < width) {
    const uint8_t b = row[pos >> 3];
    const int bit = pos & 7;
    const uint8_t v = black ? (uint8_t)~b : b;  // looking for a set bit in v
    const uint8_t m = (uint8_t)(v & (0xFF >> bit));
    if (m) {
      int p = (pos & ~7) + __builtin_clz((unsigned)m) - 24;
      return std::min(p, width);
    }
    pos = (pos & ~7) + 8;
  }
  return width;
}

// Changing elements of a row: positions where the colour changes, starting from white.
void transitions(const uint8_t* row, int width, std::vector<int>& t) {
  t.clear();
  int pos = 0;
  bool black = false;
  while (pos < width) {
    pos = findChange(row, pos, width, black);
    if (pos >= width) break;
    t.push_back(pos);
    black = !black;
  }
  t.push_back(width);
  t.push_back(width);
  t.push_back(width);
}
}  // namespace

// ---- Encoder -------------------------------------------------------------------------------

TLXFaxEncoder::TLXFaxEncoder(TLXFaxMode mode, int width, std::vector<uint8_t>& out, bool lsbFirst, int kFactor,
                             bool encodedByteAlign)
    : fMode(mode), fWidth(std::max(width, 1)), fOut(out), fLsb(lsbFirst), fK(std::max(kFactor, 0)),
      fAlignEOL(encodedByteAlign) {
  fRef.assign(3, fWidth);
}

void TLXFaxEncoder::PutBits(uint32_t code, int len) {
  fAcc = (fAcc << len) | (code & ((1u << len) - 1));
  fBits += len;
  while (fBits >= 8) {
    fBits -= 8;
    const uint8_t b = (uint8_t)(fAcc >> fBits);
    fOut.push_back(fLsb ? LXBitReverseTable[b] : b);
  }
  fAcc &= (1u << fBits) - 1;
}

void TLXFaxEncoder::AlignByte() {
  if (fBits > 0) PutBits(0, 8 - fBits);
}

void TLXFaxEncoder::PutEOL() {
  if (fAlignEOL) {
    // Fill so that the EOL (12 bits, plus the tag bit in 2-D mode) ends on a byte boundary.
    const int total = fMode == lxfaxG3_2D ? 13 : 12;
    const int pad = ((8 - (fBits + total) % 8) % 8);
    if (pad) PutBits(0, pad);
  }
  PutBits(1, 12);
}

void TLXFaxEncoder::PutRun(int run, bool black) {
  const TLXFaxEncodeTables& t = LXFaxEncodeTables();
  const TLXFaxCode* tab = black ? t.black : t.white;
  while (run > 2560) {
    PutBits(tab[103].code, tab[103].len);
    run -= 2560;
  }
  if (run >= 64) {
    const int m = run / 64 * 64;
    const int idx = m <= 1728 ? 63 + m / 64 : 91 + (m - 1792) / 64;
    PutBits(tab[idx].code, tab[idx].len);
    run -= m;
  }
  PutBits(tab[run].code, tab[run].len);
}

void TLXFaxEncoder::Encode1D(const std::vector<int>& t) {
  int pos = 0;
  bool black = false;
  for (size_t i = 0;; ++i) {
    const int next = std::min(t[i], fWidth);
    PutRun(next - pos, black);
    pos = next;
    if (pos >= fWidth) break;
    black = !black;
  }
}

void TLXFaxEncoder::Encode2D(const std::vector<int>& t) {
  int a0 = -1;
  int color = 0;
  size_t ci = 0, ri = 0;
  while (a0 < fWidth) {
    while (t[ci] <= a0 && t[ci] < fWidth) ++ci;
    const int a1 = t[ci];
    while (fRef[ri] <= a0 && fRef[ri] < fWidth) ++ri;
    size_t bi = ri;
    if ((int)(bi & 1) != color && fRef[bi] < fWidth) ++bi;
    const int b1 = fRef[bi];
    const int b2 = b1 < fWidth ? fRef[bi + 1] : fWidth;
    if (b2 < a1) {
      PutBits(1, 4);  // pass
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static const uint16_t vcode[7] = {0x02, 0x02, 0x02, 0x01, 0x03, 0x03, 0x03};  // VL3..VR3
      static const uint8_t vlen[7] = {7, 6, 3, 1, 3, 6, 7};
      const int d = a1 - b1 + 3;
      PutBits(vcode[d], vlen[d]);
      a0 = a1;
      color ^= 1;
    } else {
      const int a2 = a1 < fWidth ? t[ci + 1] : fWidth;
      PutBits(1, 3);  // horizontal
      PutRun(a1 - std::max(a0, 0), color != 0);
      PutRun(a2 - a1, color == 0);
      a0 = a2;
    }
  }
}

void TLXFaxEncoder::EncodeRow(const uint8_t* row) {
  transitions(row, fWidth, fCur);
  switch (fMode) {
    case lxfaxMH:
      Encode1D(fCur);
      AlignByte();
      break;
    case lxfaxG3_1D:
      PutEOL();
      Encode1D(fCur);
      break;
    case lxfaxG3_2D: {
      const bool oneD = fRow == 0 || (fK > 0 && fRow % fK == 0);
      PutEOL();
      PutBits(oneD ? 1 : 0, 1);
      if (oneD) Encode1D(fCur);
      else Encode2D(fCur);
      break;
    }
    case lxfaxG4: Encode2D(fCur); break;
  }
  fRef.swap(fCur);
  ++fRow;
}

void TLXFaxEncoder::Finish(bool rtc) {
  if (fMode == lxfaxG4) {
    PutBits(1, 12);
    PutBits(1, 12);
  } else if (fMode != lxfaxMH && rtc) {
    for (int i = 0; i < 6; ++i) {
      PutBits(1, 12);
      if (fMode == lxfaxG3_2D) PutBits(1, 1);
    }
  } else if (fMode == lxfaxG3_2D) {
    PutBits(1, 12);
  }
  AlignByte();
  fRow = 0;
  fRef.assign(3, fWidth);
}

std::vector<uint8_t> LXFaxEncode(TLXFaxMode mode, const uint8_t* rows, int width, int height, bool lsbFirst,
                                 int kFactor) {
  std::vector<uint8_t> out;
  TLXFaxEncoder e(mode, width, out, lsbFirst, kFactor);
  const size_t rowBytes = ((size_t)std::max(width, 1) + 7) / 8;
  for (int y = 0; y < height; ++y) e.EncodeRow(rows + rowBytes * y);
  e.Finish();
  return out;
}

// ---- Decoder -------------------------------------------------------------------------------

TLXFaxDecoder::TLXFaxDecoder(TLXFaxMode mode, int width, const uint8_t* data, size_t size, bool lsbFirst)
    : fMode(mode), fWidth(std::max(width, 1)), fData(data), fSize(data ? size : 0), fLsb(lsbFirst) {
  fRef.assign(3, fWidth);
  fCur.reserve(64);
  (void)LXFaxDecodeTables();
}

uint32_t TLXFaxDecoder::Peek(int n) {
  while (fBits < n) {
    uint8_t b = fPos < fSize ? fData[fPos] : 0;
    if (fLsb) b = LXBitReverseTable[b];
    ++fPos;
    fAcc = (fAcc << 8) | b;
    fBits += 8;
  }
  return (uint32_t)(fAcc >> (fBits - n)) & ((1u << n) - 1);
}

// Skips fill bits and EOL codes. Returns false at the end of the data.
bool TLXFaxDecoder::SkipEOLs(bool* sawEOL) {
  *sawEOL = false;
  for (;;) {
    if (AtEnd()) return false;
    const uint32_t v = Peek(12);
    if (v == 1) {
      Skip(12);
      *sawEOL = true;
      continue;
    }
    if (v != 0) return true;
    // At least 12 zero bits: fill before an EOL; skip the zeros.
    while (!AtEnd() && Peek(1) == 0) Skip(1);
    if (AtEnd()) return false;
    Skip(1);
    *sawEOL = true;
  }
}

void TLXFaxDecoder::SyncToEOL() {
  while (!AtEnd()) {
    if (Peek(12) == 1) return;
    Skip(1);
  }
}

int TLXFaxDecoder::ReadRun(bool black) {
  const TLXFaxDecodeTables& t = LXFaxDecodeTables();
  const TLXFaxRunEntry* tab = black ? t.black : t.white;
  int run = 0;
  for (;;) {
    if (AtEnd()) return -1;
    const TLXFaxRunEntry& e = tab[Peek(kFaxRunBits)];
    if (e.run < 0) return -1;
    Skip(e.len);
    run += e.run;
    if (e.run < 64) return run;
    if (run > (1 << 24)) return -1;
  }
}

void TLXFaxDecoder::Push(int pos) {
  // Zero-length runs stay as a pair of equal changing elements: later rows are coded against them.
  pos = std::clamp(pos, 0, fWidth);
  if (!fCur.empty() && pos <= fCur.back() && pos < fWidth) ++fIrregular;  // a run of no length, or going back
  if (!fCur.empty() && pos < fCur.back()) pos = fCur.back();
  fCur.push_back(pos);
}

// Returns false when the row held a code that could not be decoded.
bool TLXFaxDecoder::Decode1D() {
  const TLXFaxDecodeTables& t = LXFaxDecodeTables();
  int pos = 0;
  bool black = false;
  while (pos < fWidth) {
    int run = 0;
    for (;;) {
      if (AtEnd()) return ++fIrregular, true;
      const TLXFaxRunEntry& e = (black ? t.black : t.white)[Peek(kFaxRunBits)];
      if (e.run == kFaxEOL || e.run == kFaxZeros) return ++fIrregular, pos > 0;  // EOL inside the row ends it
      if (e.run < 0) return false;
      Skip(e.len);
      run += e.run;
      if (e.run < 64) break;
    }
    if (pos + run > fWidth) ++fIrregular;
    pos = std::min(pos + run, fWidth);
    if (pos < fWidth) Push(pos);
    black = !black;
  }
  return true;
}

bool TLXFaxDecoder::Decode2D() {
  const TLXFaxDecodeTables& t = LXFaxDecodeTables();
  int a0 = -1;
  int color = 0;
  size_t ri = 0;
  while (a0 < fWidth) {
    while (fRef[ri] <= a0 && fRef[ri] < fWidth) ++ri;
    size_t bi = ri;
    if ((int)(bi & 1) != color && fRef[bi] < fWidth) ++bi;
    const int b1 = fRef[bi];
    const int b2 = b1 < fWidth ? fRef[bi + 1] : fWidth;
    if (AtEnd()) return ++fIrregular, true;
    const TLXFaxModeEntry& m = t.mode[Peek(kFaxModeBits)];
    switch (m.mode) {
      case fmPass:
        Skip(m.len);
        a0 = std::max(b2, a0 < 0 ? 0 : a0);
        if (b2 >= fWidth) a0 = fWidth;
        break;
      case fmHoriz: {
        Skip(m.len);
        const int r1 = ReadRun(color != 0);
        if (r1 < 0) return false;
        const int r2 = ReadRun(color == 0);
        if (r2 < 0) return false;
        const int start = std::max(a0, 0);
        if (start + r1 + r2 > fWidth) ++fIrregular;
        const int a1 = std::min(start + r1, fWidth);
        const int a2 = std::min(a1 + r2, fWidth);
        Push(a1);
        Push(a2);
        a0 = a2;
        if (a0 >= fWidth) a0 = fWidth;
        break;
      }
      case fmV0: case fmVR1: case fmVR2: case fmVR3: case fmVL1: case fmVL2: case fmVL3: {
        static const int delta[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
        Skip(m.len);
        if (b1 + delta[m.mode] > fWidth || b1 + delta[m.mode] < std::max(a0, 0)) ++fIrregular;
        const int a1 = std::clamp(b1 + delta[m.mode], std::max(a0, 0), fWidth);
        Push(a1);
        a0 = a1;
        color ^= 1;
        if (a0 >= fWidth) a0 = fWidth;
        break;
      }
      case fmZeros:
        if (Peek(12) == 1 || Peek(12) == 0) {
          // EOL (or EOFB) inside the row: the row ends here, the EOL stays for the caller.
          if (fMode == lxfaxG4) fEOFB = true;
          ++fIrregular;
          return a0 > 0 || fMode != lxfaxG4;
        }
        return false;
      default: return false;  // extension (uncompressed mode) and invalid codes are not decoded
    }
    // A zero-length pass at the start cannot progress: guard against a stuck loop.
    if (a0 < 0) a0 = 0;
  }
  return true;
}

void TLXFaxDecoder::FillRow(uint8_t* row) const {
  const size_t rowBytes = ((size_t)fWidth + 7) / 8;
  std::memset(row, 0, rowBytes);
  for (size_t i = 0; i < fCur.size(); i += 2) {
    const int s = fCur[i];
    const int e = i + 1 < fCur.size() ? fCur[i + 1] : fWidth;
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

bool TLXFaxDecoder::DecodeRow(uint8_t* row) {
  fCur.clear();
  bool ok = true, started = true;
  switch (fMode) {
    case lxfaxMH:
      if (AtEnd()) started = false;
      else {
        ok = Decode1D();
        // Each row starts on a byte boundary.
        Skip(fBits % 8);
      }
      break;
    case lxfaxG3_1D: {
      bool eol;
      if (!SkipEOLs(&eol)) { started = false; break; }
      if (!eol) ++fIrregular;
      ok = Decode1D();
      if (!ok) SyncToEOL();
      break;
    }
    case lxfaxG3_2D: {
      bool eol;
      if (!SkipEOLs(&eol)) { started = false; break; }
      if (!eol) ++fIrregular;
      const bool oneD = Peek(1) == 1;
      Skip(1);
      ok = oneD ? Decode1D() : Decode2D();
      if (!ok) SyncToEOL();
      break;
    }
    case lxfaxG4:
      if (fEOFB || AtEnd()) { started = false; break; }
      ok = Decode2D();
      if (fEOFB && fCur.empty()) started = false;
      if (!ok) fEOFB = true;  // without EOLs there is no way to resynchronise
      break;
  }
  if (!ok) ++fErrors;
  FillRow(row);
  fRef = fCur;
  fRef.push_back(fWidth);
  fRef.push_back(fWidth);
  fRef.push_back(fWidth);
  return started;
}
