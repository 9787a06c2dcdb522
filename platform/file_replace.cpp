#include "platform/file_replace.h"
#include "platform/save_temps.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

bool fail(std::string* error, const std::string& what, int e) {
  if (error) *error = what + ": " + std::strerror(e);
  return false;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.lxsave-PID-XXXXXX": hidden, tied to the file it replaces and to the process writing it.
std::string tempPrefix(const std::string& base) { return "." + base + ".lxsave-"; }

bool writeAll(int fd, const uint8_t* p, int64_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, (size_t)std::min<int64_t>(n, 1 << 30));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

// Copies the whole of `from` to `to` at its current position.
bool copyAll(int from, int to) {
  std::vector<uint8_t> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, buf.data(), n)) return false;
  }
}

bool syncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// The file a chain of symbolic links ends at (which need not exist yet).
bool followLinks(const std::string& path, std::string& out, std::string* error) {
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = cur;
      return true;
    }
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(cur.c_str(), buf.data(), PATH_MAX);
    if (n < 0) return fail(error, path, errno);
    std::string link(buf.data(), (size_t)n);
    cur = link[0] == '/' ? link : folderOf(cur) + "/" + link;
  }
  return fail(error, path, ELOOP);
}

// The descriptor of this process a path names, or -1. Written through as it stands, so that an
// output the shell opened for appending is appended to, not cut and rewritten.
int ownDescriptor(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n) continue;
    char* end = nullptr;
    const long fd = std::strtol(path.c_str() + n, &end, 10);
    if (end && *end == 0 && fd >= 0 && fd < INT_MAX && ::fcntl((int)fd, F_GETFD) != -1) return (int)fd;
  }
  return -1;
}

}  // namespace

bool LXResolveSaveTarget(const std::string& path, TLXSaveTarget& t, std::string* error) {
  t.Path = path;
  t.Exists = false;
  t.Mode = TLXSaveMode::Replace;
  t.Descriptor = -1;
  if (path.empty()) return fail(error, "(no file name)", ENOENT);
  // Standard streams named by path (/dev/stdout, /dev/fd/1, /proc/self/fd/1) lead to what the
  // descriptor is (a pipe, a terminal, a file the shell opened): it is written as it is.
  // A file that is not there yet, or a plain file that is no stream of ours (in a memory folder
  // such as /dev/shm), is saved as anywhere else.
  const bool system = path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
  bool plain = false;
  if (system) {
    struct stat dev;
    if (::stat(path.c_str(), &dev) != 0) plain = errno == ENOENT;
    else plain = S_ISREG(dev.st_mode) && ownDescriptor(path) < 0;
  }
  if (system && !plain) {
    struct stat st;
    t.File = path;
    if (::stat(path.c_str(), &st) != 0) return fail(error, path, errno);
    if (S_ISDIR(st.st_mode)) return fail(error, path, EISDIR);
    if (S_ISBLK(st.st_mode)) {
      if (error) *error = path + ": is a block device; images are not written to block devices";
      return false;
    }
    t.Exists = true;
    t.Mode = TLXSaveMode::Direct;
    t.Descriptor = ownDescriptor(path);
    return true;
  }
  if (!followLinks(path, t.File, error)) return false;
  struct stat st;
  if (::stat(t.File.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(error, path, errno);
    struct stat dst;
    const std::string dir = folderOf(t.File);
    if (::stat(dir.c_str(), &dst) != 0) return fail(error, path, errno);
    if (!S_ISDIR(dst.st_mode)) return fail(error, path, ENOTDIR);
    return true;
  }
  t.Exists = true;
  if (S_ISDIR(st.st_mode)) return fail(error, path, EISDIR);
  if (S_ISBLK(st.st_mode)) {
    if (error) *error = path + ": is a block device; images are not written to block devices";
    return false;
  }
  if (!S_ISREG(st.st_mode)) t.Mode = TLXSaveMode::Direct;
  else if (st.st_nlink > 1) t.Mode = TLXSaveMode::InPlace;
  return true;
}

bool TLXSaveFile::Begin(std::string* error) {
  Discard();
  if (!LXResolveSaveTarget(fTarget.Path, fTarget, error)) return false;
  std::string dir;
  if (fTarget.Mode == TLXSaveMode::Direct) {
    // The content goes to the device only once it is complete: it is gathered in the
    // temporary folder first (the device's folder is /dev or similar).
    const char* tmp = std::getenv("TMPDIR");
    dir = tmp && *tmp ? tmp : "/tmp";
  } else {
    dir = folderOf(fTarget.File);
    LXRemoveStaleSaveTemps(fTarget.File);
  }
  std::string name = dir + "/" + tempPrefix(baseOf(fTarget.File)) + std::to_string(::getpid()) + "-XXXXXX";
  LXInstallSaveTempCleanup();
  // Created and registered with the stopping signals held back, so a signal in between
  // cannot leave the file behind.
  sigset_t stop, old;
  sigemptyset(&stop);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, sig);
  pthread_sigmask(SIG_BLOCK, &stop, &old);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int e = errno;
  if (fd >= 0) fSlot = LXRegisterSaveTemp(name.c_str());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) return fail(error, fTarget.Path, e);
  fTemp = name;
  // The new file gets the old one's permissions and, when permitted, its owner; a new file the
  // usual permissions of a new file.
  struct stat st;
  if (fTarget.Exists && fTarget.Mode == TLXSaveMode::Replace && ::stat(fTarget.File.c_str(), &st) == 0) {
    (void)::fchown(fd, st.st_uid, st.st_gid);  // refused unless privileged: the writer then owns it
    ::fchmod(fd, st.st_mode & 07777);
  } else if (fTarget.Mode == TLXSaveMode::Replace) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ::close(fd);
  return true;
}

