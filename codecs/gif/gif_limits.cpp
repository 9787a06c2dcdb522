#include "codecs/gif/gif_limits.h"
#include "model/global_settings.h"

namespace {
bool withinLimit(int64_t w, int64_t h, std::string* why) {
  if (w <= 0 || h <= 0) { if (why) *why = "GIF image has no pixels"; return false; }
  return LXCheckImageSize(w, h, why);
}
}  // namespace

bool LXGIFCheckFrame(int64_t width, int64_t height, int64_t dataBytes, std::string* why) {
  if (!withinLimit(width, height, why)) return false;
  if (width * height > (dataBytes + 1) * 4 * 4096) {
    if (why) *why = "GIF frame data are far too short for the frame size";
    return false;
  }
  return true;
}

bool LXGIFCheckCanvas(int64_t width, int64_t height, int64_t fileBytes, std::string* why) {
  if (!withinLimit(width, height, why)) return false;
  if (width * height > (fileBytes + 1) * 4 * 4096) {
    if (why) *why = "GIF file far too short for its screen size";
    return false;
  }
  return true;
}
