/*
 * Implements the byte streams over memory and over files, plus the copy loop and whole-file read
 * built on them. Each stream keeps its own position in fPos, which transfers advance by the bytes
 * actually moved. Seeking stops at zero but may go past the end, where reads return 0.
 */
#include "stream.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TLXStream::CopyFrom(TLXStream& src, int64_t count) {
  std::vector<uint8_t> buf(1 << 20);
  int64_t done = 0;
  // A negative count runs until the source yields nothing; otherwise the last chunk is cut to what
  // is left.
  while (count < 0 || done < count) {
    int64_t want = (int64_t)buf.size();
    if (count >= 0) want = std::min<int64_t>(want, count - done);
    int64_t got = src.Read(buf.data(), want);
    if (got <= 0) break;
    if (Write(buf.data(), got) != got) break;
    done += got;
  }
  return done;
}

TLXMemoryStream::TLXMemoryStream(const void* data, int64_t size)
    : fExt(static_cast<const uint8_t*>(data)), fExtSize(size) {}

int64_t TLXMemoryStream::Read(void* buf, int64_t count) {
  int64_t size = Size();
  if (count <= 0 || fPos >= size) return 0;
  int64_t n = std::min(count, size - fPos);
  std::memcpy(buf, Data() + fPos, (size_t)n);
  fPos += n;
  return n;
}

int64_t TLXMemoryStream::Write(const void* buf, int64_t count) {
  if (fExt || count <= 0) return 0;
  // Writing past the end fills the gap with zeros: 2 bytes written at position 10 of a 4-byte
  // stream make it 12 bytes, with 4 to 9 zero.
  if (fPos + count > (int64_t)fData.size()) fData.resize((size_t)(fPos + count));
  std::memcpy(fData.data() + fPos, buf, (size_t)count);
  fPos += count;
  return count;
}

int64_t TLXMemoryStream::Seek(int64_t offset, TLXSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? fPos : Size();
  int64_t p = base + offset;
  if (p < 0) p = 0;
  fPos = p;
  return fPos;
}

int64_t TLXMemoryStream::Size() { return fExt ? fExtSize : (int64_t)fData.size(); }

bool TLXMemoryStream::SetSize(int64_t newSize) {
  if (fExt || newSize < 0) return false;
  fData.resize((size_t)newSize);
  if (fPos > newSize) fPos = newSize;
  return true;
}

TLXFileStream::TLXFileStream(const std::string& path, TLXFileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // The permission bits matter only when fmCreate makes a new file, and the process umask still
  // reduces them.
  fFd = ::open(path.c_str(), flags, 0644);
  if (fFd < 0) fError = path + ": " + std::strerror(errno);
}

TLXFileStream::~TLXFileStream() {
  if (fFd >= 0) ::close(fFd);
}

int64_t TLXFileStream::Read(void* buf, int64_t count) {
  if (fFd < 0 || count <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (done < count) {
    // pread may return less than asked before the end, so the loop goes on until it gets 0 or an
    // error. It leaves the descriptor's own offset alone, so fPos is the only position.
    ssize_t r = ::pread(fFd, p + done, (size_t)(count - done), fPos + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += r;
  }
  fPos += done;
  return done;
}

int64_t TLXFileStream::Write(const void* buf, int64_t count) {
  if (fFd < 0 || count <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(buf);
  while (done < count) {
    ssize_t r = ::pwrite(fFd, p + done, (size_t)(count - done), fPos + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) { fError = std::strerror(errno); break; }
    done += r;
  }
  fPos += done;
  return done;
}

int64_t TLXFileStream::Seek(int64_t offset, TLXSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? fPos : Size();
  int64_t p = base + offset;
  if (p < 0) p = 0;
  fPos = p;
  return fPos;
}

int64_t TLXFileStream::Size() {
  struct stat st;
  if (fFd < 0 || ::fstat(fFd, &st) != 0) return 0;
  return st.st_size;
}

bool TLXFileStream::SetSize(int64_t newSize) {
  if (fFd < 0 || newSize < 0) return false;
  // Unlike the memory stream, shrinking leaves fPos where it was, possibly past the new end.
  return ::ftruncate(fFd, newSize) == 0;
}

bool TLXFileStream::Flush() { return fFd >= 0 && ::fsync(fFd) == 0; }

bool LXReadFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
  TLXFileStream f(path, fmOpenRead);
  if (!f.IsOpen()) {
    if (error) *error = f.ErrorText();
    return false;
  }
  int64_t size = f.Size();
  out.resize((size_t)size);
  // An empty file succeeds with an empty vector; a file that shrinks after its size was taken
  // fails here.
  if (f.Read(out.data(), size) != size) {
    if (error) *error = path + ": short read";
    return false;
  }
  return true;
}
