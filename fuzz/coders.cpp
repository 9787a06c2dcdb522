// Fuzz target: the shared decoders on raw coded data, without a file format around them, so that
// every input reaches them: CCITT in each mode and bit order at a width taken from the first
// bytes, the two LZW decoders and PackBits.
#include "codecs/common/ccitt.h"
#include "codecs/common/lzw.h"
#include "codecs/common/lzw_strip.h"
#include "codecs/common/packbits.h"
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + ((data[0] | data[1] << 8) & 0x3FFF);  // 1 to 16384 pixels
  const uint8_t flags = data[2];
  const std::span<const uint8_t> body(data + 3, size - 3);

  TLXFaxDecoder fax((TLXFaxMode)(flags & 3), width, body, (flags & 4) != 0);
  std::vector<uint8_t> row(((size_t)width + 7) / 8);
  for (int y = 0; y < 2048 && fax.DecodeRow(row); ++y) {}

  TLXLZWStripDecoder strip;
  strip.Begin(body);
  std::vector<uint8_t> buf;
  (void)strip.Decode(buf, (size_t)1 << 20);

  TLXLZWDecoder lzw;
  const TLXLZWVariant variant = (flags >> 3) % 3 == 0 ? lzwTIFF : (flags >> 3) % 3 == 1 ? lzwCompat : lzwGIF;
  lzw.Begin(body, variant, 2 + (flags >> 5), (flags & 4) != 0);
  std::vector<uint8_t> out(4093);
  size_t total = 0;
  while (total < ((size_t)1 << 20)) {
    const size_t n = lzw.Read(out);
    total += n;
    if (n < out.size()) break;
  }

  std::vector<uint8_t> unpacked((size_t)1 << 16);
  (void)LXPackBitsDecode(body, unpacked);
  return 0;
}
