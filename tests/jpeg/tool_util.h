#pragma once
// Helpers for tests that check our codecs against independent command-line tools: temporary
// files, running a tool, and reading the PNM files the tools write.
#include "model/bitmap.h"
#include "test_files.h"
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace lxtest {

// A fresh per-process scratch folder (tests of one binary run in parallel processes),
// removed when the process ends.
struct ScratchFolder {
  std::filesystem::path dir;
  ScratchFolder() : dir(std::filesystem::path(LUMIVEX_BINARY_DIR) / "test_scratch" / ("p" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
inline std::filesystem::path ScratchDir() {
  static ScratchFolder folder;
  return folder.dir;
}
inline std::string Scratch(const std::string& name) { return (ScratchDir() / name).string(); }

// Runs a shell command; returns its exit status, stdout in *out when given.
inline int RunCmd(const std::string& cmd, std::string* out = nullptr) {
  int status = -1;
  std::string s = Shell(cmd, &status);
  if (out) *out = std::move(s);
  return status;
}

struct Pnm {
  int width = 0, height = 0, channels = 0, maxval = 0;
  std::vector<uint16_t> samples;  // row-major, interleaved, stored order (R, G, B)
  uint16_t at(int x, int y, int c) const { return samples[((size_t)y * width + x) * channels + c]; }
};

// Reads P5/P6 (8 or 16 bit) and P7 (PAM) files.
inline bool ReadPnm(const std::string& path, Pnm& img) {
  auto d = ReadBytes(path);
  size_t i = 0;
  auto skipWs = [&] {
    while (i < d.size()) {
      if (d[i] == '#') { while (i < d.size() && d[i] != '\n') ++i; }
      else if (isspace(d[i])) ++i;
      else break;
    }
  };
  auto num = [&]() {
    skipWs();
    int v = 0;
    while (i < d.size() && isdigit(d[i])) v = v * 10 + (d[i++] - '0');
    return v;
  };
  if (d.size() < 3 || d[0] != 'P') return false;
  char kind = (char)d[1];
  i = 2;
  if (kind == '5' || kind == '6') {
    img.width = num();
    img.height = num();
    img.maxval = num();
    img.channels = kind == '5' ? 1 : 3;
    ++i;
  } else if (kind == '7') {
    std::string line;
    while (i < d.size()) {
      size_t e = i;
      while (e < d.size() && d[e] != '\n') ++e;
      line.assign((const char*)&d[i], e - i);
      i = e + 1;
      if (line == "ENDHDR") break;
      int v = 0;
      if (sscanf(line.c_str(), "WIDTH %d", &v) == 1) img.width = v;
      else if (sscanf(line.c_str(), "HEIGHT %d", &v) == 1) img.height = v;
      else if (sscanf(line.c_str(), "DEPTH %d", &v) == 1) img.channels = v;
      else if (sscanf(line.c_str(), "MAXVAL %d", &v) == 1) img.maxval = v;
    }
  } else {
    return false;
  }
  const int bps = img.maxval > 255 ? 2 : 1;
  const size_t n = (size_t)img.width * img.height * img.channels;
  if (img.width <= 0 || img.height <= 0 || d.size() < i + n * bps) return false;
  img.samples.resize(n);
  for (size_t k = 0; k < n; ++k)
    img.samples[k] = bps == 2 ? uint16_t(d[i + 2 * k] << 8 | d[i + 2 * k + 1]) : d[i + k];
  return true;
}

// Counts pixels of an lx24RGB or lx8g bitmap that differ from a PNM by more than tol per channel.
inline int64_t CountDiffs(TLXBitmap& bmp, const Pnm& ref, int tol = 0, int* maxDiff = nullptr) {
  if (bmp.Width() != ref.width || bmp.Height() != ref.height) return -1;
  int64_t n = 0;
  int md = 0;
  for (int y = 0; y < ref.height; ++y) {
    auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < ref.width; ++x) {
      int ours[4], k = 0;
      if (bmp.PixelFormat() == lx8g) ours[k++] = row[x];
      else if (bmp.PixelFormat() == lx24RGB) {
        ours[k++] = row[x * 3 + 2]; ours[k++] = row[x * 3 + 1]; ours[k++] = row[x * 3];
      } else if (bmp.PixelFormat() == lxCMYK) {
        for (int c = 0; c < 4; ++c) ours[k++] = row[x * 4 + c];
      }
      bool differs = false;
      for (int c = 0; c < ref.channels; ++c) {
        int theirs = ref.at(x, y, c);
        int ourv = ref.channels == k ? ours[c] : ours[0];
        int dlt = std::abs(ourv - theirs);
        md = std::max(md, dlt);
        if (dlt > tol) differs = true;
      }
      n += differs;
    }
  }
  if (maxDiff) *maxDiff = md;
  return n;
}

}  // namespace lxtest
