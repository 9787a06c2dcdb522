#pragma once
// Opaque metadata kept only to be stored, copied and written back (annotations, maker notes).
#include <cstdint>
#include <vector>

class TLXMetaBlob {
public:
  std::vector<uint8_t> Data;
  bool Empty() const { return Data.empty(); }
  void Clear() { Data.clear(); }
  void Assign(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    Data.assign(b, b + n);
  }
};

// Annotations of the imaging kind (TIFF tag 32932) and of the pack's own kind.
class TLXImagingAnnot : public TLXMetaBlob {};
class TLXLumivexAnnot : public TLXMetaBlob {};
// EXIF maker notes: the raw note plus the byte order it was found in.
class TLXTagsHandler : public TLXMetaBlob {
public:
  bool BigEndian = false;
};
