/*
 * Packs and unpacks PackBits packets, which start with a signed header byte n: 0 to 127 means n +
 * 1 literal bytes follow, -1 to -127 means the next byte is repeated 1 - n times. No state is kept
 * between calls, and the encoder appends, so rows can be packed one after another into the same
 * vector.
 */
#include "codecs/common/packbits.h"
#include <algorithm>
#include <cstring>

size_t LXPackBitsDecode(std::span<const uint8_t> src, std::span<uint8_t> dst, size_t* consumed) {
  const uint8_t* const in = src.data();
  uint8_t* const out = dst.data();
  const size_t inSize = src.size(), outSize = dst.size();
  size_t ip = 0, op = 0;
  while (ip < inSize && op < outSize) {
    const int n = (int8_t)in[ip++];
    if (n >= 0) {
      const size_t take = std::min((size_t)n + 1, inSize - ip);
      const size_t put = std::min(take, outSize - op);
      std::memcpy(out + op, in + ip, put);
      // The input moves past the whole literal even if the output had room for only part of it.
      ip += take;
      op += put;
    } else if (n != -128) {
      if (ip >= inSize) break;
      const size_t len = std::min((size_t)(1 - n), outSize - op);
      std::memset(out + op, in[ip++], len);
      op += len;
    }
  }
  if (consumed) *consumed = ip;
  return op;
}

void LXPackBitsEncode(std::span<const uint8_t> src, std::vector<uint8_t>& out) {
  const uint8_t* const data = src.data();
  const size_t count = src.size();
  size_t i = 0, litStart = 0;
  auto flushLiteral = [&](size_t end) {
    while (litStart < end) {
      const size_t n = std::min<size_t>(128, end - litStart);
      out.push_back((uint8_t)(n - 1));
      out.insert(out.end(), data + litStart, data + litStart + n);
      litStart += n;
    }
  };
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3 || (run == 2 && litStart == i)) {
      // A run of 3 or more (or a pair that does not break a literal) is cheaper as a repeat.
      flushLiteral(i);
      // A run of 3 gives -2 (0xFE) and a run of 128 gives -127, so -128, which the decoder skips,
      // is not produced.
      out.push_back((uint8_t)(1 - (int)run));
      out.push_back(data[i]);
      i += run;
      litStart = i;
    } else {
      i += run;
      // A pair can bring the literal to 129 bytes; 128 are written and one stays pending.
      if (i - litStart >= 128) flushLiteral(litStart + 128);
    }
  }
  flushLiteral(count);
}
