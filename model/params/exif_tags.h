#pragma once
// TLXExifTagList: EXIF entries kept as found (tag, type, count, raw value bytes in the file's
// byte order) for tags that have no field of their own, so that they survive a load/save.
#include <cstdint>
#include <vector>

class TLXExifTagList {
public:
  struct Tag {
    uint16_t Ifd = 0;  // 0 primary, 1 EXIF, 2 GPS, 3 interoperability
    uint16_t Id = 0, Type = 0;
    uint32_t Count = 0;
    std::vector<uint8_t> Value;
    bool operator==(const Tag&) const = default;
  };
  std::vector<Tag> Tags;
  bool BigEndian = false;
  int Count() const { return (int)Tags.size(); }
  void Clear() { Tags.clear(); }
  const Tag* Find(uint16_t ifd, uint16_t id) const {
    for (auto& t : Tags) if (t.Ifd == ifd && t.Id == id) return &t;
    return nullptr;
  }
  bool operator==(const TLXExifTagList&) const = default;
};
