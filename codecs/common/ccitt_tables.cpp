/*
 * Turns lists of fax code words, written as strings of 0 and 1, into arrays for fast encoding and
 * decoding. The encoding side maps a run length to its code; the decoding side is indexed by the
 * next bits of the stream, so a code is repeated under every index that begins with it. Both sets
 * are built on first use in a function-local static, which C++ initialises once even when threads
 * race, and are only read afterwards. The decode build depends on its order: defaults, codes,
 * special entries, then the two-level copies of the finished flat tables.
 */
#include "codecs/common/ccitt_tables.h"
#include <cstring>

namespace {
struct Src {
  const char* bits;
  int run;
};

// No code may be the prefix of another one for the same colour, kExtended and the EOL code
// included, or fillRun would overwrite part of the shorter code's entries.
const Src kWhite[] = {
    {"00110101", 0},   {"000111", 1},     {"0111", 2},       {"1000", 3},       {"1011", 4},       {"1100", 5},
    {"1110", 6},       {"1111", 7},       {"10011", 8},      {"10100", 9},      {"00111", 10},     {"01000", 11},
    {"001000", 12},    {"000011", 13},    {"110100", 14},    {"110101", 15},    {"101010", 16},    {"101011", 17},
    {"0100111", 18},   {"0001100", 19},   {"0001000", 20},   {"0010111", 21},   {"0000011", 22},   {"0000100", 23},
    {"0101000", 24},   {"0101011", 25},   {"0010011", 26},   {"0100100", 27},   {"0011000", 28},   {"00000010", 29},
    {"00000011", 30},  {"00011010", 31},  {"00011011", 32},  {"00010010", 33},  {"00010011", 34},  {"00010100", 35},
    {"00010101", 36},  {"00010110", 37},  {"00010111", 38},  {"00101000", 39},  {"00101001", 40},  {"00101010", 41},
    {"00101011", 42},  {"00101100", 43},  {"00101101", 44},  {"00000100", 45},  {"00000101", 46},  {"00001010", 47},
    {"00001011", 48},  {"01010010", 49},  {"01010011", 50},  {"01010100", 51},  {"01010101", 52},  {"00100100", 53},
    {"00100101", 54},  {"01011000", 55},  {"01011001", 56},  {"01011010", 57},  {"01011011", 58},  {"01001010", 59},
    {"01001011", 60},  {"00110010", 61},  {"00110011", 62},  {"00110100", 63},
    {"11011", 64},     {"10010", 128},    {"010111", 192},   {"0110111", 256},  {"00110110", 320}, {"00110111", 384},
    {"01100100", 448}, {"01100101", 512}, {"01101000", 576}, {"01100111", 640}, {"011001100", 704},
    {"011001101", 768}, {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

const Src kBlack[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},            {"011", 4},
    {"0011", 5},          {"0010", 6},          {"00011", 7},         {"000101", 8},        {"000100", 9},
    {"0000100", 10},      {"0000101", 11},      {"0000111", 12},      {"00000100", 13},     {"00000111", 14},
    {"000011000", 15},    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},  {"00000010111", 24},
    {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27}, {"000011001100", 28}, {"000011001101", 29},
    {"000001101000", 30}, {"000001101001", 31}, {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34},
    {"000011010011", 35}, {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43}, {"000001010100", 44},
    {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47}, {"000001100100", 48}, {"000001100101", 49},
    {"000001010010", 50}, {"000001010011", 51}, {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54},
    {"000000100111", 55}, {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

const Src kExtended[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Shifts the bits in from the left end of the string, so leading zeros survive only in len: "0111"
// gives code 7 with len 4, while "111" would give 7 with len 3.
TLXFaxCode parse(const char* bits) {
  TLXFaxCode c{0, 0};
  for (const char* p = bits; *p; ++p) {
    c.code = (uint16_t)((c.code << 1) | (*p == '1'));
    ++c.len;
  }
  return c;
}

// Maps 63 to 63, 64 to 64, 1728 to 90, 1792 to 91 and 2560 to 103, the last of the 104 slots. From
// 64 up the run must be a multiple of 64; the division would round anything else down onto another
// code's slot.
int encIndex(int run) { return run < 64 ? run : run <= 1728 ? 63 + run / 64 : 91 + (run - 1792) / 64; }

// Writes the entry at every 13-bit index that starts with the code, whatever the bits after it.
// White "0111" (run 2) has shift 9 and takes indices 3584 to 4095; a 13-bit code has shift 0 and
// takes one. A code longer than 13 bits would make the shift negative.
void fillRun(TLXFaxRunEntry* t, TLXFaxCode c, int16_t run) {
  const int shift = kFaxRunBits - c.len;
  for (int i = 0; i < (1 << shift); ++i) t[(c.code << shift) | i] = TLXFaxRunEntry{run, c.len};
}

// Works like fillRun on 7 bits: "001" has shift 4 and takes indices 16 to 31.
void fillMode(TLXFaxModeEntry* t, const char* bits, uint8_t mode) {
  TLXFaxCode c = parse(bits);
  const int shift = kFaxModeBits - c.len;
  for (int i = 0; i < (1 << shift); ++i) t[(c.code << shift) | i] = TLXFaxModeEntry{mode, c.len};
}

// Cuts the flat table into 256 groups of 32 entries, one per 8-bit prefix. A group that holds one
// short code shrinks to a single entry; the others are copied whole into sub.
void splitLevels(const TLXFaxRunEntry* full, TLXFaxRunLevels& l) {
  constexpr int kSubBits = kFaxRunBits - kFaxFirstBits;
  int used = 0;
  for (int p = 0; p < (1 << kFaxFirstBits); ++p) {
    const TLXFaxRunEntry* g = full + (p << kSubBits);
    // A code longer than 8 bits can't be settled by the first lookup, even where its entries
    // happen to fill the whole group.
    bool same = g[0].len <= kFaxFirstBits;
    for (int i = 1; i < (1 << kSubBits) && same; ++i) same = g[i].run == g[0].run && g[i].len == g[0].len;
    if (same) {
      l.first[p] = g[0];
      continue;
    }
    // Length 0 marks a link, so no real entry may have it. The largest start is 255 * 32 = 8160,
    // which fits int16_t.
    l.first[p] = TLXFaxRunEntry{(int16_t)used, 0};
    std::memcpy(l.sub + used, g, sizeof(TLXFaxRunEntry) << kSubBits);
    used += 1 << kSubBits;
  }
}
}  // namespace

const TLXFaxEncodeTables& LXFaxEncodeTables() {
  static const TLXFaxEncodeTables t = [] {
    TLXFaxEncodeTables e{};
    for (const Src& s : kWhite) e.white[encIndex(s.run)] = parse(s.bits);
    for (const Src& s : kBlack) e.black[encIndex(s.run)] = parse(s.bits);
    for (const Src& s : kExtended) e.white[encIndex(s.run)] = e.black[encIndex(s.run)] = parse(s.bits);
    return e;
  }();
  return t;
}

const TLXFaxDecodeTables& LXFaxDecodeTables() {
  static const TLXFaxDecodeTables* t = [] {
    auto* d = new TLXFaxDecodeTables;
    // Length 1 rather than 0 keeps an invalid entry from reading as a link into sub, and lets a
    // decoder that skips len bits move on by one.
    for (auto& e : d->white) e = TLXFaxRunEntry{kFaxInvalid, 1};
    for (auto& e : d->black) e = TLXFaxRunEntry{kFaxInvalid, 1};
    for (const Src& s : kWhite) fillRun(d->white, parse(s.bits), (int16_t)s.run);
    for (const Src& s : kBlack) fillRun(d->black, parse(s.bits), (int16_t)s.run);
    for (const Src& s : kExtended) {
      fillRun(d->white, parse(s.bits), (int16_t)s.run);
      fillRun(d->black, parse(s.bits), (int16_t)s.run);
    }
    const TLXFaxCode eol = parse("000000000001");
    fillRun(d->white, eol, kFaxEOL);
    fillRun(d->black, eol, kFaxEOL);
    // Indices 0 and 1 both begin with twelve zeros. Dropping a single bit is enough: index 1 is
    // twelve zeros and a one, and without its first zero it is the EOL code.
    d->white[0] = d->black[0] = d->white[1] = d->black[1] = TLXFaxRunEntry{kFaxZeros, 1};
    for (auto& e : d->mode) e = TLXFaxModeEntry{fmInvalid, 1};
    fillMode(d->mode, "0001", fmPass);
    fillMode(d->mode, "001", fmHoriz);
    fillMode(d->mode, "1", fmV0);
    fillMode(d->mode, "011", fmVR1);
    fillMode(d->mode, "000011", fmVR2);
    fillMode(d->mode, "0000011", fmVR3);
    fillMode(d->mode, "010", fmVL1);
    fillMode(d->mode, "000010", fmVL2);
    fillMode(d->mode, "0000010", fmVL3);
    fillMode(d->mode, "0000001", fmExt);
    // The codes above take indices 1 to 127, so only seven zero bits are left for this entry.
    d->mode[0] = TLXFaxModeEntry{fmZeros, 7};
    // Must come last, because splitLevels copies entries and would miss later changes to the flat
    // tables.
    splitLevels(d->white, d->white2);
    splitLevels(d->black, d->black2);
    return d;
  }();
  return *t;
}
