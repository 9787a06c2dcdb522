#pragma once
// SANE takes its configuration folder from the environment once per process: the tests fix
// one folder for the whole run and rewrite only its dll.conf (read again at every start).
#include "pack/acquire.h"

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

struct TLXTestSaneFolder {
  std::string path;
  TLXTestSaneFolder() : path(QDir::tempPath().toStdString() + "/lumivex-sane-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(path);
    setenv("SANE_CONFIG_DIR", path.c_str(), 1);
  }
  ~TLXTestSaneFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline const std::string& LXTestSaneDir() {
  static const TLXTestSaneFolder folder;
  return folder.path;
}
// Set before any test can start SANE.
inline const std::string& kLXTestSaneDirAtStart = LXTestSaneDir();

// dll.conf holds `backends` for the lifetime of the object; SANE restarts to read it.
class TLXTestSaneConfig {
public:
  explicit TLXTestSaneConfig(const char* backends) {
    std::ofstream(LXTestSaneDir() + "/dll.conf") << backends;
    LXSaneRestart();
  }
  ~TLXTestSaneConfig() { LXSaneRestart(); }
};