bool TLXSaveFile::Commit(std::string* error) {
  if (fTemp.empty()) return fail(error, fTarget.Path, EBADF);
  const int src = ::open(fTemp.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) {
    const int e = errno;
    Discard();
    return fail(error, fTarget.Path, e);
  }
  bool ok = true;
  int e = 0;
  switch (fTarget.Mode) {
    case TLXSaveMode::Replace: {
      ok = ::fsync(src) == 0;
      e = errno;
      ::close(src);
      if (ok && ::rename(fTemp.c_str(), fTarget.File.c_str()) != 0) {
        ok = false;
        e = errno;
      }
      if (ok) {
        LXUnregisterSaveTemp(fSlot);
        fSlot = -1;
        fTemp.clear();
        syncFolder(folderOf(fTarget.File));
      }
      break;
    }
    case TLXSaveMode::InPlace: {
      // Every name of the file must keep seeing it: it is overwritten, but only once the space
      // for the new content is reserved, so a full disk fails before a byte of it changes.
      struct stat st;
      ::fstat(src, &st);
      const int dst = ::open(fTarget.File.c_str(), O_WRONLY | O_CLOEXEC);
      if (dst < 0) {
        ok = false;
        e = errno;
      } else {
        const int r = st.st_size > 0 ? ::posix_fallocate(dst, 0, st.st_size) : 0;
        if (r != 0 && r != EOPNOTSUPP && r != EINVAL) {
          ok = false;
          e = r;
        }
        ok = ok && copyAll(src, dst) && ::ftruncate(dst, st.st_size) == 0 && ::fsync(dst) == 0;
        if (!ok && !e) e = errno;
        ::close(dst);
      }
      ::close(src);
      break;
    }
    case TLXSaveMode::Direct: {
      if (fTarget.Descriptor >= 0) {
        ok = copyAll(src, fTarget.Descriptor);
        if (!ok) e = errno;
        ::close(src);
        break;
      }
      struct stat st;
      const bool regular = ::stat(fTarget.File.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      const int dst = ::open(fTarget.Path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
      if (dst < 0) {
        ok = false;
        e = errno;
      } else {
        ok = copyAll(src, dst);
        if (!ok) e = errno;
        if (::close(dst) != 0 && ok) {
          ok = false;
          e = errno;
        }
      }
      ::close(src);
      break;
    }
  }
  Discard();
  return ok ? true : fail(error, fTarget.Path, e ? e : EIO);
}

void TLXSaveFile::Discard() {
  if (!fTemp.empty()) ::unlink(fTemp.c_str());
  fTemp.clear();
  if (fSlot >= 0) LXUnregisterSaveTemp(fSlot);
  fSlot = -1;
}

bool LXReplaceFileContents(const std::string& path, const void* data, int64_t size, std::string* error) {
  if (size < 0) return fail(error, path, EINVAL);
  TLXSaveFile f(path);
  if (!f.Begin(error)) return false;
  const int fd = ::open(f.TempPath().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(error, path, errno);
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size);
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) return fail(error, path, e);
  return f.Commit(error);
}

bool LXReplaceStreamContents(TLXStream& s, int64_t start, const void* data, int64_t size) {
  if (start < 0 || size < 0) return false;
  s.SetPosition(start);
  if (s.Position() != start) return false;
  if (!s.WriteAll(data, size)) return false;
  return s.SetSize(start + size);
}

int LXRemoveStaleSaveTemps(const std::string& target) {
  const std::string dir = folderOf(target), prefix = tempPrefix(baseOf(target));
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) continue;
    // PID-XXXXXX: only a file whose writer is gone is stale.
    char* end = nullptr;
    const long pid = std::strtol(n.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || !end || *end != '-' || std::strlen(end + 1) != 6) continue;
    if (pid == ::getpid() || ::kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    if (::unlink((dir + "/" + n).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

bool TLXEditLock::Acquire(const std::string& path, int waitSeconds, std::string* error) {
  Release();
  struct timespec t0;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, path, errno);
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        const int e = errno;
        ::close(fd);
        return fail(error, path, e);
      }
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - t0.tv_sec >= waitSeconds) {
        ::close(fd);
        if (error) *error = path + ": another program is editing the file";
        return false;
      }
      struct timespec nap{0, 20 * 1000 * 1000};
      nanosleep(&nap, nullptr);
    }
    // The editor we waited for may have replaced the file: then lock the new one.
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
      fFd = fd;
      return true;
    }
    ::close(fd);
  }
}

void TLXEditLock::Release() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}
