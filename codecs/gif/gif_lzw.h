#pragma once
// The variable-width LZW code of GIF (codes least significant bit first, width growing when the
// next free code reaches 2^width, up to 12 bits). The decoder also serves old-style TIFF LZW.
#include "platform/stream.h"
#include <cstddef>
#include <cstdint>
#include <vector>

struct TLXLZWDecodeResult {
  size_t produced = 0;   // bytes written to the output
  bool sawEnd = false;   // an end-of-information code was met
  bool invalid = false;  // decoding stopped at a code that cannot occur
};

// Decodes the concatenated code bytes src into out (at most outLen bytes). minCodeSize 1..11;
// output beyond outLen is dropped and decoding stops there.
TLXLZWDecodeResult LXLZWDecode(const uint8_t* src, size_t srcLen, int minCodeSize, uint8_t* out, size_t outLen);

// Encodes count indexes (each below 2^bits) as a GIF image data block: minimum code size byte,
// data sub-blocks of 254 bytes, a 0 terminator. Appends to out.
void LXLZWEncodeGIF(const uint8_t* pixels, size_t count, int bits, std::vector<uint8_t>& out);

// Row order of an interlaced frame: rowOrder[i] = image row stored i-th in the file.
std::vector<int> LXGIFInterlaceOrder(int height);

// Stream forms. GIFDecodeLZW reads an image data block (or, with raw, the rest of the stream as
// old-style TIFF LZW codes with code size 8) into rows × rowLen bytes of out, visiting the rows in
// the four interlace passes when interlaced. False when nothing could be decoded (the stream
// position is then restored).
bool GIFDecodeLZW(TLXStream& s, int rows, int rowLen, bool raw, uint8_t* out, bool interlaced);
// Writes the image data block of height × width indexes (rows in interlace order when asked).
bool GIFEncodeLZW(TLXStream& s, int height, int width, int bits, const uint8_t* pixels, bool interlaced);
