#include "platform/file_replace.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool LXReplaceFileContents(const std::string& path, const void* data, int64_t size, std::string* error) {
  if (size < 0) { errno = EINVAL; return fail(error, "invalid size"); }
  std::string dir = ".";
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string tmpl = dir + "/.lxtmp-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return fail(error, "cannot create a temporary file in " + dir);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  else (void)::fchmod(fd, 0644);
  auto* p = static_cast<const uint8_t*>(data);
  int64_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, (size_t)std::min<int64_t>(left, 1 << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno ? errno : EIO;
      ::close(fd);
      ::unlink(tmpl.c_str());
      errno = e;
      return fail(error, "cannot write " + tmpl);
    }
    p += n;
    left -= n;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    errno = e;
    return fail(error, "cannot flush " + tmpl);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    errno = e;
    return fail(error, "cannot replace " + path);
  }
  return true;
}

bool LXReplaceStreamContents(TLXStream& s, int64_t start, const void* data, int64_t size) {
  if (start < 0 || size < 0) return false;
  s.SetPosition(start);
  if (s.Position() != start) return false;
  if (!s.WriteAll(data, size)) return false;
  return s.SetSize(start + size);
}
