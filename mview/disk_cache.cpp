// The disk cache of reduced images.
#include "mview/disk_cache.h"
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "platform/hash.h"
#include "platform/stream.h"
#include "platform/utf.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A relative XDG_CACHE_HOME is ignored in favour of HOME. With neither usable the result is empty,
// which FileFor answers with an empty name, and Read and Write then refuse.
std::string defaultFolder() {
  std::string base;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.cache";
  else return {};
  return base + "/lumivex/thumbs";
}

// Makes every missing folder of path with mode 0700; true when path is a folder of ours.
bool makeFolder(const std::string& path) {
  if (path.empty()) return false;
  // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". EEXIST also covers a plain file
  // of that name, so the check after the loop decides.
  for (size_t p = 1; p <= path.size(); ++p) {
    if (p < path.size() && path[p] != '/') continue;
    const std::string part = path.substr(0, p);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // lstat does not follow a link, so a symbolic link as the last component is refused.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Days since 1899-12-30 with fractions, from a timespec.
std::string daysText(const struct timespec& t) {
  char b[64];
  // 25569 is the day number of 1970-01-01, so noon of that day (UTC) gives 25569.5.
  const double days = 25569.0 + (double(t.tv_sec) + t.tv_nsec / 1e9) / 86400.0;
  std::snprintf(b, sizeof b, "%.10f", days);  // "." whatever the locale: snprintf uses "C" here
  // A decimal comma would give the same source file another key, and so another cache name.
  for (char* c = b; *c; ++c)
    if (*c == ',') *c = '.';
  return b;
}

bool isCacheName(const char* n) {
  // The tests run left to right, so a shorter name stops at its terminator.
  return (n[0] == '~') && (n[1] == 'l' || n[1] == 'L') && (n[2] == 'x' || n[2] == 'X');
}
}  // namespace

std::string TLXMDiskCache::CurrentFolder() const {
  if (!Folder.empty()) return Folder.back() == '/' ? Folder.substr(0, Folder.size() - 1) : Folder;
  return defaultFolder();
}

bool TLXMDiskCache::Eligible(const std::string& fileName) const {
  if (fileName.empty() || fileName.find("::") != std::string::npos) return false;
  const std::string ext = LXExtractExtension(fileName);
  if (!ExcludedTypes.empty() && !ext.empty() && LXExtensionMatches(ext, ExcludedTypes)) return false;
  // Not inside an archive: the part before the last '/' must not be a file.
  const auto slash = fileName.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    struct stat st;
    // For "/x/a.zip/b.jpg" the parent "/x/a.zip" is a regular file, so the name is refused.
    if (::stat(fileName.substr(0, slash).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return false;
  }
  return true;
}

std::string TLXMDiskCache::KeyTail(int shadow, int clipping, int bw, int bh) const {
  // SaveFormat is part of the key, so after a change of format the old files are no longer found
  // and stay until CleanUp removes them.
  return std::to_string(shadow) + "~" + std::to_string(clipping) + "~" + std::to_string(bw) + "~" +
         std::to_string(bh) + "~" + std::to_string(SaveFormat);
}

// There is no separate check for stale entries: an edited source gets other times or another size,
// hence another file name. The change time also catches a replacement that keeps the old
// modification time.
std::string TLXMDiskCache::KeyText(const std::string& sourceFile, const std::string& keyTail) {
  struct stat st;
  if (::stat(sourceFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return sourceFile + "~" + daysText(st.st_ctim) + "~" + daysText(st.st_mtim) + "~" + std::to_string((long long)st.st_size) +
         "~" + keyTail;
}

uint32_t TLXMDiskCache::ElfHash(const std::string& keyUtf8) {
  uint32_t h = 0;
  for (char16_t c : LXUtf8ToUtf16(keyUtf8)) {
    h = (h << 4) + c;
    // The top four bits are folded back into bits 4 to 7 and then cleared, so h stays below 2^28
    // and the next shift loses nothing. "ab" gives 97 * 16 + 98 = 1650.
    const uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h % 0x7FFFFFFFu;
}

std::string TLXMDiskCache::NameForKey(const std::string& key) {
  // The digest covers the whole key (every byte of its UTF-16LE form).
  const std::string bytes = LXUtf8ToUtf16LEBytes(key);
  return "~lx" + LXSHA1Hex(bytes.data(), bytes.size()) + std::to_string(ElfHash(key));
}

std::string TLXMDiskCache::FileFor(const std::string& folder, const std::string& sourceFile, const std::string& keyTail) {
  if (folder.empty()) return {};
  const std::string key = KeyText(sourceFile, keyTail);
  return key.empty() ? std::string() : folder + "/" + NameForKey(key);
}

bool TLXMDiskCache::Read(const std::string& cacheFile, int format, TLXBitmap& out) {
  if (cacheFile.empty()) return false;
  const int fd = ::open(cacheFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::vector<uint8_t> data;
  // The checks use the open descriptor, so they hold for the very file that is read, even if the
  // name is replaced meanwhile. Files of 64 MiB or more are refused.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size > 0 &&
            st.st_size < (64 << 20);
  if (ok) {
    data.resize((size_t)st.st_size);
    size_t got = 0;
    // read may deliver less than asked for, hence the loop; a file that ends early fails the size
    // comparison.
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += (size_t)n;
    }
    ok = got == data.size();
  }
  if (ok) {
    // Marks the file as used now and leaves its modification time alone. CleanUp goes by the
    // access time, which many mounts do not update on each read.
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::futimens(fd, times);
  }
  ::close(fd);
  if (!ok) return false;
  TLXMemoryStream ms(data.data(), (int64_t)data.size());
  TLumivexIO io(out);
  return io.LoadFromStream(ms, format) && !out.IsEmpty();
}

bool TLXMDiskCache::Write(const std::string& cacheFile, TLXBitmap& bmp, int format) {
  if (cacheFile.empty() || bmp.IsEmpty()) return false;
  const auto slash = cacheFile.rfind('/');
  if (slash == std::string::npos || !makeFolder(cacheFile.substr(0, slash))) return false;
  // Encoding goes to memory first, so a failure there leaves no file behind.
  TLXMemoryStream ms;
  {
    TLXBitmap copy;
    copy.Assign(bmp);
    TLumivexIO io(copy);
    io.Params().JPEG_Quality = 85;
    if (!io.SaveToStream(ms, format)) return false;
  }
  // The temporary file sits in the same folder, so the rename stays on one file system and readers
  // see either the old file or the complete new one. mkostemp fills in the X's, giving each
  // concurrent writer its own file.
  std::string tmp = cacheFile + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  const uint8_t* p = ms.Data();
  int64_t left = ms.Size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, (size_t)left);
    if (n <= 0) { ok = false; break; }
    p += n;
    left -= n;
  }
  // close comes first in the expression so that it runs even after a failed write; its own error
  // counts as a failure too.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), cacheFile.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

int TLXMDiskCache::CleanUp(double maxDays, bool deleteFolder) const {
  const std::string folder = CurrentFolder();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  // The oldest access time that is kept, in seconds: 30 days reach back 2,592,000.
  const double limit = (double)std::time(nullptr) - maxDays * 86400.0;
  int deleted = 0;
  bool others = false;
  while (dirent* de = ::readdir(d)) {
    if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, "..")) continue;
    const std::string path = folder + "/" + de->d_name;
    struct stat st;
    if (!isCacheName(de->d_name) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      // others records that something remains: foreign entries here, and below also cache files
      // that are too recent or could not be deleted. Any of them keeps the folder.
      others = true;
      continue;
    }
    if ((double)st.st_atim.tv_sec + st.st_atim.tv_nsec / 1e9 < limit && ::unlink(path.c_str()) == 0) ++deleted;
    else others = true;
  }
  ::closedir(d);
  if (deleteFolder && !others) ::rmdir(folder.c_str());
  return deleted;
}

void TLXMDiskCache::CacheInfo(std::string& path, int& count, int64_t& size) const {
  path = CurrentFolder();
  count = 0;
  size = 0;
  // The result is not needed: if the folder cannot be opened, the path is still reported, with
  // count and size 0.
  makeFolder(path);
  DIR* d = ::opendir(path.c_str());
  if (!d) return;
  while (dirent* de = ::readdir(d)) {
    if (!isCacheName(de->d_name)) continue;
    struct stat st;
    if (::lstat((path + "/" + de->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ++count;
      size += st.st_size;
    }
  }
  ::closedir(d);
}
