#pragma once
// Helpers shared by the bitmap tests.
#include "model/bitmap.h"
#include "model/global_settings.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

// A deterministic byte for pixel byte i of row y.
inline uint8_t PatternByte(int y, int64_t i, int salt = 0) { return uint8_t((y * 131 + i * 7 + salt * 29) ^ (i >> 3)); }

// Temporary files of the test go to a private folder, removed afterwards.
class TempFolderScope {
public:
  TempFolderScope() {
    namespace fs = std::filesystem;
    fPath = (fs::temp_directory_path() / ("lumivex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))).string();
    fs::create_directories(fPath);
    fOld = LXGlobalSettings().GetTempPath();
    LXGlobalSettings().SetTempPath(fPath);
  }
  ~TempFolderScope() {
    LXGlobalSettings().SetTempPath(fOld);
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
  }
  const std::string& Path() const { return fPath; }
  int FileCount() const {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(fPath)) (void)e, ++n;
    return n;
  }
private:
  static int& counter() { static int c = 0; return c; }
  std::string fPath, fOld;
};

// Writes a pattern into every meaningful byte of every row through GetScanline.
inline void WritePattern(TLXBitmap& b, int salt = 0) {
  const int64_t bytes = ((int64_t)b.Width() * b.BitCount() + 7) / 8;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int64_t i = 0; i < bytes; ++i) p[i] = PatternByte(y, i, salt);
    const int tail = int(((int64_t)b.Width() * b.BitCount()) & 7);
    if (tail) p[bytes - 1] &= uint8_t(0xFF << (8 - tail));
  }
}

// Number of rows whose bytes differ from the pattern.
inline int CountPatternMismatches(TLXBitmap& b, int salt = 0) {
  const int64_t bytes = ((int64_t)b.Width() * b.BitCount() + 7) / 8;
  const int tail = int(((int64_t)b.Width() * b.BitCount()) & 7);
  int bad = 0;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanline(y));
    if (!p) { ++bad; continue; }
    for (int64_t i = 0; i < bytes; ++i) {
      uint8_t want = PatternByte(y, i, salt);
      if (tail && i == bytes - 1) want &= uint8_t(0xFF << (8 - tail));
      uint8_t got = p[i];
      if (tail && i == bytes - 1) got &= uint8_t(0xFF << (8 - tail));
      if (got != want) { ++bad; break; }
    }
  }
  return bad;
}
