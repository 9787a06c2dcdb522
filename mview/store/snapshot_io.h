#pragma once
// Little-endian field readers and writers, zlib stream wrappers and the atomic file save used by
// the view and container snapshots. The reader never trusts a length: every count is checked
// against what the stream can still hold before anything is allocated.
#include "platform/stream.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Text is UTF-8 in memory; snapshot W-strings are UTF-16LE and A-strings 8-bit (Latin-1).
std::u16string LXUtf8ToUtf16(const std::string& s);
std::string LXUtf16ToUtf8(const std::u16string& s);
std::string LXLatin1ToUtf8(const std::string& s);

class TLXSnapWriter {
public:
  explicit TLXSnapWriter(TLXStream& s) : fS(s) {}
  TLXStream& Stream() { return fS; }
  bool Ok() const { return fOk; }
  void Byte(uint8_t v) { Raw(&v, 1); }
  void I32(int32_t v);
  void I64(int64_t v);
  void Dbl(double v);
  void AStr(const std::string& bytes);  // length-prefixed 8-bit text
  void WStr(const std::string& utf8);   // length in UTF-16 code units, then UTF-16LE
  void Raw(const void* p, int64_t n);
private:
  TLXStream& fS;
  bool fOk = true;
};

// Reads fields; the first failure sticks (Ok() false) and every later read yields zeros.
class TLXSnapReader {
public:
  explicit TLXSnapReader(TLXStream& s) : fS(s) {}
  TLXStream& Stream() { return fS; }
  bool Ok() const { return fOk; }
  void Fail(const std::string& why);
  const std::string& Error() const { return fError; }
  uint8_t Byte();
  int32_t I32();
  int64_t I64();
  double Dbl();
  // n must satisfy 0 <= n <= maxLen and fit in what remains of the stream.
  std::string AStr(int64_t maxLen);
  std::string WStr(int64_t maxUnits);
  bool Raw(void* p, int64_t n);
  bool Skip(int64_t n);
private:
  bool Fits(int64_t n);
  TLXStream& fS;
  bool fOk = true;
  std::string fError;
};

// Deflates everything written into the target (RFC 1950, default level, 15-bit window).
// Finish() flushes the zlib trailer; the destructor releases zlib without flushing.
class TLXZWriteStream : public TLXStream {
public:
  explicit TLXZWriteStream(TLXStream& target);
  ~TLXZWriteStream() override;
  bool Finish();
  bool Ok() const { return fOk; }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buf, int64_t count) override;
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override;
  int64_t Size() override { return fIn; }
  bool SetSize(int64_t) override { return false; }
private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
  TLXStream& fTarget;
  int64_t fIn = 0;
  bool fOk = true, fDone = false;
};

// Inflates from the source's current position. Size() is an upper bound of the decompressed
// length (deflate expands at most about 1032 to 1), so "remaining" checks of the readers above
// stay meaningful without knowing the real length. Finish() puts the source back just after
// the zlib stream.
class TLXZReadStream : public TLXStream {
public:
  explicit TLXZReadStream(TLXStream& source);
  ~TLXZReadStream() override;
  bool Ok() const { return fOk; }
  void Finish();
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t) override { return false; }
private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
  TLXStream& fSource;
  int64_t fOut = 0;
  bool fOk = true, fEnd = false;
};

// Writes a file through a temporary file in the same folder that replaces the target only when
// `write` succeeded and the data reached the disk; the previous file survives any failure.
bool LXSaveFileAtomically(const std::string& fileName, const std::function<bool(TLXStream&)>& write,
                          std::string* error = nullptr);
