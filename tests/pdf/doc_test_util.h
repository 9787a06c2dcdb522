#pragma once
// Helpers of the PDF and PostScript tests: test images, running tools, rendering through
// Ghostscript and comparing with the source.
#include "codecs/codec_api.h"
#include "test_files.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace doctest {

using lxtest::HaveTool;
using lxtest::TempDir;

// Runs a shell command; returns its exit status and puts stdout+stderr into out.
inline int Shell(const std::string& cmd, std::string* out = nullptr) {
  const lxtest::ToolRun r = lxtest::RunTool(cmd);
  if (out) *out = r.out;
  return r.status;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Colour test image: smooth gradients with a few sharp edges; bilevel: stripes and blocks.
inline void MakeImage(TLXBitmap& b, TLXPixelFormat pf, int w, int h, int seed = 0) {
  b.Allocate(w, h, pf);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      if (pf == lx1g) {
        if (((x / 4 + y / 3 + seed) % 3 == 0) || (x > w / 2 && y < h / 3)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else {
        TRGB* p = reinterpret_cast<TRGB*>(row) + x;
        p->r = uint8_t(x * 255 / std::max(1, w - 1));
        p->g = uint8_t(y * 255 / std::max(1, h - 1));
        p->b = uint8_t((x < w / 3 ? 40 : 200) + seed);
      }
    }
  }
}

// Renders page `page` (1-based) of a PDF or PostScript file at 72 dpi into an RGB buffer.
inline bool Render(const std::string& file, int page, int w, int h, std::vector<uint8_t>& rgb, const std::string& dir) {
  const std::string out = dir + "/render.ppm";
  std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dFirstPage=" + std::to_string(page) +
                    " -dLastPage=" + std::to_string(page) + " -dDEVICEWIDTHPOINTS=" + std::to_string(w) +
                    " -dDEVICEHEIGHTPOINTS=" + std::to_string(h) + " -dFIXEDMEDIA -sOutputFile=" + out + " '" + file + "'";
  if (Shell(cmd) != 0) return false;
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int fields[3] = {0, 0, 0};
  in >> magic;
  for (int k = 0; k < 3 && in;) {
    in >> std::ws;
    if (in.peek() == '#') {  // Ghostscript writes a comment line
      std::string skip;
      std::getline(in, skip);
      continue;
    }
    in >> fields[k++];
  }
  in.get();
  const int rw = fields[0], rh = fields[1];
  if (magic != "P6" || rw != w || rh != h) return false;
  rgb.resize((size_t)w * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), (std::streamsize)rgb.size());
  return in.good();
}

// Pixels that differ, and the PSNR of the render against the bitmap.
inline void Compare(TLXBitmap& b, const std::vector<uint8_t>& rgb, int& differing, double& psnr) {
  differing = 0;
  double se = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      TRGB p = b.GetPixelRGB(x, y);
      const uint8_t* r = rgb.data() + ((size_t)y * b.Width() + x) * 3;
      int dr = p.r - r[0], dg = p.g - r[1], db = p.b - r[2];
      if (dr || dg || db) ++differing;
      se += dr * dr + dg * dg + db * db;
    }
  double mse = se / (3.0 * b.Width() * b.Height());
  psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace doctest
