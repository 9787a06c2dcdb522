#pragma once
// JPEG 2000 frames coded and decoded in memory through OpenJPEG (J2K code streams, and JP2
// files on decoding).
#include <cstdint>
#include <string>
#include <vector>

struct TLXJ2KInfo {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
  bool Signed = false;
  bool ColorTransform = false;  // the code stream applied a multi-component transform
};

// Decodes into interleaved little-endian samples of bytesPerSample = 1 (precision ≤ 8), 2 (≤ 16)
// or 4 bytes; signed samples are stored in two's complement. All components must have the
// image's size. maxPixels bounds the allocation.
bool LXJ2KDecodeMem(const uint8_t* data, size_t size, std::vector<uint8_t>& out, TLXJ2KInfo& info, std::string* why,
                    int64_t maxPixels);

struct TLXJ2KEncodeOptions {
  bool Lossless = true;
  // Lossy: the coded size as a fraction of the raw size (0.07 = about 1:14).
  double Rate = 0.07;
  bool ColorTransform = true;  // three components: reversible / irreversible colour transform
};

// Encodes interleaved little-endian samples (1 byte each for precision ≤ 8, else 2) as a J2K
// code stream appended to out.
bool LXJ2KEncodeMem(const uint8_t* pixels, int width, int height, int components, int precision, bool isSigned,
                    const TLXJ2KEncodeOptions& opt, std::vector<uint8_t>& out, std::string* why);
