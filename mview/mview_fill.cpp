// Folder filling: entries from a folder listing, a list of names, or the mounted file systems.
// Entries are created with names, sizes and dates only; pixels come later (on demand) or now.
#include "io/file_formats.h"
#include "mview/mview.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mntent.h>
#include <set>
#include <sys/stat.h>

namespace {
// The cast to unsigned char matters because tolower is undefined for negative values, which bytes
// of UTF-8 names can be where char is signed.
std::string lowerText(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// An archive file followed by a path inside it ("/x/photos.zip/sub").
bool InsideArchive(const std::string& path) {
  // Each leading part of the path is tested at its slashes, starting at position 1 to pass over
  // the root slash. For "/x/photos.zip/sub" the parts are "/x" and "/x/photos.zip", and the second
  // one matches. The name alone isn't enough: the part must also be a regular file, so a real
  // folder called "photos.zip" is still listed as a folder.
  static const char* const kArchives = "*.zip;*.zipx;*.epub;*.7z;*.bzip2;*.bz2;*.gzip;*.cab;*.rar;*.tar;*.iso;*.chm;*.lzh";
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
    const std::string part = path.substr(0, p);
    struct stat st;
    if (LXExtensionMatches(LXExtractExtension(part), kArchives) && ::stat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      return true;
  }
  // The loop only tests what stands before a slash, so a path that ends in the archive's own name
  // is tested here.
  struct stat st;
  return LXExtensionMatches(LXExtractExtension(path), kArchives) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// Appends one entry of a fill: the name, folder flag, captions and the listing's details. It
// does what InsertImageEx does for a file name, without a layout or change event per entry.
static int AppendFilled(TLXCustomMView& v, const std::string& path, bool isFolder, bool loadOnDemand,
                        const TLXLumivexMViewDefaultText kinds[3], int64_t size, double created, double edited) {
  // Inserting at ImageCount() appends, so entries keep the order in which the fills hand them
  // over.
  const int idx = v.InsertImageEx(v.ImageCount(), imsNever);
  TLXImageInfo* e = v.Entry(idx);
  if (!e) return idx;
  e->Filename = path;
  if (isFolder) e->SourceType = lxstFolderIcon;
  e->OnDemand = !isFolder;
  const std::string shown = LXDisplayName(path, isFolder);
  // Position 0 is the top, 1 the bottom and 2 the info text, the same numbering MeasureRow and
  // CaptionText are given. A file name is stored as finished text, while the other kinds are
  // stored as the marker for that kind.
  for (int pos = 0; pos < 3; ++pos) {
    std::string& t = pos == 0 ? e->TopText : pos == 1 ? e->BottomText : e->InfoText;
    t = kinds[pos] == lxdtFilename ? shown : LXDefaultTextMarker(kinds[pos]);
  }
  e->FileSize = size;
  e->CreateDate = created;
  e->EditDate = edited;
  // Name, captions and details are already set here, so both the loader and the OnImageAdded
  // handler meet a filled-in entry. Folders are never loaded, whatever loadOnDemand says.
  if (!loadOnDemand && !isFolder) v.ObtainImageNow(idx, false, false);
  if (v.OnImageAdded) v.OnImageAdded(&v, idx);
  return idx;
}

// Turns the file type choice into filter settings and hands over to the full version with no limit
// (-1), no excluded extensions, no format detection and no file name filter.
void TLXCustomMView::FillFromDirectory(const std::string& directory, TLXFolderFileTypes fileTypes,
                                       const std::string& filterMask, bool loadOnDemand,
                                       TLXLumivexMViewDefaultText topText, TLXLumivexMViewDefaultText infoText,
                                       TLXLumivexMViewDefaultText bottomText, bool showHiddenFiles, bool showFolders) {
  const TLXFillFilter f = LXFilterFromFileTypes(fileTypes, filterMask);
  FillFromDirectory(directory, -1, f.AllowUnknownFormats, "", false, f.FilterMask, f.IncludeVideoFiles, loadOnDemand,
                    topText, infoText, bottomText, showHiddenFiles, showFolders, "");
}

// Adds to the entries already present; nothing is cleared first. The order is: list the folder,
// decide which items pass, append them with painting locked, measure the caption rows, then lay
// out, select and notify.
void TLXCustomMView::FillFromDirectory(const std::string& directory, int limit, bool allowUnknownFormats,
                                       const std::string& excludeExtensions, bool detectFileFormat,
                                       const std::string& filterMask, bool includeVideoFiles, bool loadOnDemand,
                                       TLXLumivexMViewDefaultText topText, TLXLumivexMViewDefaultText infoText,
                                       TLXLumivexMViewDefaultText bottomText, bool showHiddenFiles, bool showFolders,
                                       const std::string& filenameFilter) {
  // The drives folder is a special name, compared without regard to case. It takes none of the
  // other arguments, so limit, filters and captions have no effect on it.
  if (lowerText(directory) == lowerText(LXF_DRIVES_FOLDER)) {
    FillWithDrives();
    return;
  }
  // There is no archive reader here: a path inside an archive fills nothing.
  if (InsideArchive(directory)) return;
  // Runs before LockPaint, so an exception from here or from the listing leaves no paint lock
  // behind.
  LXCheckFolder(directory);
  TLXFillFilter f;
  f.AllowUnknownFormats = allowUnknownFormats;
  f.ExcludeExtensions = excludeExtensions;
  f.DetectFileFormat = detectFileFormat;
  f.FilterMask = filterMask;
  f.IncludeVideoFiles = includeVideoFiles;
  f.FilenameFilter = filenameFilter;
  std::vector<TLXFolderItem> items;
  LXListFolder(directory, showHiddenFiles, showFolders, items);
  std::string dir = directory;
  if (dir.back() != '/') dir += '/';
  // Stored as top, bottom, info, which differs from the parameter order of top, info, bottom.
  const TLXLumivexMViewDefaultText kinds[3] = {topText, bottomText, infoText};
  const bool progress = !loadOnDemand && OnProgress;
  LockPaint();
  try {
    // What is accepted is decided once; the progress then counts against the entries to add.
    std::vector<size_t> accepted;
    for (size_t i = 0; i < items.size(); ++i) {
      const TLXFolderItem& it = items[i];
      // Folders skip the file filter; whether they are listed at all is up to showFolders in
      // LXListFolder.
      if (it.IsFolder || LXAcceptFile(dir + it.Name, it.Name, f)) accepted.push_back(i);
    }
    const int candidates = (int)accepted.size();
    // The progress total is the smaller of limit and accepted items. With limit 10 and 4 accepted
    // items it is 4, so the calls report 0, 25, 50 and 75 when none is refused.
    const int count = limit >= 0 ? std::min(limit, candidates) : candidates;
    int added = 0;
    for (int k = 0; k < candidates; ++k) {
      // The limit counts entries added, not items looked at. With limit 2 and three candidates of
      // which the handler refuses the first, the other two are still added.
      if (limit >= 0 && added >= limit) break;
      const TLXFolderItem& it = items[accepted[(size_t)k]];
      // Divides by at least 1 and never passes 100 (Limit 0, rejected files).
      if (progress) OnProgress(this, std::min(100, added * 100 / std::max(1, count)));
      const std::string path = dir + it.Name;
      bool allow = true;
      // The handler gets the index the entry would take and may clear allow to leave the item out.
      if (OnImageAdd)
        OnImageAdd(this, ImageCount(), path, it.IsFolder, it.IsHidden, it.Size, it.CreateDate, it.EditDate, allow);
      if (!allow) continue;
      AppendFilled(*this, path, it.IsFolder, loadOnDemand, kinds, it.Size, it.CreateDate, it.EditDate);
      ++added;
    }
    // Each caption row in use is measured once, after all entries are in, rather than once per
    // entry.
    for (int pos = 0; pos < 3; ++pos)
      if (kinds[pos] != lxdtNone && added) MeasureRow(pos, false);
  } catch (...) {
    // Entries added before the exception stay, so the view is unlocked and laid out for them
    // before the exception goes on to the caller.
    UnlockPaint();
    UpdateEx(true, false);
    throw;
  }
  UnlockPaint();
  fSortBy = lxsbFilename;
  UpdateEx(true, false);
  // The last entry on screen becomes the selected one.
  int last = -1;
  // Entries before the first one on screen are passed over, and the walk ends at the first one off
  // screen after that. If 4 and 5 are on screen and 6 is not, last becomes 5.
  for (int idx : fVisible) {
    if (IsVisible(idx)) last = idx;
    else if (last >= 0) break;
  }
  if (last >= 0) SetSelectedImage(last);
  NotifyChanged(true);
  if (!loadOnDemand) {
    // The loop reports before each entry and so stays below 100 in a normal run; the closing 100
    // is sent here. A fill on demand sends neither event.
    if (OnProgress) OnProgress(this, 100);
    if (OnFinishWork) OnFinishWork(this);
  }
}

// The directory is only a prefix: empty leaves the names as they are. No filter or limit applies,
// and a name that doesn't exist on disk still gets an entry.
void TLXCustomMView::FillFromList(const std::vector<std::string>& files, const std::string& directory,
                                  bool loadOnDemand, TLXLumivexMViewDefaultText topText,
                                  TLXLumivexMViewDefaultText infoText, TLXLumivexMViewDefaultText bottomText,
                                  bool getFileInfo) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const TLXLumivexMViewDefaultText kinds[3] = {topText, bottomText, infoText};
  const int n = (int)files.size();
  LockPaint();
  try {
    int added = 0;
    for (int i = 0; i < n; ++i) {
      // Counts positions in the list, so refused names move the progress on too, unlike in the
      // folder fill.
      if (!loadOnDemand && OnProgress) OnProgress(this, std::min(100, i * 100 / std::max(1, n)));
      const std::string path = dir + files[(size_t)i];
      bool isFolder = false, hidden = false;
      int64_t size = 0;
      double created = 0, edited = 0;
      // Without getFileInfo every name is taken for a file with zero size and dates. The same
      // values remain when stat fails.
      if (getFileInfo) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
          isFolder = S_ISDIR(st.st_mode);
          LXGetFileDetails(path, size, created, edited);
          if (isFolder) size = 0;
        }
        // A leading dot in the display name means hidden. The result is only passed to OnImageAdd
        // and isn't stored in the entry.
        hidden = !LXDisplayName(path, true).empty() && LXDisplayName(path, true)[0] == '.';
      }
      bool allow = true;
      if (OnImageAdd) OnImageAdd(this, ImageCount(), path, isFolder, hidden, size, created, edited, allow);
      if (!allow) continue;
      AppendFilled(*this, path, isFolder, loadOnDemand, kinds, size, created, edited);
      ++added;
    }
    for (int pos = 0; pos < 3; ++pos)
      if (kinds[pos] != lxdtNone && added) MeasureRow(pos, false);
  } catch (...) {
    UnlockPaint();
    UpdateEx(true, false);
    throw;
  }
  UnlockPaint();
  fSortBy = lxsbFilename;
  UpdateEx(true, false);
  NotifyChanged(true);
  if (!loadOnDemand) {
    if (OnProgress) OnProgress(this, 100);
    if (OnFinishWork) OnFinishWork(this);
  }
}

