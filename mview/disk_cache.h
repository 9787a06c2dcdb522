#pragma once
// TLXMDiskCache: reduced images of large files kept across sessions, in a folder of the user's
// own (mode 0700, files 0600, written through a temporary file and a rename). The view's
// loaders read and write it from their worker threads; only the settings below belong to the
// GUI thread, and requests carry copies of what they need.
#include "model/bitmap.h"
#include <cstdint>
#include <string>

class TLXMDiskCache {
public:
  bool Enabled = false;
  std::string ExcludedTypes = "*.bmp";
  // Where the files go; empty = $XDG_CACHE_HOME (or ~/.cache) + "/lumivex/thumbs".
  std::string Folder;
  int MinWidth = 800, MinHeight = 800;
  int SaveFormat = 3;  // JPEG

  // The folder in use (Folder, or the per-user default).
  std::string CurrentFolder() const;
  // Whether a file may be looked up at all (a name, not inside an archive, not excluded).
  bool Eligible(const std::string& fileName) const;
  // Whether a source of w x h is worth writing (width >= MinWidth, height > MinHeight).
  bool WorthWriting(int w, int h) const { return w >= MinWidth && h > MinHeight; }
  // The part of the key that comes from the view: shadow, clipping, box and format.
  std::string KeyTail(int shadow, int clipping, int boxWidth, int boxHeight) const;

  // Deletes the cache's files not accessed for maxDays days; with deleteFolder the folder too
  // when nothing else is in it. Returns the number deleted.
  int CleanUp(double maxDays, bool deleteFolder) const;
  // The folder (created when missing), its number of cache files and their total size.
  void CacheInfo(std::string& path, int& count, int64_t& size) const;

  // ---- used by worker threads (they touch only their arguments) ----
  // The cache file of a source file: folder + "~lx" + SHA-1 of the whole key + its ELF hash.
  // The key names the full path, size, change and modification times and keyTail; empty when
  // the source cannot be examined.
  static std::string FileFor(const std::string& folder, const std::string& sourceFile, const std::string& keyTail);
  static std::string KeyText(const std::string& sourceFile, const std::string& keyTail);
  static std::string NameForKey(const std::string& key);
  // Reads a cache file: only a regular file owned by this user; sets its access time.
  static bool Read(const std::string& cacheFile, int format, TLXBitmap& out);
  // Writes atomically; the folder is made 0700 when missing. Errors are ignored (false).
  static bool Write(const std::string& cacheFile, TLXBitmap& bmp, int format);
  // The 31-bit ELF hash of the key's UTF-16 code units.
  static uint32_t ElfHash(const std::string& keyUtf8);
};
