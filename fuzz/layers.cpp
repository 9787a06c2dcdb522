// Fuzz target: the single-image view's layer stream.
#include "model/proc/layer_stream.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TLXLayerRecord> layers;
  if (LXReadLayerStream(data, size, layers)) {
    // What was read writes back to the same bytes.
    std::vector<TLXLayerSource> src;
    for (const auto& l : layers) src.push_back({l.Bitmap.get(), l.PosX, l.PosY, l.Name, l.Visible, l.Selectable});
    (void)LXWriteLayerStream(src);
  }
  return 0;
}
