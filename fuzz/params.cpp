// Fuzz target: the binary parameter stream reader.
#include "io/params_stream.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLXMemoryStream s(data, (int64_t)size);
  TIOParams p;
  try {
    LXParamsLoadFromStream(p, s, true);
  } catch (const ELXException&) {
    // A wrong magic is reported as misuse, by design.
  }
  return 0;
}
