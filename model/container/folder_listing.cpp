// Folder listing and fill filters.
#include "model/container/folder_listing.h"
#include "io/file_formats.h"
#include "model/lxdefs.h"
#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Unix time becomes a day count from 1899-12-30, where 25569 is 1970-01-01: 43200 seconds give
// 25569.5, noon of that day.
double days(int64_t sec, int64_t nsec) { return 25569.0 + (sec + nsec / 1e9) / 86400.0; }

// Works byte by byte; the cast to unsigned char matters because tolower is undefined for negative
// values other than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Splits "a, b;c" at commas and semicolons, trimming spaces and dots.
std::vector<std::string> list(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  // Ends one item: " .JPG " becomes "jpg", and a piece holding nothing but spaces and dots is
  // dropped.
  auto flush = [&] {
    size_t a = cur.find_first_not_of(" ."), b = cur.find_last_not_of(' ');
    if (a != std::string::npos && b != std::string::npos && b >= a) out.push_back(lower(cur.substr(a, b - a + 1)));
    cur.clear();
  };
  for (char c : s) {
    if (c == ',' || c == ';') flush();
    else cur += c;
  }
  // The last item has no separator after it, so it is flushed here.
  flush();
  return out;
}
}  // namespace

// Walks both names together, comparing digit runs by value and other bytes in lower case. "img2"
// sorts before "img10" because the run "2" is shorter than "10".
bool LXNameLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = a[i], cb = b[j];
    if (std::isdigit(ca) && std::isdigit(cb)) {
      size_t i0 = i, j0 = j;
      while (i0 < a.size() && a[i0] == '0') ++i0;
      while (j0 < b.size() && b[j0] == '0') ++j0;
      size_t i1 = i0, j1 = j0;
      while (i1 < a.size() && std::isdigit((unsigned char)a[i1])) ++i1;
      while (j1 < b.size() && std::isdigit((unsigned char)b[j1])) ++j1;
      // With leading zeros skipped, the longer run is the larger number, and runs of equal length
      // compare as text in numeric order. Nothing is converted to an integer, so long runs cannot
      // overflow.
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0;
      if (int c = a.compare(i0, i1 - i0, b, j0, j1 - j0)) return c < 0;
      i = i1;
      j = j1;
      continue;
    }
    ca = (unsigned char)std::tolower(ca);
    cb = (unsigned char)std::tolower(cb);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // At least one name is used up here; the one with less left comes first, so "a" precedes "ab".
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // a stable tie-break between names that differ only in case or zeros
}

bool LXListFolder(const std::string& folder, bool showHidden, bool showFolders, std::vector<TLXFolderItem>& out) {
  out.clear();
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  // statx resolves each entry name against this descriptor, so no full path has to be built.
  const int dfd = ::dirfd(d);
  while (dirent* de = ::readdir(d)) {
    const std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    const bool hidden = name[0] == '.';
    if (hidden && !showHidden) continue;
    struct statx st {};
    // Links are followed: a link to a folder lists as a folder (there is no recursion).
    if (::statx(dfd, de->d_name, 0, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_ATIME, &st) != 0) {
      // A dangling link still lists as a file, with no details.
      TLXFolderItem it;
      it.Name = name;
      it.IsHidden = hidden;
      out.push_back(std::move(it));
      continue;
    }
    TLXFolderItem it;
    it.Name = name;
    it.IsHidden = hidden;
    it.IsFolder = S_ISDIR(st.stx_mode);
    // Tested only after statx, since the name alone does not tell whether a link leads to a
    // folder.
    if (it.IsFolder && !showFolders) continue;
    it.Size = it.IsFolder ? 0 : (int64_t)st.stx_size;
    it.EditDate = days(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    it.AccessDate = days(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    // Not every file system records a birth time; stx_mask tells whether it was filled in, and the
    // status-change time stands in when it was not.
    it.CreateDate = (st.stx_mask & STATX_BTIME) ? days(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                                                : days(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
    out.push_back(std::move(it));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const TLXFolderItem& a, const TLXFolderItem& b) { return LXNameLess(a.Name, b.Name); });
  return true;
}

TLXFillFilter LXFilterFromFileTypes(TLXFolderFileTypes types, const std::string& filterMask) {
  TLXFillFilter f;
  // lxfCustom lets unknown formats through because its mask does the selecting.
  f.AllowUnknownFormats = types == lxfAllFiles || types == lxfCustom;
  f.IncludeVideoFiles = types != lxfAllImages;
  if (types == lxfCustom) {
    std::string m = filterMask;
    for (char& c : m)
      if (c == ';') c = ',';
    // "*.jpg,*.png" becomes "jpg,png"; "*.*" becomes "*", which the next step turns into an empty
    // mask, meaning any extension.
    for (size_t p; (p = m.find("*.")) != std::string::npos;) m.erase(p, 2);
    f.FilterMask = m == "*" ? "" : m;
  }
  return f;
}

bool LXMatchFilenameFilter(const std::string& name, const std::string& filter) {
  if (filter.empty() || filter == "*") return true;
  const std::string n = lower(name);
  std::string p = lower(filter);
  if (p.size() >= 2 && p.front() == '"' && p.back() == '"') return n == p.substr(1, p.size() - 2);
  const bool lead = p.front() == '*', trail = p.back() == '*';
  // A lone "*" has already returned, so a pattern starred at both ends has at least two characters
  // and size() - 2 cannot wrap.
  if (lead && trail) return n.find(p.substr(1, p.size() - 2)) != std::string::npos;
  if (trail) return n.rfind(p.substr(0, p.size() - 1), 0) == 0;
  if (lead) {
    const std::string t = p.substr(1);
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // ending.
    return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
  }
  return n.find(p) != std::string::npos;
}

bool LXAcceptFile(const std::string& path, const std::string& name, const TLXFillFilter& f) {
  const std::string ext = lower(LXExtractExtension(name));
  bool ok = f.AllowUnknownFormats || IsReadableFileName(name, f.IncludeVideoFiles);
  // Detection by path is tried only for names that were not recognised, and only when the filter
  // asks for it.
  if (!ok && f.DetectFileFormat) ok = DetectFileFormat(path, 0) != fmtUnknown;
  if (!ok) return false;
  if (!f.ExcludeExtensions.empty()) {
    const auto ex = list(f.ExcludeExtensions);
    if (std::find(ex.begin(), ex.end(), ext) != ex.end()) return false;
  }
  if (!f.FilterMask.empty()) {
    const auto mask = list(f.FilterMask);
    // A mask made only of separators gives an empty list and restricts nothing.
    if (!mask.empty() && std::find(mask.begin(), mask.end(), ext) == mask.end()) return false;
  }
  return LXMatchFilenameFilter(name, f.FilenameFilter);
}

void LXCheckFolder(const std::string& folder) {
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // The message drops trailing separators, so "/data/x//" is shown as "/data/x", while a lone
    // "/" is kept.
    std::string shown = folder;
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    throw ELXException("Invalid Path: " + shown);
  }
}
