// Image processor timings for bench/proc/run.sh.
//   bench_proc IN.ppm   megapixels per second of each operation, one "name value" line each
#include "model/bitmap.h"
#include "model/proc/image_proc.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
// Accepts only binary PPM with 8-bit samples. Any other magic or maximum value, a short row or a
// failed Allocate returns false, and main then prints the usage line.
bool readPPM(const char* path, TLXBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  if (!(f >> magic >> w >> h >> maxv) || magic != "P6" || maxv != 255) return false;
  // Exactly one whitespace byte separates the header from the pixels; leaving it unread would
  // shift each sample by one byte.
  f.get();
  if (!b.Allocate(w, h, lx24RGB)) return false;
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; ++y) {
    if (!f.read(reinterpret_cast<char*>(row.data()), (std::streamsize)row.size())) return false;
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    // PPM stores red first, while the bitmap row takes blue first, so bytes 0 and 2 of each pixel
    // trade places.
    for (int x = 0; x < w; ++x) { p[3 * x] = row[3 * x + 2]; p[3 * x + 1] = row[3 * x + 1]; p[3 * x + 2] = row[3 * x]; }
  }
  return true;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Best of three runs on fresh copies, in source megapixels per second.
double mps(TLXBitmap& src, const std::function<void(TLXBitmap&)>& op) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    TLXBitmap b;
    // Each run gets its own copy, made before the clock starts, because the operations change the
    // bitmap in place.
    b.Assign(src);
    const double t0 = now();
    op(b);
    best = std::min(best, now() - t0);
  }
  // For example, 2000 x 1000 pixels in 0.5 s give 2 / 0.5 = 4. The floor of one microsecond keeps
  // the divisor above zero.
  return src.Width() * double(src.Height()) / 1e6 / std::max(best, 1e-6);
}
}  // namespace

int main(int argc, char** argv) {
  TLXBitmap src;
  if (argc < 2 || !readPPM(argv[1], src)) {
    std::fprintf(stderr, "usage: bench_proc IN.ppm\n");
    return 2;
  }
  std::printf("rotate90 %.2f\n", mps(src, [](TLXBitmap& b) { LXRotate(b, 90); }));
  std::printf("rotate30 %.2f\n", mps(src, [](TLXBitmap& b) { LXRotate(b, 30, true, clWhite); }));
  std::printf("enhance %.2f\n", mps(src, [](TLXBitmap& b) { LXAutoImageEnhance1(b); }));
  std::printf("shadow %.2f\n", mps(src, [](TLXBitmap& b) { LXSoftShadow(b, 4, 4, 100, 128); }));
  std::printf("intensity %.2f\n", mps(src, [](TLXBitmap& b) { LXIntensityRGBall(b, 10, -10, 5); }));
  return 0;
}
