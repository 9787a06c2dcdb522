#pragma once
// TLXDicomTags: the data elements of a DICOM data set as read from a file (or prepared for
// writing). Values are kept in little-endian byte order whatever the file's order; a sequence
// element holds one nested list per item.
#include <cstdint>
#include <string>
#include <vector>

// Value representations. The ordinal is what the parameter stream stores.
enum TLXDicomVR : uint8_t {
  lxdvAE, lxdvAS, lxdvAT, lxdvCS, lxdvDA, lxdvDS, lxdvDT, lxdvFL, lxdvFD, lxdvIS, lxdvLO, lxdvLT,
  lxdvOB, lxdvOD, lxdvOF, lxdvOL, lxdvOV, lxdvOW, lxdvPN, lxdvSH, lxdvSL, lxdvSQ, lxdvSS, lxdvST,
  lxdvSV, lxdvTM, lxdvUC, lxdvUI, lxdvUL, lxdvUN, lxdvUR, lxdvUS, lxdvUT, lxdvUV,
  lxdvCount
};

const char* LXDicomVRName(TLXDicomVR vr);
// The VR named by two characters; false when they name none.
bool LXDicomVRFromName(const char* two, TLXDicomVR& vr);
// Explicit VR elements with a 32-bit length (and two reserved bytes).
bool LXDicomVRHasLongLength(TLXDicomVR vr);
// Size of one value unit for byte swapping (1 when no swapping applies).
int LXDicomVRUnitSize(TLXDicomVR vr);
// Text VRs (values are character strings, padded with a space or, for UI, a zero byte).
bool LXDicomVRIsText(TLXDicomVR vr);

struct TLXDicomTags;

struct TLXDicomTag {
  uint16_t Group = 0, Element = 0;
  TLXDicomVR VR = lxdvUN;
  std::vector<uint8_t> Data;           // the value, little-endian
  std::vector<TLXDicomTags> Children;  // sequence items
  uint32_t Tag() const { return (uint32_t(Group) << 16) | Element; }
};

struct TLXDicomTags {
  std::vector<TLXDicomTag> Items;

  int Count() const { return (int)Items.size(); }
  void Clear() { Items.clear(); }
  int IndexOf(uint16_t group, uint16_t element) const;
  const TLXDicomTag* Find(uint16_t group, uint16_t element) const;
  TLXDicomTag* Find(uint16_t group, uint16_t element);
  // Appends a tag (duplicates are kept as found).
  TLXDicomTag& Add(uint16_t group, uint16_t element, TLXDicomVR vr, std::vector<uint8_t> data = {});
  // Replaces the value of the first tag with this number, or adds it.
  TLXDicomTag& Set(uint16_t group, uint16_t element, TLXDicomVR vr, std::vector<uint8_t> data);
  void SetString(uint16_t group, uint16_t element, TLXDicomVR vr, const std::string& text);
  void SetUS(uint16_t group, uint16_t element, uint16_t v);
  void SetUL(uint16_t group, uint16_t element, uint32_t v);
  // Removes every tag with this number; returns how many went.
  int Delete(uint16_t group, uint16_t element);
  // Removes every tag of a group.
  int DeleteGroup(uint16_t group);
  // Sorts by tag number (stable, so duplicates keep their order), nested lists included.
  void Sort();

  // The value as text: strings trimmed of padding; numbers of binary VRs in decimal, several
  // values separated by "\"; sequences as "(sequence of N items)"; other binary data in hex.
  std::string GetTagString(uint16_t group, uint16_t element) const;
  // The first (or index-th of a multi-valued) value as a number; `def` when absent or unreadable.
  double GetTagNumeric(uint16_t group, uint16_t element, double def = 0, int index = 0) const;
  bool Has(uint16_t group, uint16_t element) const { return IndexOf(group, element) >= 0; }
};

// Text form of one tag's value (see GetTagString).
std::string LXDicomTagValueText(const TLXDicomTag& t, size_t maxBytes = 256);
// One value of a tag as a number; false when it has no such value.
bool LXDicomTagNumber(const TLXDicomTag& t, int index, double& out);
