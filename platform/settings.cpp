/*
 * Creates the settings object on first use, which the language makes thread-safe, and copies the
 * path under the lock.
 */
#include "platform/settings.h"

TLXGlobalSettings& TLXGlobalSettings::Instance() {
  static TLXGlobalSettings instance;
  return instance;
}

std::string TLXGlobalSettings::GetTempPath() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fTempPath;
}

void TLXGlobalSettings::SetTempPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(fMutex);
  fTempPath = path;
}
