// Fuzz target: the reader of annotation objects (kept in images' parameters, read from files).
#include "model/params/vector_objects.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TLXVectorObject> objects;
  LXReadVectorObjects(std::vector<uint8_t>(data, data + size), objects);
  return 0;
}
