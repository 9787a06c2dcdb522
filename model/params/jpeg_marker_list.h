#pragma once
// TLXMarkerList: JPEG marker segments (code, data) kept in file order, for reading them back
// and writing them again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct TLXMarker {
  uint8_t Code = 0;            // 0xE0..0xEF (APPn) or 0xFE (COM)
  std::vector<uint8_t> Data;   // segment body without the length field
};

class TLXMarkerList {
public:
  int Count() const { return (int)fItems.size(); }
  const TLXMarker& operator[](int i) const { return fItems.at(i); }
  TLXMarker& operator[](int i) { return fItems.at(i); }
  uint8_t MarkerType(int i) const { return fItems.at(i).Code; }
  int MarkerLength(int i) const { return (int)fItems.at(i).Data.size(); }
  const std::vector<uint8_t>& MarkerData(int i) const { return fItems.at(i).Data; }

  int AddMarker(uint8_t code, const void* data, size_t len) {
    TLXMarker m;
    m.Code = code;
    if (len) m.Data.assign((const uint8_t*)data, (const uint8_t*)data + len);
    fItems.push_back(std::move(m));
    return Count() - 1;
  }
  void InsertMarker(int index, uint8_t code, const void* data, size_t len) {
    index = std::clamp(index, 0, Count());
    TLXMarker m;
    m.Code = code;
    if (len) m.Data.assign((const uint8_t*)data, (const uint8_t*)data + len);
    fItems.insert(fItems.begin() + index, std::move(m));
  }
  void SetMarker(int index, uint8_t code, const void* data, size_t len) {
    TLXMarker& m = fItems.at(index);
    m.Code = code;
    m.Data.assign((const uint8_t*)data, (const uint8_t*)data + len);
  }
  void DeleteMarker(int index) {
    if (index >= 0 && index < Count()) fItems.erase(fItems.begin() + index);
  }
  void Clear() { fItems.clear(); }
  // First index of a code (from `from`), -1 when none.
  int IndexOf(uint8_t code, int from = 0) const {
    for (int i = std::max(from, 0); i < Count(); ++i)
      if (fItems[i].Code == code) return i;
    return -1;
  }
  bool StartsWith(int i, const char* sig, size_t n) const {
    const auto& d = fItems.at(i).Data;
    return d.size() >= n && std::memcmp(d.data(), sig, n) == 0;
  }
  bool IsEXIF(int i) const { return MarkerType(i) == 0xE1 && StartsWith(i, "Exif\0", 5); }
  bool IsXMP(int i) const {
    return MarkerType(i) == 0xE1 && MarkerLength(i) >= 30 && StartsWith(i, "http://ns.adobe.com/xap/1.0/", 24);
  }
  bool IsICC(int i) const { return MarkerType(i) == 0xE2 && StartsWith(i, "ICC_PROFILE\0", 12); }

  // Ascending marker code (stable); ICC chunks by their sequence number; then the first EXIF
  // APP1 is exchanged with the first APP1, so that EXIF precedes XMP.
  void Sort() {
    std::stable_sort(fItems.begin(), fItems.end(), [](const TLXMarker& a, const TLXMarker& b) {
      if (a.Code != b.Code) return a.Code < b.Code;
      auto icc = [](const TLXMarker& m) {
        return m.Code == 0xE2 && m.Data.size() >= 14 && std::memcmp(m.Data.data(), "ICC_PROFILE\0", 12) == 0;
      };
      if (icc(a) && icc(b)) return a.Data[12] < b.Data[12];
      return false;
    });
    int first = IndexOf(0xE1);
    if (first < 0) return;
    for (int i = first; i < Count(); ++i)
      if (IsEXIF(i)) {
        if (i != first) std::swap(fItems[i], fItems[first]);
        break;
      }
  }
  bool operator==(const TLXMarkerList& o) const {
    if (Count() != o.Count()) return false;
    for (int i = 0; i < Count(); ++i)
      if (fItems[i].Code != o.fItems[i].Code || fItems[i].Data != o.fItems[i].Data) return false;
    return true;
  }

private:
  std::vector<TLXMarker> fItems;
};
