/*
 * Tells EXIF, XMP and ICC segments apart by marker code and leading bytes, and uses those tests to
 * sort a marker list through a side array and rebuild it.
 */
#include "codecs/jpeg/jpeg_markers.h"
#include <algorithm>
#include <cstring>

static bool startsWith(const TLXMarkerList& m, int i, const char* sig, size_t n) {
  const auto& d = m.MarkerData(i);
  return d.size() >= n && std::memcmp(d.data(), sig, n) == 0;
}

bool LXJpegIsEXIF(const TLXMarkerList& m, int i) { return m.MarkerType(i) == 0xE1 && startsWith(m, i, "Exif\0", 5); }

bool LXJpegIsXMP(const TLXMarkerList& m, int i) {
  // Only the first 24 characters are compared, up to and including "/xap/", so the version part
  // after them does not affect the result.
  return m.MarkerType(i) == 0xE1 && m.MarkerLength(i) >= 30 && startsWith(m, i, "http://ns.adobe.com/xap/1.0/", 24);
}

bool LXJpegIsICC(const TLXMarkerList& m, int i) {
  return m.MarkerType(i) == 0xE2 && startsWith(m, i, "ICC_PROFILE\0", 12);
}

void LXJpegSortMarkers(TLXMarkerList& m) {
  struct Item {
    uint8_t code;
    int seq;  // ICC chunk number, 0 otherwise
    int index;
  };
  std::vector<Item> items;
  // Byte 12, right after the 12-byte signature, is the chunk number; requiring 14 bytes means the
  // count byte behind it is present too.
  for (int i = 0; i < m.Count(); ++i)
    items.push_back({m.MarkerType(i), LXJpegIsICC(m, i) && m.MarkerLength(i) >= 14 ? m.MarkerData(i)[12] : 0, i});
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.code != b.code) return a.code < b.code;
    if (a.seq && b.seq) return a.seq < b.seq;
    return false;
  });
  TLXMarkerList sorted;
  for (auto& it : items) sorted.AddMarker(it.code, m.MarkerData(it.index).data(), m.MarkerData(it.index).size());
  int first = sorted.IndexOf(0xE1);
  if (first >= 0) {
    for (int i = first; i < sorted.Count(); ++i)
      if (LXJpegIsEXIF(sorted, i)) {
        if (i != first) {
          // These are copies because the first SetMarker overwrites the entry that the second one
          // still has to store at i.
          auto a = sorted.MarkerData(first), b = sorted.MarkerData(i);
          sorted.SetMarker(first, 0xE1, b.data(), b.size());
          sorted.SetMarker(i, 0xE1, a.data(), a.size());
        }
        break;
      }
  }
  m = sorted;
}
