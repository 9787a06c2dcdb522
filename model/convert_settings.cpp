/*
 * Holds the one shared settings object, created on first use, and guards its profile path with a
 * mutex.
 */
#include "model/convert_settings.h"
#include <cstdlib>
#include <cstring>

TLXConvertSettings::TLXConvertSettings() {
  const char* e = std::getenv("LUMIVEX_USE_CMYK_PROFILE");
  if (e && (std::strcmp(e, "0") == 0 || std::strcmp(e, "off") == 0)) UseCMYKProfile = false;
}

std::string TLXConvertSettings::CMYKProfilePath() const {
  std::lock_guard<std::mutex> g(fLock);
  return fCMYKProfilePath;
}

void TLXConvertSettings::SetCMYKProfilePath(const std::string& path) {
  std::lock_guard<std::mutex> g(fLock);
  // Setting the same path again leaves the generation alone, so transforms cached under it stay
  // current.
  if (path == fCMYKProfilePath) return;
  fCMYKProfilePath = path;
  ++fProfileGeneration;
}

TLXConvertSettings& LXConvertSettings() {
  static TLXConvertSettings s;
  return s;
}
