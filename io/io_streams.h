#pragma once
// Stream adapters of the I/O layer: a read buffer in front of a file (the bounded window onto
// part of another stream, TLXSubStream, is the platform's).
#include "platform/stream.h"
#include "platform/sub_stream.h"
#include <vector>

// Read-only buffered view of a stream (the underlying position is managed here).
class TLXBufferedInStream : public TLXStream {
public:
  TLXBufferedInStream(TLXStream& src, int64_t bufferSize = 65536);
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override;
  int64_t Size() override { return fSize; }
  bool SetSize(int64_t) override { return false; }

private:
  TLXStream& fSrc;
  std::vector<uint8_t> fBuf;
  int64_t fBufStart = 0, fBufLen = 0, fPos = 0, fSize = 0;
};
