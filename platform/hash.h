#pragma once
// MD5 and SHA-1 digests (OpenSSL libcrypto, opened by the first digest), incremental or in one call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TLXHashKind { MD5, SHA1 };

class TLXHasher {
public:
  explicit TLXHasher(TLXHashKind kind);
  ~TLXHasher();
  TLXHasher(const TLXHasher&) = delete;
  TLXHasher& operator=(const TLXHasher&) = delete;
  void Update(const void* data, size_t size);
  void Update(const std::string& s) { Update(s.data(), s.size()); }
  // The digest (16 bytes for MD5, 20 for SHA-1); the hasher is finished afterwards.
  std::vector<uint8_t> Final();
  // The digest as lower-case hexadecimal text.
  std::string FinalHex();

private:
  void* fCtx = nullptr;
};

std::string LXToHex(const std::vector<uint8_t>& bytes, bool upperCase = false);
std::string LXMD5Hex(const void* data, size_t size);
std::string LXSHA1Hex(const void* data, size_t size);
inline std::string LXMD5Hex(const std::string& s) { return LXMD5Hex(s.data(), s.size()); }
inline std::string LXSHA1Hex(const std::string& s) { return LXSHA1Hex(s.data(), s.size()); }
