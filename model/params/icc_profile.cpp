#include "model/params/icc_profile.h"
#include <cstring>

bool TLXICC::LoadFromBuffer(const void* data, size_t len) {
  fData.clear();
  if (!data || len < 128) return false;
  auto* p = static_cast<const uint8_t*>(data);
  uint64_t declared = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
  if (std::memcmp(p + 36, "acsp", 4) != 0 || declared < 128) return false;
  // A declared size beyond the data is cut to what exists; trailing bytes beyond it are dropped.
  size_t n = declared < len ? (size_t)declared : len;
  fData.assign(p, p + n);
  return true;
}

std::string TLXICC::Field(size_t off) const {
  if (fData.size() < off + 4) return {};
  return std::string(reinterpret_cast<const char*>(fData.data() + off), 4);
}
