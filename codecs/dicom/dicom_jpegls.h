#pragma once
// JPEG-LS frames (DICOM transfer syntaxes .80 and .81) through CharLS.
#include <cstdint>
#include <string>
#include <vector>

struct TLXJpegLSInfo {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
};

// Decodes into interleaved samples: one byte each for precision ≤ 8, else two (little endian).
// maxPixels bounds the allocation. False with *why on damaged or unsupported data.
bool LXJpegLSDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& out, TLXJpegLSInfo& info,
                    std::string* why, int64_t maxPixels);
