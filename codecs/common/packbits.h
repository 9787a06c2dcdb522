#pragma once
// PackBits run-length coding (TIFF compression 32773, also Macintosh and PDF RunLength-like data).
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes one continuous stream (runs may cross row boundaries) into out, at most outSize bytes.
// Returns the bytes produced; *consumed (optional) receives the input bytes used.
size_t LXPackBitsDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t* consumed = nullptr);

// Encodes count bytes (one row) and appends the result to out.
void LXPackBitsEncode(const uint8_t* data, size_t count, std::vector<uint8_t>& out);
