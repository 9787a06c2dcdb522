#pragma once
// Code tables of ITU-T T.4 and the lookup tables built from them once.
#include <cstdint>

struct TLXFaxCode {
  uint16_t code;  // right-aligned
  uint8_t len;
};

// Encoding: terminating codes 0..63, then make-up codes 64..1728 (index run / 64 + 63),
// then the shared extended make-up codes 1792..2560 (index 91 + (run - 1792) / 64).
struct TLXFaxEncodeTables {
  TLXFaxCode white[104];
  TLXFaxCode black[104];
};
const TLXFaxEncodeTables& LXFaxEncodeTables();

// Decoding by the next 13 bits: run >= 0 is a run length (below 64 terminates the run);
// kFaxEOL marks 000000000001, kFaxZeros 13 zero bits (fill), kFaxInvalid no code.
constexpr int16_t kFaxInvalid = -1, kFaxEOL = -2, kFaxZeros = -3;
struct TLXFaxRunEntry {
  int16_t run;
  uint8_t len;
};
constexpr int kFaxRunBits = 13;

// Two-dimensional mode codes by the next 7 bits.
enum TLXFaxModeCode : uint8_t { fmInvalid, fmPass, fmHoriz, fmV0, fmVR1, fmVR2, fmVR3, fmVL1, fmVL2, fmVL3, fmExt, fmZeros };
struct TLXFaxModeEntry {
  uint8_t mode;
  uint8_t len;
};
constexpr int kFaxModeBits = 7;

// The run tables again in two levels, small enough to stay in the first-level cache: the next
// kFaxFirstBits bits index `first`, whose entry is the code itself or, with len 0, the start in
// `sub` of 2^(kFaxRunBits - kFaxFirstBits) entries indexed by the bits after them.
constexpr int kFaxFirstBits = 8;
struct TLXFaxRunLevels {
  TLXFaxRunEntry first[1 << kFaxFirstBits];
  TLXFaxRunEntry sub[1 << kFaxRunBits];  // room for every first entry to need one
};

struct TLXFaxDecodeTables {
  TLXFaxRunEntry white[1 << kFaxRunBits];
  TLXFaxRunEntry black[1 << kFaxRunBits];
  TLXFaxModeEntry mode[1 << kFaxModeBits];
  TLXFaxRunLevels white2, black2;
};
const TLXFaxDecodeTables& LXFaxDecodeTables();
