#pragma once
// The RLE transfer syntax (DICOM PS3.5 Annex G): a 64-byte header with up to 15 segment
// offsets, one segment per byte plane (most significant byte of each sample first), each a
// PackBits-style run stream.
#include <cstdint>
#include <string>
#include <vector>

// Decodes one frame into interleaved little-endian samples (width × height × samples ×
// bytesPerSample bytes). Missing or short segments leave zeros and return false with *why.
bool LXDicomRLEDecode(const uint8_t* data, size_t size, int width, int height, int samples, int bytesPerSample,
                      std::vector<uint8_t>& out, std::string* why);
// Encodes one frame of interleaved little-endian samples, every row of every plane coded on
// its own; segments are padded to even lengths.
void LXDicomRLEEncode(const uint8_t* pixels, int width, int height, int samples, int bytesPerSample,
                      std::vector<uint8_t>& out);
