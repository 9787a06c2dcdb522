/*
 * Implements the heap-backed raster and the process-wide hook that decides which raster type
 * callers receive. A raster must be allocated before its scanlines can be written; until then its
 * height is 0 and Scanline yields nullptr.
 */
#include "model/external_raster.h"
#include "platform/checked.h"
#include <mutex>

int LXRasterFormatBits(TLXRasterFormat f) {
  switch (f) {
    case lxrfMono: return 1;
    case lxrfIndexed8:
    case lxrfGray8: return 8;
    case lxrfBGR24: return 24;
    case lxrfBGRA32: return 32;
  }
  return 0;
}

bool TLXMemoryRaster::Allocate(int width, int height, TLXRasterFormat format) {
  int64_t bpl = LXRowBytes(width, LXRasterFormatBits(format), 32);
  int64_t size = width > 0 && height > 0 && bpl > 0 ? LXImageBytes(bpl, height) : -1;
  if (size < 0) return false;
  // The new block is built aside and swapped in, so a failed allocation leaves the old pixels and
  // geometry untouched.
  try {
    std::vector<uint8_t> bits((size_t)size, 0);
    fBits.swap(bits);
  } catch (const std::bad_alloc&) {
    return false;
  }
  fWidth = width;
  fHeight = height;
  fFormat = format;
  fBytesPerLine = bpl;
  return true;
}

uint8_t* TLXMemoryRaster::Scanline(int row) {
  if (row < 0 || row >= fHeight) return nullptr;
  return fBits.data() + (int64_t)row * fBytesPerLine;
}

namespace {
std::mutex gFactoryMutex;
TLXExternalRasterFactory gFactory;
}  // namespace

void LXSetExternalRasterFactory(TLXExternalRasterFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gFactory = std::move(factory);
}

std::unique_ptr<TLXExternalRaster> LXCreateExternalRaster() {
  {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    // The factory runs with the mutex held, so it must not call either of these functions itself.
    if (gFactory) return gFactory();
  }
  return std::make_unique<TLXMemoryRaster>();
}
