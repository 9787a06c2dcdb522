#pragma once
// A bounded window onto part of another stream: the data after a 12-byte stream header, an
// image inside another file (a JPEG or PNG in a BMP, a JPEG 2000 stream after a container's data).
#include "platform/stream.h"

// The bytes [start, start + length) of another stream, seen as a stream of its own.
class TLXSubStream : public TLXStream {
public:
  // Writing past the end grows the window (and the stream under it).
  TLXSubStream(TLXStream& src, int64_t start, int64_t length) : fSrc(src), fStart(start), fLen(length) {}
  // From the source's current position to its end.
  explicit TLXSubStream(TLXStream& src) : TLXSubStream(src, src.Position(), src.Size() - src.Position()) {}
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override;
  int64_t Size() override { return fLen; }
  bool SetSize(int64_t) override { return false; }

private:
  TLXStream& fSrc;
  int64_t fStart, fLen, fPos = 0;
};
