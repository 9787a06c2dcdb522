#pragma once
// A buffered, bounded byte reader over a stream, for readers that parse text headers or take
// data a byte at a time (portable pixmaps, Targa runs): at most `limit` bytes are read.
#include "platform/stream.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

class TLXByteSource {
public:
  TLXByteSource(TLXStream& s, int64_t limit) : fS(s), fLeft(limit < 0 ? 0 : limit) {}

  // The next byte, or -1 at the end of the data.
  int Get() {
    if (fPos == fEnd && !Fill()) return -1;
    return fBuf[fPos++];
  }
  int Peek() {
    if (fPos == fEnd && !Fill()) return -1;
    return fBuf[fPos];
  }
  // Copies up to n bytes; returns how many were there.
  size_t Read(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (fPos == fEnd && !Fill()) break;
      const size_t k = std::min(n - got, fEnd - fPos);
      std::memcpy(out + got, fBuf + fPos, k);
      fPos += k;
      got += k;
    }
    return got;
  }
  bool Skip(int64_t n) {
    while (n > 0) {
      if (fPos == fEnd && !Fill()) return false;
      const size_t k = (size_t)std::min<int64_t>(n, int64_t(fEnd - fPos));
      fPos += k;
      n -= (int64_t)k;
    }
    return true;
  }
  // Bytes not yet taken (buffered plus unread), an upper bound on what the data can fill.
  int64_t Remaining() const { return fLeft + int64_t(fEnd - fPos); }

private:
  bool Fill() {
    if (fLeft <= 0) return false;
    const int64_t n = fS.Read(fBuf, std::min<int64_t>(fLeft, sizeof fBuf));
    if (n <= 0) { fLeft = 0; return false; }
    fLeft -= n;
    fPos = 0;
    fEnd = (size_t)n;
    return true;
  }
  TLXStream& fS;
  int64_t fLeft;
  uint8_t fBuf[16384];
  size_t fPos = 0, fEnd = 0;
};
