#pragma once
// TLXCachedIconList: the most recently used file icons, ready drawn, keyed by extension.
#include "model/bitmap.h"
#include <list>
#include <memory>
#include <string>

enum TLXCachedIconType { citFullDraw, citIconOnly };

class TLXCachedIconList {
public:
  explicit TLXCachedIconList(int maxIconCount = 50) : fMaxIconCount(maxIconCount) {}

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool e) { fEnabled = e; if (!e) Clear(); }
  int Count() const { return (int)fIcons.size(); }
  void Clear() { fIcons.clear(); }

  // The key of a file's icon: its extension upper case (or "~FOLDER"), then "~F" or "~I".
  static std::string Key(const std::string& fileName, bool isFolder, TLXCachedIconType type);
  // Programs, links, icon files and folders have icons of their own: never served from the cache.
  static bool Cacheable(const std::string& fileName, bool isFolder);

  // The cached icon, moved to the front; nullptr on a miss. A change of the shadow state since
  // the last lookup empties the cache first (its icons were drawn with the old shadow).
  const TLXBitmap* Lookup(const std::string& fileName, bool isFolder, TLXCachedIconType type, bool shadowEnabled,
                          double shadowRadius);
  // Keeps a copy of the picture at the front (only when enabled and wider than one pixel).
  void Save(const std::string& fileName, bool isFolder, TLXCachedIconType type, const TLXBitmap& picture);

private:
  struct Icon {
    std::string key;
    std::unique_ptr<TLXBitmap> bitmap;
  };
  int fMaxIconCount;
  bool fEnabled = true;
  bool fShadowEnabled = false;
  double fShadowRadius = 0;
  bool fShadowKnown = false;
  std::list<Icon> fIcons;  // most recent first
};
