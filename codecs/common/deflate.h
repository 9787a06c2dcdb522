#pragma once
// Deflate through zlib (TIFF compressions 8 and 32946, PDF /FlateDecode).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <zlib.h>

// Inflates a zlib stream into out, filling it at most. Returns true when the stream was valid up
// to where it stopped; *produced receives the bytes written. A stream that ends early or is
// corrupt keeps what was inflated, returns false and says why in *error.
bool LXInflate(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* produced, std::string* error = nullptr);

// Inflates a whole raw deflate stream (or, when it starts with a zlib header, a zlib stream)
// into `out`, growing it up to maxOut bytes. False with the reason in *error when the stream is
// corrupt, ends early or would inflate beyond maxOut.
bool LXInflateAll(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t maxOut, std::string* error = nullptr);

// Streaming deflate encoder appending to `out`; the caller may drain `out` between calls.
// level: 0..9 as zlib, or -1 for zlib's default.
class TLXDeflateEncoder {
public:
  TLXDeflateEncoder(std::vector<uint8_t>& out, int level = Z_DEFAULT_COMPRESSION);
  ~TLXDeflateEncoder();
  TLXDeflateEncoder(const TLXDeflateEncoder&) = delete;
  TLXDeflateEncoder& operator=(const TLXDeflateEncoder&) = delete;
  bool Write(std::span<const uint8_t> data);
  bool Finish();
  bool Ok() const { return fOk; }

private:
  bool Run(int flush);
  std::vector<uint8_t>& fOut;
  z_stream fZ{};
  bool fInit = false, fOk = false, fFinished = false;
};

std::vector<uint8_t> LXDeflate(std::span<const uint8_t> data, int level = Z_DEFAULT_COMPRESSION);
