#include "platform/hash.h"
#include <openssl/evp.h>
#include <stdexcept>

TLXHasher::TLXHasher(TLXHashKind kind) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, kind == TLXHashKind::MD5 ? EVP_md5() : EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    throw std::runtime_error("digest not available");
  }
  fCtx = ctx;
}

TLXHasher::~TLXHasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(fCtx)); }

void TLXHasher::Update(const void* data, size_t size) {
  if (fCtx && size) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(fCtx), data, size);
}

std::vector<uint8_t> TLXHasher::Final() {
  std::vector<uint8_t> out;
  if (!fCtx) return out;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(fCtx), md, &n) == 1) out.assign(md, md + n);
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(fCtx));
  fCtx = nullptr;
  return out;
}

std::string TLXHasher::FinalHex() { return LXToHex(Final()); }

std::string LXToHex(const std::vector<uint8_t>& bytes, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string LXMD5Hex(const void* data, size_t size) {
  TLXHasher h(TLXHashKind::MD5);
  h.Update(data, size);
  return h.FinalHex();
}

std::string LXSHA1Hex(const void* data, size_t size) {
  TLXHasher h(TLXHashKind::SHA1);
  h.Update(data, size);
  return h.FinalHex();
}
