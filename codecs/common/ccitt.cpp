/*
 * Encodes bilevel rows as CCITT fax codes. Each row is first reduced to the positions where its
 * colour changes, which are then coded as run lengths or relative to the changes of the row
 * before. EncodeRow keeps that previous row as the reference, so rows must come in order from the
 * top, and Finish must follow the last one to flush the pending bits.
 */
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
      // m fills only the low byte of a 32-bit word, so 24 leading zeros are taken off: 0x20 gives
      // 26 - 24 = 2. The match may lie in the padding, hence the cut at width.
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
  // Encode2D looks one element beyond the current one, so elements at width must follow the last
  // change.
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
  // At most 7 bits wait between calls, so a code of up to 25 bits fits.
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
    // With 3 bits pending and a 12-bit EOL, one zero bit makes 16.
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
    // Entries 0 to 63 are the terminating codes and the make-up codes follow: a run of 2000 takes
    // entry 94 (1984), then entry 16.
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
    // A row that starts black has its first change at 0, which gives the zero-length white run the
    // decoder expects.
    PutRun(next - pos, black);
    pos = next;
    if (pos >= fWidth) break;
    black = !black;
  }
}

void TLXFaxEncoder::Encode2D(const std::vector<int>& t) {
  // Starts left of the first pixel, so that a change at position 0 still counts as right of a0.
  int a0 = -1;
  int color = 0;
  size_t ci = 0, ri = 0;
  while (a0 < fWidth) {
    while (t[ci] <= a0 && t[ci] < fWidth) ++ci;
    const int a1 = t[ci];
    while (fRef[ri] <= a0 && fRef[ri] < fWidth) ++ri;
    size_t bi = ri;
    // Even elements start black runs, so b1 needs an even index while the colour is white and an
    // odd one while it is black.
    if ((int)(bi & 1) != color && fRef[bi] < fWidth) ++bi;
    const int b1 = fRef[bi];
    const int b2 = b1 < fWidth ? fRef[bi + 1] : fWidth;
    if (b2 < a1) {
      PutBits(1, 4);  // pass
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static const uint16_t vcode[7] = {0x02, 0x02, 0x02, 0x01, 0x03, 0x03, 0x03};  // VL3..VR3
      static const uint8_t vlen[7] = {7, 6, 3, 1, 3, 6, 7};
      // With a1 two pixels left of b1, d is 1, the 6-bit VL2 code.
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
  // The row just coded becomes the next reference; transitions clears and refills the other
  // buffer.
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
  // Back to a white reference row, so that another strip can follow.
  fRow = 0;
  fRef.assign(3, fWidth);
}

std::vector<uint8_t> LXFaxEncode(TLXFaxMode mode, std::span<const uint8_t> rows, int width, int height,
                                 bool lsbFirst, int kFactor) {
  std::vector<uint8_t> out;
  TLXFaxEncoder e(mode, width, out, lsbFirst, kFactor);
  const size_t rowBytes = ((size_t)std::max(width, 1) + 7) / 8;
  for (int y = 0; y < height && rowBytes * (y + 1) <= rows.size(); ++y) e.EncodeRow(rows.data() + rowBytes * y);
  e.Finish();
  return out;
}
