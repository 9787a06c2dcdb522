/*
 * Holds the shared settings object and the checks that compare image sizes and frame counts with
 * its limits.
 */
#include "model/global_settings.h"

TLXGlobalSettings& LXGlobalSettings() {
  static TLXGlobalSettings s;
  return s;
}

bool LXCheckImageSize(int64_t width, int64_t height, std::string* why) {
  const TLXReadLimits& l = LXGlobalSettings().Limits;
  const char* reason = nullptr;
  // Dividing avoids the overflow that width * height could cause; height is positive by then. With
  // MaxPixels 2^31 and height 65536, widths up to 32768 pass.
  if (width <= 0 || height <= 0) reason = "invalid image size";
  else if (width > l.MaxWidth || height > l.MaxHeight) reason = "image size exceeds the limit";
  else if (width > l.MaxPixels / height) reason = "pixel count exceeds the limit";
  if (reason && why) *why = reason;
  return reason == nullptr;
}

bool LXCheckFrameCount(int64_t frames, std::string* why) {
  if (frames >= 0 && frames <= LXGlobalSettings().Limits.MaxFrames) return true;
  if (why) *why = "frame count exceeds the limit";
  return false;
}
