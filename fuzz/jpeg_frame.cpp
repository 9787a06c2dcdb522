// Fuzz target: the JPEG frame scan that decides whether a stream is kept as it is; what it
// reports must lie within the data.
#include "codecs/jpeg/jpeg_frame.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLXJpegFrame f;
  if (LXJpegScanFrame(data, size, f) && (f.End > size || f.End < 4 || f.Width <= 0 || f.Height <= 0)) std::abort();
  return 0;
}
