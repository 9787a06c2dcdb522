/*
 * Keeps drawn icons in a list ordered by last use, so that files with the same extension share one
 * picture. Lookup and Save build the same key and move the entry they touch to the front; Save
 * drops entries from the back once the limit is passed. Only Lookup is told the shadow state, so
 * it has to run with the current shadow before a picture drawn with that shadow is saved.
 */
#include "mview/icon_cache.h"
#include <algorithm>

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}
std::string Extension(const std::string& fileName) {
  const auto slash = fileName.find_last_of("/\\");
  const auto dot = fileName.rfind('.');
  // A dot before the last slash belongs to a folder: in "a.b/readme" the dot is at 1 and the slash
  // at 3, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Upper(fileName.substr(dot + 1));
}
}  // namespace

std::string TLXCachedIconList::Key(const std::string& fileName, bool isFolder, TLXCachedIconType type) {
  return (isFolder ? std::string("~FOLDER") : Extension(fileName)) + (type == citFullDraw ? "~F" : "~I");
}

bool TLXCachedIconList::Cacheable(const std::string& fileName, bool isFolder) {
  if (isFolder) return false;
  const std::string e = Extension(fileName);
  return e != "EXE" && e != "LNK" && e != "ICO";
}

const TLXBitmap* TLXCachedIconList::Lookup(const std::string& fileName, bool isFolder, TLXCachedIconType type,
                                           bool shadowEnabled, double shadowRadius) {
  if (!fShadowKnown || shadowEnabled != fShadowEnabled || shadowRadius != fShadowRadius) {
    if (fShadowKnown) Clear();
    fShadowKnown = true;
    fShadowEnabled = shadowEnabled;
    fShadowRadius = shadowRadius;
  }
  if (!fEnabled || !Cacheable(fileName, isFolder)) return nullptr;
  const std::string key = Key(fileName, isFolder, type);
  auto it = std::find_if(fIcons.begin(), fIcons.end(), [&](const Icon& i) { return i.key == key; });
  if (it == fIcons.end()) return nullptr;
  // Relinks the node without copying the bitmap. The list keeps ownership: the returned pointer
  // lasts until the entry is replaced, pushed out or cleared.
  fIcons.splice(fIcons.begin(), fIcons, it);
  return fIcons.front().bitmap.get();
}

void TLXCachedIconList::Save(const std::string& fileName, bool isFolder, TLXCachedIconType type,
                             const TLXBitmap& picture) {
  if (!fEnabled || picture.Width() <= 1 || !Cacheable(fileName, isFolder)) return;
  const std::string key = Key(fileName, isFolder, type);
  if (key.size() <= 2) return;  // no extension: no key
  auto copy = std::make_unique<TLXBitmap>();
  copy->Assign(picture);
  auto it = std::find_if(fIcons.begin(), fIcons.end(), [&](const Icon& i) { return i.key == key; });
  if (it != fIcons.end()) {
    it->bitmap = std::move(copy);
    fIcons.splice(fIcons.begin(), fIcons, it);
    return;
  }
  fIcons.push_front(Icon{key, std::move(copy)});
  while ((int)fIcons.size() > fMaxIconCount) fIcons.pop_back();
}
