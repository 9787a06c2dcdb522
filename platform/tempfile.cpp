/*
 * Creates a scratch file that belongs to one object, moves bytes at given offsets, and deletes the
 * file with the object. Create first closes what was open, then records descriptor, path and size;
 * ReadAt and WriteAt check their range against that size, and Close, which the destructor also
 * calls, undoes all three. Failures go through fail, which returns false and leaves a text that
 * stays until Create clears it or another replaces it.
 */
#include "platform/tempfile.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The run-time RNG is not thread-safe; each thread draws its own names.
uint32_t randomBelow2p31() {
  thread_local std::mt19937 rng{std::random_device{}()};
  // The mask keeps 31 bits, so the first hexadecimal digit of a name is 0 to 7.
  return uint32_t(rng() & 0x7FFFFFFFu);
}
}  // namespace

TempFile::~TempFile() { Close(); }

TempFile::TempFile(TempFile&& o) noexcept
    : fFd(o.fFd), fSize(o.fSize), fPath(std::move(o.fPath)), fError(std::move(o.fError)) {
  // The source must own nothing afterwards: its destructor would otherwise close the descriptor
  // and unlink the file now held here.
  o.fFd = -1;
  o.fSize = 0;
  o.fPath.clear();
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    Close();
    fFd = o.fFd;
    fSize = o.fSize;
    fPath = std::move(o.fPath);
    fError = std::move(o.fError);
    o.fFd = -1;
    o.fSize = 0;
    o.fPath.clear();
  }
  return *this;
}

std::string TempFile::MakeName(uint32_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "IMG-%08X.tmp", number);
  return buf;
}

std::string TempFile::DefaultFolder() {
  std::error_code ec;
  auto t = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : t.string();
}

bool TempFile::fail(const std::string& what, int err) {
  fError = what + (fPath.empty() ? "" : " " + fPath) + ": " + std::strerror(err);
  return false;
}

bool TempFile::Create(int64_t size, const std::string& folder) {
  Close();
  fError.clear();
  if (size < 0) return fail("Invalid temporary file size", EINVAL);
  std::string dir = folder.empty() ? DefaultFolder() : folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // O_EXCL makes the name ours atomically; another thread or process drawing the same
  // number just makes us draw again.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = dir + MakeName(randomBelow2p31());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      // Set for the length of fail, so that the message names the path, then cleared so that a
      // later Close does not unlink a file this object never created.
      fPath = path;
      bool r = fail("Cannot create temporary file", errno);
      fPath.clear();
      return r;
    }
    fFd = fd;
    fPath = path;
    break;
  }
  if (fFd < 0) return fail("Cannot find a free temporary file name in " + dir, EEXIST);
  if (size > 0) {
    int err = posix_fallocate(fFd, 0, (off_t)size);
    // posix_fallocate returns its error rather than setting errno. Where the file system cannot
    // preallocate, ftruncate gives the length without reserving blocks, so a full disk then shows
    // up in WriteAt.
    if (err == EOPNOTSUPP || err == EINVAL) err = ftruncate(fFd, (off_t)size) == 0 ? 0 : errno;
    if (err != 0) {
      fail("Cannot reserve " + std::to_string(size) + " bytes for temporary file", err);
      std::string keep = fError;
      Close();
      fError = keep;
      return false;
    }
  }
  fSize = size;
  return true;
}

void TempFile::Close() {
  if (fFd >= 0) {
    ::close(fFd);
    fFd = -1;
  }
  if (!fPath.empty()) {
    ::unlink(fPath.c_str());
    fPath.clear();
  }
  fSize = 0;
}

bool TempFile::ReadAt(int64_t offset, void* buf, int64_t count) {
  // Comparing count with fSize - offset avoids overflow in offset + count. With fSize 100 and
  // offset 90, count 10 passes and 11 fails.
  if (fFd < 0 || offset < 0 || count < 0 || offset > fSize || count > fSize - offset)
    return fail("Read outside temporary file", EINVAL);
  auto* p = static_cast<uint8_t*>(buf);
  while (count > 0) {
    ssize_t n = ::pread(fFd, p, (size_t)count, (off_t)offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot read temporary file", errno);
    }
    if (n == 0) return fail("Unexpected end of temporary file", EIO);
    p += n;
    offset += n;
    count -= n;
  }
  return true;
}

bool TempFile::WriteAt(int64_t offset, const void* buf, int64_t count) {
  if (fFd < 0 || offset < 0 || count < 0 || offset > fSize || count > fSize - offset)
    return fail("Write outside temporary file", EINVAL);
  auto* p = static_cast<const uint8_t*>(buf);
  while (count > 0) {
    ssize_t n = ::pwrite(fFd, p, (size_t)count, (off_t)offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot write temporary file", errno);
    }
    if (n == 0) return fail("Cannot write temporary file", ENOSPC);
    p += n;
    offset += n;
    count -= n;
  }
  return true;
}
