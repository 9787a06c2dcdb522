/*
 * Wraps zlib for inflating into a fixed buffer, inflating into a growing vector, and deflating as
 * a stream or in one call. zlib counts bytes in uInt while the callers use size_t, so the loops
 * hand over bounded pieces and keep their own totals. The encoder passes its data through Run,
 * which drains zlib into the caller's vector; Finish must follow the last Write, or the stream
 * lacks its end.
 */
#include "codecs/common/deflate.h"
#include <algorithm>
#include <climits>

bool LXInflate(std::span<const uint8_t> src, std::span<uint8_t> dst, size_t* produced, std::string* error) {
  const uint8_t* const in = src.data();
  uint8_t* const out = dst.data();
  const size_t inSize = src.size(), outSize = dst.size();
  z_stream z{};
  *produced = 0;
  if (inflateInit(&z) != Z_OK) {
    if (error) *error = "zlib initialisation failed";
    return false;
  }
  size_t inLeft = inSize, outLeft = outSize;
  z.next_in = const_cast<Bytef*>(in);
  z.next_out = out;
  int rc = Z_OK;
  // zlib advances next_in and next_out itself, so each pass only renews the two counts. With an
  // empty dst the loop is skipped and the call succeeds with 0 bytes.
  while (outLeft > 0) {
    const uInt ci = (uInt)std::min<size_t>(inLeft, UINT_MAX), co = (uInt)std::min<size_t>(outLeft, UINT_MAX);
    z.avail_in = ci;
    z.avail_out = co;
    rc = inflate(&z, Z_NO_FLUSH);
    inLeft -= ci - z.avail_in;
    outLeft -= co - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) break;
    // Without this test, a call that uses up the input but yields nothing would be repeated with
    // nothing new to offer.
    if (inLeft == 0 && z.avail_in == 0 && co == z.avail_out) { rc = Z_BUF_ERROR; break; }
  }
  *produced = outSize - outLeft;
  inflateEnd(&z);
  // Output full is success (the rest of the stream is not needed); so is the stream's end.
  if (outLeft == 0 || rc == Z_STREAM_END) return true;
  if (error) *error = rc == Z_BUF_ERROR ? "deflate data end early" : std::string("deflate data corrupt") + (z.msg ? std::string(": ") + z.msg : "");
  return false;
}

namespace {
// A windowBits of 15 expects a zlib header and checksum, -15 a raw stream. Clearing out first
// means a retry doesn't keep bytes from a failed attempt.
bool inflateAll(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out, size_t maxOut, int windowBits,
                std::string* error) {
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) {
    if (error) *error = "zlib initialisation failed";
    return false;
  }
  z.next_in = const_cast<Bytef*>(in);
  size_t inLeft = inSize;
  int rc = Z_OK;
  std::string why;
  for (;;) {
    if (out.size() >= maxOut) { why = "inflated data larger than the limit"; break; }
    const size_t old = out.size();
    // Doubles the buffer from 64 KiB (65536, 131072, 262144 and so on), cut off at maxOut.
    const size_t grow = std::min<size_t>(maxOut - old, std::max<size_t>(old, 1 << 16));
    out.resize(old + grow);
    const uInt ci = (uInt)std::min<size_t>(inLeft, UINT_MAX), co = (uInt)std::min<size_t>(grow, UINT_MAX);
    z.avail_in = ci;
    z.next_out = out.data() + old;
    z.avail_out = co;
    rc = inflate(&z, Z_NO_FLUSH);
    inLeft -= ci - z.avail_in;
    // Drops the part zlib didn't fill, so that out.size() is the true byte count for the next pass
    // and for the caller.
    out.resize(old + (co - z.avail_out));
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && inLeft == 0) { why = "deflate data end early"; break; }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      why = std::string("deflate data corrupt") + (z.msg ? std::string(": ") + z.msg : "");
      break;
    }
  }
  inflateEnd(&z);
  if (rc == Z_STREAM_END) return true;
  if (error) *error = why;
  return false;
}
}  // namespace

bool LXInflateAll(std::span<const uint8_t> src, std::vector<uint8_t>& out, size_t maxOut, std::string* error) {
  const uint8_t* const in = src.data();
  const size_t inSize = src.size();
  // A zlib header is two bytes with method 8 whose value is a multiple of 31. Writers that
  // wrongly add one are read as zlib; a raw stream that merely looks like one is retried raw.
  const bool zlibHeader = inSize >= 2 && (in[0] & 0x0F) == 8 && (in[0] >> 4) <= 7 && ((in[0] << 8) | in[1]) % 31 == 0;
  if (zlibHeader && inflateAll(in, inSize, out, maxOut, 15, nullptr)) return true;
  return inflateAll(in, inSize, out, maxOut, -15, error);
}

TLXDeflateEncoder::TLXDeflateEncoder(std::vector<uint8_t>& out, int level) : fOut(out) {
  fInit = fOk = deflateInit(&fZ, std::clamp(level, -1, 9)) == Z_OK;
}

TLXDeflateEncoder::~TLXDeflateEncoder() {
  if (fInit) deflateEnd(&fZ);
}

// Passes the pending input to deflate and empties its output in 16 KiB pieces. Without Z_FINISH it
// is done when the input is used up and the buffer isn't full, since a full buffer may hide more
// output; with Z_FINISH only Z_STREAM_END counts.
bool TLXDeflateEncoder::Run(int flush) {
  uint8_t buf[16384];
  for (;;) {
    fZ.next_out = buf;
    fZ.avail_out = sizeof(buf);
    const int rc = deflate(&fZ, flush);
    if (rc == Z_STREAM_ERROR) { fOk = false; return false; }
    fOut.insert(fOut.end(), buf, buf + (sizeof(buf) - fZ.avail_out));
    if (flush == Z_FINISH) {
      if (rc == Z_STREAM_END) return true;
    } else if (fZ.avail_in == 0 && fZ.avail_out != 0) {
      return true;
    }
  }
}

bool TLXDeflateEncoder::Write(std::span<const uint8_t> src) {
  if (!fOk || fFinished) return false;
  const uint8_t* data = src.data();
  size_t count = src.size();
  while (count > 0) {
    const uInt n = (uInt)std::min<size_t>(count, 1u << 30);
    fZ.next_in = const_cast<Bytef*>(data);
    fZ.avail_in = n;
    // Run returns true only after taking the whole piece, which is why data can move on by n.
    if (!Run(Z_NO_FLUSH)) return false;
    data += n;
    count -= n;
  }
  return true;
}

bool TLXDeflateEncoder::Finish() {
  if (!fOk || fFinished) return fFinished;
  fZ.next_in = nullptr;
  fZ.avail_in = 0;
  const bool ok = Run(Z_FINISH);
  fFinished = true;
  return ok;
}

// If zlib can't be initialised the result is empty; success never is, as even empty data gives a
// header and checksum.
std::vector<uint8_t> LXDeflate(std::span<const uint8_t> data, int level) {
  std::vector<uint8_t> out;
  TLXDeflateEncoder e(out, level);
  e.Write(data);
  e.Finish();
  return out;
}
