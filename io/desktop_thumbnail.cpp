// Cached desktop thumbnails: $XDG_CACHE_HOME/thumbnails/<size>/<md5 of the file URI>.png, valid
// only while its Thumb::MTime equals the file's modification time.
#include "io/lumivex_io.h"
#include "platform/folders.h"
#include "platform/hash.h"
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty XDG_CACHE_HOME counts as unset. With HOME missing as well the result is empty, which
// the caller treats as a failure.
std::string cacheDir() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return std::string(x) + "/thumbnails";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/thumbnails";
  return {};
}

}  // namespace

bool TLumivexIO::LoadThumbnailFromExplorer(const std::string& fileName, int w, int h) {
  ClearError();
  struct stat st;
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || cacheDir().empty()) {
    Fail(fileName.empty() ? "no file name" : "no such file");
    return false;
  }
  // The cache names files by the MD5 of the URI, not of the path, so the URI must be spelt exactly
  // as the program that stored the thumbnail spelt it.
  const std::string name = LXMD5Hex(LXFileURI(fileName)) + ".png";
  const int want = std::max(w, h);
  // The smallest cached size that is large enough, then the others.
  std::vector<std::string> dirs = {"normal", "large", "x-large", "xx-large"};
  const int sizes[] = {128, 256, 512, 1024};
  // Stays 3 when even 1024 is too small. For a wanted side of 300 the loop stops at 512, so the
  // order becomes x-large, xx-large, normal, large.
  int first = 3;
  for (int i = 0; i < 4; ++i) if (want <= sizes[i]) { first = i; break; }
  std::rotate(dirs.begin(), dirs.begin() + first, dirs.end());
  for (auto& d : dirs) {
    const std::string path = cacheDir() + "/" + d + "/" + name;
    if (::access(path.c_str(), R_OK) != 0) continue;
    TLumivexIO io;
    if (!io.LoadFromFile(path, fmtPNG)) continue;
    bool fresh = false;
    const TIOParams& tp = io.Params();
    for (size_t i = 0; i < tp.PNG_TextKeys.size() && i < tp.PNG_TextValues.size(); ++i)
      if (tp.PNG_TextKeys[i] == "Thumb::MTime") fresh = tp.PNG_TextValues[i] == std::to_string((long long)st.st_mtime);
    // A stale or unstamped thumbnail only rules out this size; the next directory may hold a
    // current one.
    if (!fresh) continue;
    fBitmap->Assign(io.Bitmap());
    TIOParams& p = Params();
    // The parameters must describe the file asked for, not the cached PNG whose pixels were just
    // taken.
    p.ResetInfo(lxrAllInfo);
    p.Filename = fileName;
    p.FileType = DetectFileFormat(fileName, 0);
    if (p.FileType == fmtUnknown) p.FileType = FormatFromExtension(LXExtractExtension(fileName));
    if (fView) Notify([this] { fView->Refresh(); });
    return true;
  }
  Fail("no cached thumbnail");
  return false;
}
