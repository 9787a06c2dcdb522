#pragma once
// TLXImageInfo: the entry record of one image of a list. It holds no pixels itself, only handles
// into the list's pixel store ("ILIST") and the view's thumbnail store ("ICACHE").
#include "model/lxdefs.h"
#include "mview/store/image_store.h"
#include "model/params/dictionary.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A process-wide serial: entries keep theirs for life, so work done off the GUI thread finds its
// entry again by key, whatever inserts, deletes and moves happened meanwhile.
inline uint64_t LXNextEntryKey() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

enum TLXSourceType : uint8_t { lxstDefault, lxstFileIcon, lxstFolderIcon, lxstDeviceIcon, lxstCustomImage };

// Names the drives pseudo-folder (on Linux: the mounted file systems).
inline constexpr const char* LXF_DRIVES_FOLDER = "LXF_DRIVES_FOLDER";

struct TLXRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TLXRect&) const = default;
};

class TLXImageInfo {
public:
  explicit TLXImageInfo(void* parentList = nullptr, TColor background = clWhite)
      : parent(parentList), Background(background) {}
  TLXImageInfo(const TLXImageInfo&) = delete;
  TLXImageInfo& operator=(const TLXImageInfo&) = delete;

  void* parent;
  const uint64_t Key = LXNextEntryKey();  // stable identity (never saved)
  TLXStoreHandle image = nullptr;       // in the list's "ILIST" store
  TLXStoreHandle cacheImage = nullptr;  // in the view's "ICACHE" store
  int X = 0, Y = 0;
  int row = 0, col = 0;
  TColor Background;
  std::string Filename;  // "name::n" names frame n of a multi-frame file
  int ID = -1;
  double DTime = 100.0;  // display time in milliseconds
  std::string TopText, BottomText, InfoText;
  TLXRect InternalRect;
  int Tag = 0;
  void* userPointer = nullptr;               // the caller's; never freed here
  std::unique_ptr<TLXDictionary> userDict;   // owned; created on demand
  TLXSourceType SourceType = lxstDefault;
  bool Checked = false;
  double CreateDate = 0, EditDate = 0;  // days since 1899-12-30; 0 = not known
  int64_t FileSize = 0;                 // -1 = the file could not be examined
  int FileTypeIndex = 0;
  std::string Hash;
  bool Filtered = false;
  int ImageOriginalWidth = 0, ImageOriginalHeight = 0;
  bool OnDemand = false;
};
