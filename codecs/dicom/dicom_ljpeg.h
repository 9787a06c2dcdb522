#pragma once
// Decoder of the lossless JPEG process (ITU-T T.81 process 14, Huffman coded, any of the seven
// predictors, point transform, restart intervals, interleaved or one scan per component).
// libjpeg-turbo has no lossless mode; DICOM transfer syntaxes .57 and .70 need it.
#include <cstdint>
#include <string>
#include <vector>

struct TLXLosslessJpegInfo {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
  int Predictor = 0, PointTransform = 0;
};

// Reads the frame header only.
bool LXLosslessJpegReadInfo(const uint8_t* data, size_t size, TLXLosslessJpegInfo& info, std::string* why);
// Decodes into interleaved samples: one byte each for precision ≤ 8, else two (little endian).
// maxPixels bounds the allocation. On damaged data the samples decoded so far stay in out and
// the result is false with *why.
bool LXLosslessJpegDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& out, TLXLosslessJpegInfo& info,
                          std::string* why, int64_t maxPixels);
