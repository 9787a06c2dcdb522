#pragma once
// A bounded reader of numbers in bytes held in memory: a read that does not lie wholly inside
// the bytes gives 0, and Has says beforehand whether it does.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

// Numbers in either byte order at p, for bytes whose bounds the caller has already checked;
// TLXByteView below checks them itself.
inline uint16_t LXLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LXLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t LXBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t LXBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct TLXByteView {
  std::span<const uint8_t> Bytes;

  int64_t N() const { return (int64_t)Bytes.size(); }
  const uint8_t* P() const { return Bytes.data(); }
  bool Has(int64_t off, int64_t len) const { return off >= 0 && len >= 0 && off <= N() && len <= N() - off; }
  bool Eq(int64_t off, const char* s) const {
    const size_t l = std::strlen(s);
    return Has(off, (int64_t)l) && std::memcmp(P() + off, s, l) == 0;
  }
  uint8_t At(int64_t o) const { return Has(o, 1) ? Bytes[(size_t)o] : 0; }
  uint16_t LE16(int64_t o) const { return Has(o, 2) ? uint16_t(At(o) | (At(o + 1) << 8)) : 0; }
  uint32_t LE32(int64_t o) const { return Has(o, 4) ? uint32_t(LE16(o) | (uint32_t(LE16(o + 2)) << 16)) : 0; }
  uint16_t BE16(int64_t o) const { return Has(o, 2) ? uint16_t((At(o) << 8) | At(o + 1)) : 0; }
  uint32_t BE32(int64_t o) const { return Has(o, 4) ? (uint32_t(BE16(o)) << 16) | BE16(o + 2) : 0; }
  // An unsigned value of 1 to 8 bytes in either byte order.
  uint64_t Uint(int64_t o, int bytes, bool littleEndian) const {
    if (bytes < 1 || bytes > 8 || !Has(o, bytes)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(At(o + (littleEndian ? i : bytes - 1 - i))) << (8 * i);
    return v;
  }
  // The first bytes as a zero-terminated text of at most max characters.
  std::string CStr(int max) const {
    std::string s;
    for (int64_t i = 0; i < max && i < N() && Bytes[(size_t)i]; ++i) s += (char)Bytes[(size_t)i];
    return s;
  }
};
