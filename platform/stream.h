#pragma once
// Byte streams: what codecs read from and write to. Positions and sizes are 64-bit.
#include <cstdint>
#include <string>
#include <vector>
#include <memory>

enum TLXSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TLXStream {
public:
  virtual ~TLXStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buf, int64_t count) = 0;
  // Writes count bytes; returns how many were written (less only on error).
  virtual int64_t Write(const void* buf, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TLXSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual bool SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  int64_t Remaining() { int64_t s = Size(), p = Position(); return s > p ? s - p : 0; }
  // Reads exactly count bytes or returns false (the stream position is then undefined).
  bool ReadExact(void* buf, int64_t count) { return Read(buf, count) == count; }
  bool WriteAll(const void* buf, int64_t count) { return Write(buf, count) == count; }
  bool WriteStr(const std::string& s) { return WriteAll(s.data(), (int64_t)s.size()); }
  // Copies count bytes (all remaining when count < 0) from src; returns bytes copied.
  int64_t CopyFrom(TLXStream& src, int64_t count);
};

// A growable in-memory stream. It can also wrap an outside buffer read-only.
class TLXMemoryStream : public TLXStream {
public:
  TLXMemoryStream() = default;
  explicit TLXMemoryStream(std::vector<uint8_t> data) : fData(std::move(data)) {}
  // Wraps outside memory without copying; writes fail.
  TLXMemoryStream(const void* data, int64_t size);
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t newSize) override;
  const uint8_t* Data() const { return fExt ? fExt : fData.data(); }
  std::vector<uint8_t>& Bytes() { return fData; }
private:
  std::vector<uint8_t> fData;
  const uint8_t* fExt = nullptr;
  int64_t fExtSize = 0;
  int64_t fPos = 0;
};

enum TLXFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// A file on disk through positioned reads and writes.
class TLXFileStream : public TLXStream {
public:
  TLXFileStream(const std::string& path, TLXFileMode mode);
  ~TLXFileStream() override;
  bool IsOpen() const { return fFd >= 0; }
  const std::string& ErrorText() const { return fError; }
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t newSize) override;
  bool Flush();
  int Handle() const { return fFd; }
private:
  int fFd = -1;
  int64_t fPos = 0;
  std::string fError;
};

// Reads a whole file; false (and an error text) when it cannot.
bool LXReadFile(const std::string& path, std::vector<uint8_t>& out, std::string* error = nullptr);
