#include "model/convert_settings.h"

std::string TLXConvertSettings::CMYKProfilePath() const {
  std::lock_guard<std::mutex> g(fLock);
  return fCMYKProfilePath;
}

void TLXConvertSettings::SetCMYKProfilePath(const std::string& path) {
  std::lock_guard<std::mutex> g(fLock);
  if (path == fCMYKProfilePath) return;
  fCMYKProfilePath = path;
  ++fProfileGeneration;
}

TLXConvertSettings& LXConvertSettings() {
  static TLXConvertSettings s;
  return s;
}
