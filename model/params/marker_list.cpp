/*
 * Stores JPEG markers in an ordered list and edits them by index. Appending goes through
 * InsertMarker, so both share its limits. An index outside the list yields -1, an empty result or
 * no change rather than an exception.
 */
#include "model/params/marker_list.h"
#include <cstring>

const std::vector<uint8_t>& TLXMarkerList::MarkerData(int i) const {
  // A static vector lets the function return a reference that stays valid for a bad index.
  static const std::vector<uint8_t> empty;
  return Valid(i) ? fItems[i].Data : empty;
}

int TLXMarkerList::AddMarker(uint8_t type, const void* data, size_t len) {
  return InsertMarker(Count(), type, data, len);
}

int TLXMarkerList::InsertMarker(int index, uint8_t type, const void* data, size_t len) {
  // A marker's 16-bit length field counts its own two bytes, leaving 65535 - 2 = 65533 for the
  // payload. An index equal to Count() appends.
  if (len > 65533 || index < 0 || index > Count()) return -1;
  Marker m;
  m.Type = type;
  auto* b = static_cast<const uint8_t*>(data);
  if (len) m.Data.assign(b, b + len);
  fItems.insert(fItems.begin() + index, std::move(m));
  return index;
}

void TLXMarkerList::SetMarker(int index, uint8_t type, const void* data, size_t len) {
  if (!Valid(index) || len > 65533) return;
  auto* b = static_cast<const uint8_t*>(data);
  fItems[index].Type = type;
  fItems[index].Data.assign(b, b + len);
}

void TLXMarkerList::DeleteMarker(int index) {
  if (Valid(index)) fItems.erase(fItems.begin() + index);
}

int TLXMarkerList::IndexOf(uint8_t type, int from) const {
  for (int i = from < 0 ? 0 : from; i < Count(); ++i)
    if (fItems[i].Type == type) return i;
  return -1;
}

int TLXMarkerList::IndexOfWithPrefix(uint8_t type, const std::string& prefix) const {
  for (int i = 0; i < Count(); ++i) {
    const auto& d = fItems[i].Data;
    // Comparing by size keeps zero bytes inside the prefix significant.
    if (fItems[i].Type == type && d.size() >= prefix.size() && std::memcmp(d.data(), prefix.data(), prefix.size()) == 0)
      return i;
  }
  return -1;
}

bool TLXMarkerList::operator==(const TLXMarkerList& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (fItems[i].Type != o.fItems[i].Type || fItems[i].Data != o.fItems[i].Data) return false;
  return true;
}
