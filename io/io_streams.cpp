/*
 * Serves small reads from one block of the source held in memory and fetches large ones directly.
 * fPos is the logical position: Seek merely moves it, and Read positions the source before each
 * fetch, so the source's own position stays wherever the last fetch ended. The size is taken once,
 * at construction.
 */
#include "io/io_streams.h"
#include <algorithm>
#include <cstring>

TLXBufferedInStream::TLXBufferedInStream(TLXStream& src, int64_t bufferSize)
    : fSrc(src), fBuf((size_t)std::max<int64_t>(bufferSize, 512)) {
  fPos = src.Position();
  fSize = src.Size();
}

int64_t TLXBufferedInStream::Read(void* buf, int64_t count) {
  if (count <= 0 || fPos >= fSize) return 0;
  auto* out = static_cast<uint8_t*>(buf);
  int64_t done = 0;
  while (done < count && fPos < fSize) {
    if (fPos >= fBufStart && fPos < fBufStart + fBufLen) {
      const int64_t n = std::min(count - done, fBufStart + fBufLen - fPos);
      std::memcpy(out + done, fBuf.data() + (fPos - fBufStart), (size_t)n);
      done += n;
      fPos += n;
      continue;
    }
    // Large reads bypass the buffer.
    if (count - done >= (int64_t)fBuf.size()) {
      fSrc.Seek(fPos, soBeginning);
      const int64_t n = fSrc.Read(out + done, count - done);
      if (n <= 0) break;
      done += n;
      fPos += n;
      continue;
    }
    fSrc.Seek(fPos, soBeginning);
    fBufStart = fPos;
    fBufLen = std::max<int64_t>(0, fSrc.Read(fBuf.data(), (int64_t)fBuf.size()));
    if (fBufLen == 0) break;
  }
  return done;
}

int64_t TLXBufferedInStream::Seek(int64_t offset, TLXSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? fPos : fSize;
  // A negative target stops at 0; one past the end is kept, and Read then returns 0.
  fPos = std::max<int64_t>(0, base + offset);
  return fPos;
}
