#pragma once
// PackBits run-length coding (TIFF compression 32773, also Macintosh and PDF RunLength-like data).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Decodes one continuous stream (runs may cross row boundaries) into out, filling it at most.
// Returns the bytes produced; *consumed (optional) receives the input bytes used.
size_t LXPackBitsDecode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* consumed = nullptr);

// Encodes data (one row) and appends the result to out.
void LXPackBitsEncode(std::span<const uint8_t> data, std::vector<uint8_t>& out);
