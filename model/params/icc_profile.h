#pragma once
// TLXICC: an ICC colour profile kept as its bytes, with the header fields callers ask about.
#include <cstdint>
#include <string>
#include <vector>

class TLXICC {
public:
  // Takes a copy of a profile; false (and nothing kept) when it is not a plausible profile.
  bool LoadFromBuffer(const void* data, size_t len);
  void Clear() { fData.clear(); }
  bool IsValid() const { return fData.size() >= 128; }
  const std::vector<uint8_t>& Raw() const { return fData; }
  // Four-character header fields: "RGB ", "GRAY", "CMYK", "Lab "; "mntr", "prtr", "scnr", ...
  std::string ColorSpace() const { return Field(16); }
  std::string DeviceClass() const { return Field(12); }
  bool operator==(const TLXICC& o) const { return fData == o.fData; }

private:
  std::string Field(size_t off) const;
  std::vector<uint8_t> fData;
};
