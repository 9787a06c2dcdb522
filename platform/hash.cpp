/*
 * Computes MD5 and SHA-1 digests through libcrypto functions looked up at run time. A hasher owns
 * one digest context from construction until Final, which frees it; the one-call helpers build a
 * hasher, feed it once and return the hexadecimal text. Construction throws when the library or
 * the algorithm cannot be had.
 */
#include "platform/hash.h"
#include "platform/shared_library.h"
#include <openssl/evp.h>
#include <stdexcept>

// libcrypto is opened by the first digest: it is among the costliest libraries to load, and most
// runs of a program never hash anything.
namespace {

// One list yields both the table's slots and the functions to look up, so anything called through
// crypto() must be added here.
#define LX_CRYPTO_FUNCTIONS(X) \
  X(EVP_MD_CTX_new)            \
  X(EVP_MD_CTX_free)           \
  X(EVP_DigestInit_ex)         \
  X(EVP_DigestUpdate)          \
  X(EVP_DigestFinal_ex)        \
  X(EVP_md5)                   \
  X(EVP_sha1)

struct TLXCryptoApi {
  LX_CRYPTO_FUNCTIONS(LX_TABLE_SLOT)
};

const TLXCryptoApi& crypto() {
  std::string why;
  const TLXCryptoApi* api = LX_LAZY_LIBRARY(TLXCryptoApi, LX_CRYPTO_FUNCTIONS, &why, "libcrypto", "libcrypto.so.3", "libcrypto.so");
  if (!api) throw std::runtime_error("digest not available: " + why);
  return *api;
}

}  // namespace

TLXHasher::TLXHasher(TLXHashKind kind) {
  const TLXCryptoApi& c = crypto();
  EVP_MD_CTX* ctx = c.EVP_MD_CTX_new();
  if (!ctx || c.EVP_DigestInit_ex(ctx, kind == TLXHashKind::MD5 ? c.EVP_md5() : c.EVP_sha1(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is released here;
    // freeing null does nothing.
    c.EVP_MD_CTX_free(ctx);
    throw std::runtime_error("digest not available");
  }
  fCtx = ctx;
}

TLXHasher::~TLXHasher() {
  if (fCtx) crypto().EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(fCtx));
}

void TLXHasher::Update(const void* data, size_t size) {
  if (fCtx && size) crypto().EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(fCtx), data, size);
}

std::vector<uint8_t> TLXHasher::Final() {
  std::vector<uint8_t> out;
  if (!fCtx) return out;
  const TLXCryptoApi& c = crypto();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (c.EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(fCtx), md, &n) == 1) out.assign(md, md + n);
  c.EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(fCtx));
  // Clearing the pointer keeps the destructor from freeing again, makes later Update calls do
  // nothing and a second Final return an empty digest.
  fCtx = nullptr;
  return out;
}

std::string TLXHasher::FinalHex() { return LXToHex(Final()); }

std::string LXToHex(const std::vector<uint8_t>& bytes, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first: 0x0A gives "0a".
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