// Returns true if at least one root was added.
bool TLXCustomMView::FillWithDrives() {
  // The mounted file systems that hold files (no kernel or memory file systems), plus "/" and
  // the home folder.
  static const std::set<std::string> kPseudo = {
      "proc",   "sysfs",     "devpts",   "devtmpfs",    "cgroup",  "cgroup2",   "securityfs", "pstore",
      "bpf",    "debugfs",   "tracefs",  "mqueue",      "hugetlbfs", "configfs", "fusectl",   "autofs",
      "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "ramfs", "tmpfs", "overlay", "squashfs", "nfsd", "fuse.portal"};
  std::vector<std::string> roots = {"/"};
  // If the mount table can't be opened, "/" and the home folder are still offered.
  if (FILE* m = ::setmntent("/proc/self/mounts", "r")) {
    while (mntent* me = ::getmntent(m)) {
      const std::string dir = me->mnt_dir, type = me->mnt_type;
      // rfind with position 0 tests only whether the path starts with the prefix.
      if (kPseudo.count(type) || dir.rfind("/proc", 0) == 0 || dir.rfind("/sys", 0) == 0 || dir.rfind("/dev", 0) == 0 ||
          dir.rfind("/run", 0) == 0 || dir.rfind("/snap/", 0) == 0)
        continue;
      // Keeps one entry per mount point, as a path can be mounted over more than once and "/" is
      // in the list from the start.
      if (std::find(roots.begin(), roots.end(), dir) == roots.end()) roots.push_back(dir);
    }
    ::endmntent(m);
  }
  if (const char* h = std::getenv("HOME"); h && *h && std::find(roots.begin(), roots.end(), h) == roots.end())
    roots.push_back(h);
  const TLXLumivexMViewDefaultText none[3] = {lxdtNone, lxdtNone, lxdtNone};
  int added = 0;
  LockPaint();
  for (const std::string& r : roots) {
    struct stat st;
    // Roots that can't be examined or aren't folders are left out; some mounts are plain files.
    if (::stat(r.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    AppendFilled(*this, r, true, true, none, 0, 0, 0);
    ++added;
  }
  UnlockPaint();
  UpdateEx(true, false);
  if (added) NotifyChanged(false);
  return added > 0;
}
