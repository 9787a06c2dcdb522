#pragma once
// The DICOM data dictionary: the VR and keyword of every standard tag.
#include "model/params/dicom_tags.h"
#include <cstdint>

struct TLXDicomDictEntry {
  TLXDicomVR VR = lxdvUN;
  bool AmbiguousVR = false;  // "US or SS", "OB or OW": the VR stands for implicit-VR files only
  const char* Name = nullptr;
};

// False for unknown tags (entry then holds UN and no name). Group lengths and private
// creator elements are known by their form.
bool LXDicomDictLookup(uint16_t group, uint16_t element, TLXDicomDictEntry& entry);
// The keyword, or "" when unknown.
const char* LXDicomTagName(uint16_t group, uint16_t element);
