/*
 * Offers part of another stream as a stream by adding fStart to its own position. It seeks the
 * source before each transfer, so other users may move the source between calls.
 */
#include "platform/sub_stream.h"
#include <algorithm>

int64_t TLXSubStream::Read(void* buf, int64_t count) {
  if (count <= 0 || fPos >= fLen) return 0;
  const int64_t n = std::min(count, fLen - fPos);
  fSrc.Seek(fStart + fPos, soBeginning);
  const int64_t got = fSrc.Read(buf, n);
  if (got > 0) fPos += got;
  return std::max<int64_t>(got, 0);
}

int64_t TLXSubStream::Write(const void* buf, int64_t count) {
  if (count <= 0) return 0;
  fSrc.Seek(fStart + fPos, soBeginning);
  const int64_t got = fSrc.Write(buf, count);
  if (got > 0) {
    fPos += got;
    // With fLen 10 and fPos 8, writing 4 bytes makes the window 12 long.
    fLen = std::max(fLen, fPos);
  }
  return std::max<int64_t>(got, 0);
}

int64_t TLXSubStream::Seek(int64_t offset, TLXSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? fPos : fLen;
  fPos = std::max<int64_t>(0, base + offset);
  return fPos;
}
