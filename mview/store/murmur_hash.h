#pragma once
// MurmurHash2 (32-bit), the identifier hash kept with stored images and in snapshot files.
#include <cstddef>
#include <cstdint>

uint32_t LXMurmurHash2(const void* data, size_t len, uint32_t seed);
constexpr uint32_t LX_IDENTIFIER_SEED = 0x9747B28C;
