#include "io/safe_save.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TLXSafeFile::Open(std::string& error) {
  const size_t slash = fTarget.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : fTarget.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? fTarget : fTarget.substr(slash + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    error = fTarget + ": " + std::strerror(errno);
    return false;
  }
  // The new file gets the target's permissions, or the usual ones for a new file.
  struct stat st;
  mode_t mode;
  if (::stat(fTarget.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  fTemp = buf.data();
  fStream = std::make_unique<TLXFileStream>(fTemp, fmOpenReadWrite);
  if (!fStream->IsOpen()) {
    error = fStream->ErrorText();
    Discard();
    return false;
  }
  return true;
}

bool TLXSafeFile::OpenCopy(std::string& error) {
  TLXFileStream src(fTarget, fmOpenRead);
  if (!src.IsOpen()) {
    error = src.ErrorText();
    return false;
  }
  if (!Open(error)) return false;
  const int64_t n = src.Size();
  if (fStream->CopyFrom(src, n) != n) {
    error = fTarget + ": cannot copy the file";
    Discard();
    return false;
  }
  fStream->SetPosition(0);
  return true;
}

bool TLXSafeFile::Commit(std::string& error) {
  if (!fStream || fDone) return false;
  if (!fStream->Flush()) {
    error = fTarget + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  fStream.reset();
  if (std::rename(fTemp.c_str(), fTarget.c_str()) != 0) {
    error = fTarget + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  fDone = true;
  return true;
}

void TLXSafeFile::Discard() {
  if (fDone) return;
  fStream.reset();
  if (!fTemp.empty()) ::unlink(fTemp.c_str());
  fTemp.clear();
  fDone = true;
}
