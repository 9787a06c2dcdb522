#pragma once
// What a writer must know to store a JPEG stream as it is: its frame and whether it is whole.
#include <cstddef>
#include <cstdint>

struct TLXJpegFrame {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
  bool Progressive = false;
  size_t End = 0;           // bytes up to and including the end-of-image marker
};

// True for a whole DCT stream that other readers decode alike: Huffman-coded baseline, extended or
// progressive, 8-bit samples, 1, 3 or 4 components, the height in the frame header, segments
// within the data and an end-of-image marker after the first scan. Anything else is false.
bool LXJpegScanFrame(const uint8_t* data, size_t size, TLXJpegFrame& frame);
