#pragma once
// Bit order helpers for FillOrder 2 data (least significant bit first).
#include <cstddef>
#include <cstdint>
#include <span>

extern const uint8_t LXBitReverseTable[256];
// Reverses the bits of every byte of buf in place.
void LXReverseBits(std::span<uint8_t> buf);
