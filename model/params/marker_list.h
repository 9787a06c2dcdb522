#pragma once
// TLXMarkerList: JPEG application and comment markers (type byte plus payload) in file order.
#include <cstdint>
#include <string>
#include <vector>

class TLXMarkerList {
public:
  struct Marker {
    uint8_t Type = 0;  // 0xE0..0xEF for APPn, 0xFE for COM
    std::vector<uint8_t> Data;
  };

  int Count() const { return (int)fItems.size(); }
  uint8_t MarkerType(int i) const { return Valid(i) ? fItems[i].Type : 0; }
  const std::vector<uint8_t>& MarkerData(int i) const;
  int MarkerLength(int i) const { return Valid(i) ? (int)fItems[i].Data.size() : 0; }
  // Appends a marker; returns its index. Payloads over 65533 bytes do not fit a marker and are refused (-1).
  int AddMarker(uint8_t type, const void* data, size_t len);
  int InsertMarker(int index, uint8_t type, const void* data, size_t len);
  void SetMarker(int index, uint8_t type, const void* data, size_t len);
  void DeleteMarker(int index);
  void Clear() { fItems.clear(); }
  // First marker of the type at or after `from`, -1 when none.
  int IndexOf(uint8_t type, int from = 0) const;
  // First marker of the type whose payload begins with the prefix (e.g. "Exif\0\0").
  int IndexOfWithPrefix(uint8_t type, const std::string& prefix) const;
  bool operator==(const TLXMarkerList& o) const;

private:
  bool Valid(int i) const { return i >= 0 && i < (int)fItems.size(); }
  std::vector<Marker> fItems;
};

// Payload prefixes that tell APP1 markers apart.
inline const std::string kLXExifPrefix("Exif\0\0", 6);
inline const std::string kLXXmpPrefix = "http://ns.adobe.com/xap/1.0/";
inline const std::string kLXAnnotPrefix = "LumivexAnnot";
