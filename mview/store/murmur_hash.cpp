/*
 * Hashes a byte buffer to 32 bits: four-byte words first, then the tail, then a final mixing of
 * the bits.
 */
#include "murmur_hash.h"
#include <cstring>

uint32_t LXMurmurHash2(const void* data, size_t len, uint32_t seed) {
  const uint32_t m = 0x5bd1e995;
  const int r = 24;
  uint32_t h = seed ^ (uint32_t)len;
  const auto* p = static_cast<const uint8_t*>(data);
  while (len >= 4) {
    uint32_t k;
    std::memcpy(&k, p, 4);  // little-endian hosts only, as the stored hashes are
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    p += 4;
    len -= 4;
  }
  // Cases fall through, so one multiply closes a tail of any length.
  switch (len) {
    case 3: h ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}
