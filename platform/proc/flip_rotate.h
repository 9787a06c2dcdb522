#pragma once
// Lossless flips and quarter turns of packed pixel rows (1 bit or whole bytes per pixel).
#include <cstddef>
#include <cstdint>
#include <functional>

// Reverses the order of the first `width` pixels of a row in place.
void LXReverseRow(uint8_t* row, int width, int bitsPerPixel);

// Turns a srcWidth × srcHeight image by a quarter turn (clockwise or not) into a
// srcHeight × srcWidth one. Source rows are read in bands of up to bandBytes, and each
// destination row is asked for once per band, so both images may live in file storage.
// The callbacks' pointers need to stay valid only until the next call of the same callback.
bool LXRotateQuarter(int srcWidth, int srcHeight, int bitsPerPixel, bool clockwise,
                     const std::function<const uint8_t*(int y)>& srcRow,
                     const std::function<uint8_t*(int y)>& dstRow, size_t bandBytes = size_t(32) << 20);
