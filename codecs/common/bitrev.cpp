/*
 * Builds at compile time a table that maps each byte to its mirror image, and flips a buffer's bit
 * order by looking up every byte.
 */
#include "codecs/common/bitrev.h"
#include <array>

static constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    // Bit b moves to bit 7 - b, so 0x01 becomes 0x80.
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[i] = (uint8_t)r;
  }
  return t;
}
static constexpr std::array<uint8_t, 256> kTable = makeTable();
const uint8_t LXBitReverseTable[256] = {
#define R(i) kTable[i]
#define R4(i) R(i), R(i + 1), R(i + 2), R(i + 3)
#define R16(i) R4(i), R4(i + 4), R4(i + 8), R4(i + 12)
#define R64(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
#undef R
};

void LXReverseBits(std::span<uint8_t> buf) {
  for (uint8_t& b : buf) b = LXBitReverseTable[b];
}
