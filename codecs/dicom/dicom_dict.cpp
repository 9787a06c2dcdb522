/*
 * Finds the VR and keyword of a DICOM tag. Group lengths and private creators are answered from
 * the tag's form, other tags by binary search in a static table, and repeating groups by a masked
 * scan after that search misses.
 */
#include "codecs/dicom/dicom_dict.h"
#include <algorithm>
#include <iterator>

namespace {
struct Row {
  uint32_t tag, mask;
  uint8_t vr, ambiguous;
  const char* name;
};
// Rows must be in ascending tag order, or the binary search misses entries.
const Row kRows[] = {
#include "codecs/dicom/dicom_dict_table.inc"
};
}  // namespace

bool LXDicomDictLookup(uint16_t group, uint16_t element, TLXDicomDictEntry& entry) {
  entry = TLXDicomDictEntry{};
  const uint32_t tag = (uint32_t(group) << 16) | element;
  if (element == 0) {
    entry.VR = lxdvUL;
    entry.Name = "GroupLength";
    return true;
  }
  if ((group & 1) && element >= 0x10 && element <= 0xFF) {
    entry.VR = lxdvLO;
    entry.Name = "PrivateCreator";
    return true;
  }
  auto it = std::lower_bound(std::begin(kRows), std::end(kRows), tag,
                             [](const Row& r, uint32_t t) { return r.tag < t; });
  if (it != std::end(kRows) && it->tag == tag && it->mask == 0xFFFFFFFF) {
    entry = {TLXDicomVR(it->vr), it->ambiguous != 0, it->name};
    return true;
  }
  // Repeating groups (overlays, curves) are few: scan them.
  if (!(group & 1))
    for (const Row& r : kRows)
      if (r.mask != 0xFFFFFFFF && (tag & r.mask) == r.tag) {
        // With a mask of 0xFF00FFFF, for example, tag 0x60020010 reduces to 0x60000010 and matches
        // that row.
        entry = {TLXDicomVR(r.vr), r.ambiguous != 0, r.name};
        return true;
      }
  return false;
}

const char* LXDicomTagName(uint16_t group, uint16_t element) {
  TLXDicomDictEntry e;
  return LXDicomDictLookup(group, element, e) && e.Name ? e.Name : "";
}
