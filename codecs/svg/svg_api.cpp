/*
 * Hands out the librsvg table, bound lazily from either library name.
 */
#include "codecs/svg/svg_api.h"
#include "platform/shared_library.h"

const TLXSvgApi* LXSvgApi(std::string* why) {
  return LX_LAZY_LIBRARY(TLXSvgApi, LX_SVG_FUNCTIONS, why, "librsvg", "librsvg-2.so.2", "librsvg-2.so");
}
