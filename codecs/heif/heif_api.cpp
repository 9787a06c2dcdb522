/*
 * Loads libheif on demand into a table of its functions.
 */
#include "codecs/heif/heif_api.h"
#include "platform/shared_library.h"

const TLXHeifApi* LXHeifApi(std::string* why) {
  return LX_LAZY_LIBRARY(TLXHeifApi, LX_HEIF_FUNCTIONS, why, "libheif", "libheif.so.1", "libheif.so");
}
