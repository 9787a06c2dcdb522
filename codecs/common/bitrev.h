#pragma once
// Bit order helpers for FillOrder 2 data (least significant bit first).
#include <cstddef>
#include <cstdint>

extern const uint8_t LXBitReverseTable[256];
// Reverses the bits of every byte of buf in place.
void LXReverseBits(uint8_t* buf, size_t count);
