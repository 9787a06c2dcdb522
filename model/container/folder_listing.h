#pragma once
// Folder listing and the file filters shared by the container's and the view's folder fills.
#include <cstdint>
#include <string>
#include <vector>

enum TLXFolderFileTypes { lxfAllImages, lxfAllImagesAndVideos, lxfAllFiles, lxfCustom };

struct TLXFolderItem {
  std::string Name;  // without the folder
  bool IsFolder = false, IsHidden = false;
  int64_t Size = 0;
  double CreateDate = 0, EditDate = 0, AccessDate = 0;  // days since 1899-12-30
};

// The items of a folder, sorted by name without regard to case, runs of digits as numbers (file
// systems list in their own order, hash order on ext4). "." and ".." are skipped; hidden items
// (names starting with ".") only with showHidden; folders, and links to folders, only with
// showFolders. False when the folder cannot be read.
bool LXListFolder(const std::string& folder, bool showHidden, bool showFolders, std::vector<TLXFolderItem>& out);
// Case-insensitive natural order of names.
bool LXNameLess(const std::string& a, const std::string& b);

// The filters of a detailed fill.
struct TLXFillFilter {
  bool AllowUnknownFormats = false;
  std::string ExcludeExtensions;  // "tmp,bak"
  bool DetectFileFormat = false;
  std::string FilterMask;         // "jpg,png"; empty = any
  bool IncludeVideoFiles = false;
  std::string FilenameFilter;     // see LXMatchFilenameFilter
};

// The simple form's file types as filters: lxfCustom turns "*.jpg;*.png" into "jpg,png".
TLXFillFilter LXFilterFromFileTypes(TLXFolderFileTypes types, const std::string& filterMask);
// A name pattern, without regard to case: "\"a.jpg\"" the whole name, "*ab*" containing,
// "ab*" starting with, "*ab" ending with, anything else containing; "" and "*" match all.
bool LXMatchFilenameFilter(const std::string& name, const std::string& filter);
// Whether a file passes the filters (folders are always accepted by the caller).
bool LXAcceptFile(const std::string& path, const std::string& name, const TLXFillFilter& f);
// "Invalid Path: " + the folder without its trailing separator, when it is not a folder.
void LXCheckFolder(const std::string& folder);
