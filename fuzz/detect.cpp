// Fuzz target: content detection over arbitrary bytes, then a header-only read through the
// I/O component with the detected format.
#include "io/lumivex_io.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLXMemoryStream s(data, (int64_t)size);
  const TIOFileType t = DetectStreamFormat(s);
  if (t != fmtUnknown) {
    TLumivexIO io;
    io.ParamsFromBuffer(data, (int64_t)size, t);
  }
  return 0;
}
