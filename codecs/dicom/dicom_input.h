#pragma once
// Buffered, bounds-checked reading of a DICOM stream: every length taken from the file is
// checked against what remains before it is used or allocated.
#include "platform/stream.h"
#include "platform/byte_view.h"
#include <cstdint>
#include <cstring>
#include <vector>

class TDicomInput {
public:
  explicit TDicomInput(TLXStream& s) : fStream(&s) {
    fSize = s.Size();
    fPos = s.Position();
    if (fPos < 0) fPos = 0;
    if (fSize < fPos) fSize = fPos;
  }
  // Reads from another stream from now on, at the same position (an inflated data set whose
  // first bytes equal those of the original).
  void Rebind(TLXStream& s) {
    fStream = &s;
    fSize = s.Size();
    fBufLen = 0;
    Seek(fPos);
  }
  int64_t Pos() const { return fPos; }
  int64_t Size() const { return fSize; }
  int64_t Remaining() const { return fSize - fPos; }
  void Seek(int64_t p) { fPos = p < 0 ? 0 : (p > fSize ? fSize : p); }
  bool Skip(int64_t n) {
    if (n < 0 || n > Remaining()) return false;
    fPos += n;
    return true;
  }
  // Exactly n bytes or false (position then unchanged).
  bool Read(void* dst, int64_t n) {
    if (n < 0 || n > Remaining()) return false;
    auto* d = static_cast<uint8_t*>(dst);
    while (n > 0) {
      if (fPos >= fBufPos && fPos < fBufPos + (int64_t)fBufLen) {
        int64_t off = fPos - fBufPos, take = std::min<int64_t>(n, (int64_t)fBufLen - off);
        std::memcpy(d, fBuf.data() + off, (size_t)take);
        d += take;
        n -= take;
        fPos += take;
        continue;
      }
      if (n >= kBuf) {  // large reads bypass the buffer
        fStream->SetPosition(fPos);
        if (fStream->Read(d, n) != n) return false;
        fPos += n;
        return true;
      }
      if (!Fill()) return false;
    }
    return true;
  }
  bool U16(uint16_t& v, bool little) {
    uint8_t b[2];
    if (!Read(b, 2)) return false;
    v = little ? LXLE16(b) : LXBE16(b);
    return true;
  }
  bool U32(uint32_t& v, bool little) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = little ? LXLE32(b) : LXBE32(b);
    return true;
  }
  // Peeks n bytes (n ≤ 16) without moving.
  bool Peek(void* dst, int n) {
    int64_t p = fPos;
    bool ok = Read(dst, n);
    fPos = p;
    return ok;
  }

private:
  static constexpr int64_t kBuf = 65536;
  bool Fill() {
    if (fBuf.empty()) fBuf.resize((size_t)kBuf);
    fStream->SetPosition(fPos);
    int64_t want = std::min<int64_t>(kBuf, fSize - fPos);
    int64_t got = want > 0 ? fStream->Read(fBuf.data(), want) : 0;
    if (got <= 0) {
      fBufLen = 0;
      return false;
    }
    fBufPos = fPos;
    fBufLen = (size_t)got;
    return true;
  }
  TLXStream* fStream;
  int64_t fSize = 0, fPos = 0;
  std::vector<uint8_t> fBuf;
  int64_t fBufPos = 0;
  size_t fBufLen = 0;
};
