// Filling the container from a folder: entries that name their files and load them when first
// used, so that a large folder costs a listing, not a decode per file.
#include "model/container/folder_listing.h"
#include "model/container/multibitmap.h"

int TLXMultiBitmap::FillFromDirectory(const std::string& directory, int limit, bool allowUnknownFormats,
                                      const std::string& excludeExtensions, bool detectFileFormat,
                                      const std::string& filterMask, bool getHiddenFiles) {
  LXCheckFolder(directory);
  std::vector<TLXFolderItem> items;
  if (!LXListFolder(directory, getHiddenFiles, false, items)) return 0;
  TLXFillFilter f;
  f.AllowUnknownFormats = allowUnknownFormats;
  f.ExcludeExtensions = excludeExtensions;
  f.DetectFileFormat = detectFileFormat;
  f.FilterMask = filterMask;
  std::string dir = directory;
  if (dir.back() != '/') dir += '/';
  int added = 0;
  LockUpdate();
  try {
    const int n = (int)items.size();
    for (int i = 0; i < n; ++i) {
      const TLXFolderItem& it = items[(size_t)i];
      const std::string path = dir + it.Name;
      if (!LXAcceptFile(path, it.Name, f)) continue;
      if (limit >= 0 && added >= limit) break;
      // Progress over the listed items; never past 100.
      if (OnProgress) OnProgress(this, std::min(100, i * 100 / std::max(1, n)));
      const int idx = Count();
      InsertImage(idx);
      if (TLXImageInfo* r = ImageInfo(idx)) {
        r->Filename = path;
        r->OnDemand = true;
        r->FileSize = it.Size;
        r->CreateDate = it.CreateDate;
        r->EditDate = it.EditDate;
      }
      ++added;
    }
  } catch (...) {
    UnlockUpdate();
    throw;
  }
  UnlockUpdate();
  if (OnProgress) OnProgress(this, 100);
  return added;
}
