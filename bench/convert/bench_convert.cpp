// Conversion and colour-reduction timings for bench/convert/run.sh.
//   bench_convert convert IN.ppm            megapixels per second of the common pairs
//   bench_convert quant IN.ppm N DITHER OUT.ppm   seconds of one reduction to N colours
#include "codecs/quantizer/quantizer.h"
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/convert_settings.h"
#include "model/render.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool readPPM(const char* path, TLXBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  if (!(f >> magic >> w >> h >> maxv) || magic != "P6" || maxv != 255) return false;
  // Skips the one whitespace byte after the header; without this every channel would be shifted by
  // a byte.
  f.get();
  if (!b.Allocate(w, h, lx24RGB)) return false;
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; ++y) {
    // A file that ends early is refused, so no timing is taken on a partly filled bitmap.
    if (!f.read(reinterpret_cast<char*>(row.data()), (std::streamsize)row.size())) return false;
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) { p[3 * x] = row[3 * x + 2]; p[3 * x + 1] = row[3 * x + 1]; p[3 * x + 2] = row[3 * x]; }
  }
  return true;
}

bool writePPM(const char* path, TLXBitmap& b) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  std::vector<uint8_t> row((size_t)b.Width() * 3);
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    for (int x = 0; x < b.Width(); ++x) {
      // Goes through LXPixelToRGB instead of assuming three bytes per pixel, because the bitmap
      // passed in is the quantizer's output rather than one read by readPPM.
      TRGB c = LXPixelToRGB(b, p, x);
      row[3 * x] = c.r; row[3 * x + 1] = c.g; row[3 * x + 2] = c.b;
    }
    f.write(reinterpret_cast<const char*>(row.data()), (std::streamsize)row.size());
  }
  // A stream that failed to open or write stays failed, so this one test covers the whole
  // function.
  return bool(f);
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Best of three runs, in megapixels per second.
template <class F>
double mps(const TLXBitmap& b, F&& f) {
  // Starts far above a real run, so the first run always replaces it. Keeping the fastest of three
  // hides one-off costs such as the first allocation of the output. 6000 x 4000 pixels in 0.05 s
  // gives 24 / 0.05 = 480.
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return b.Width() * double(b.Height()) / 1e6 / best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "convert") == 0) {
    TLXBitmap src;
    if (!readPPM(argv[2], src)) { std::fprintf(stderr, "cannot read %s\n", argv[2]); return 1; }
    TLXBitmap rgb48, cmyk, out;
    // The 48-bit and CMYK inputs are built here, outside the timed calls, so their rows measure
    // only the way back to 24 bits.
    LXConvertTo(src, rgb48, lx48RGB, lxThreshold);
    auto& s = LXConvertSettings();
    // Off for building the CMYK input and for the first CMYK row, then switched on for the last
    // row. The order of the rows matters: a CMYK row moved below that switch would be measured
    // with the profile setting on.
    s.UseCMYKProfile = false;
    LXConvertTo(src, cmyk, lxCMYK, lxThreshold);
    std::printf("24RGB->8g %.1f\n", mps(src, [&] { LXConvertTo(src, out, lx8g, lxThreshold); }));
    std::printf("24RGB->8p %.1f\n", mps(src, [&] { LXConvertTo(src, out, lx8p, lxThreshold); }));
    std::printf("24RGB->1g-ordered %.1f\n", mps(src, [&] { LXConvertTo(src, out, lx1g, lxOrdered); }));
    std::printf("24RGB->1g-threshold %.1f\n", mps(src, [&] { LXConvertTo(src, out, lx1g, lxThreshold); }));
    std::printf("24RGB->1g-diffusion %.1f\n", mps(src, [&] { LXConvertTo(src, out, lx1g, lxDithering); }));
    std::printf("48RGB->24RGB %.1f\n", mps(src, [&] { LXConvertTo(rgb48, out, lx24RGB, lxThreshold); }));
    std::printf("CMYK->24RGB %.1f\n", mps(src, [&] { LXConvertTo(cmyk, out, lx24RGB, lxThreshold); }));
    // A thumbnail cell: the photograph rendered into 256 × 192 BGRA pixels.
    std::vector<uint8_t> cell(256 * 192 * 4);
    // Rows are 256 * 4 = 1024 bytes apart and the pixels live in cell, which must outlast the
    // target.
    auto target = TLXRenderTarget::Memory(cell.data(), 256, 192, 256 * 4, 4);
    TLXRenderOptions ro;
    ro.Dst = TLXRenderRect{0, 0, 256, 192};
    // The rate counts source pixels, not the 49152 pixels of the cell, so it grows with the size
    // of the input picture.
    std::printf("render-nearest %.1f\n", mps(src, [&] { LXRenderToTarget(src, target, ro); }));
    ro.Filter = rfFastLinear;
    std::printf("render-filtered %.1f\n", mps(src, [&] { LXRenderToTarget(src, target, ro); }));
    s.UseCMYKProfile = true;
    std::printf("CMYK->24RGB-profile %.1f\n", mps(src, [&] { LXConvertTo(cmyk, out, lx24RGB, lxThreshold); }));
    return 0;
  }
  if (argc >= 6 && std::strcmp(argv[1], "quant") == 0) {
    TLXBitmap src, out;
    if (!readPPM(argv[2], src)) { std::fprintf(stderr, "cannot read %s\n", argv[2]); return 1; }
    TLXQuantizeOptions o;
    o.Dither = std::atoi(argv[4]) != 0;
    const int n = std::atoi(argv[3]);
    double best = 1e9;
    // Reports the fastest of three reductions in seconds, not megapixels. Writing the result
    // happens afterwards and is not timed.
    for (int i = 0; i < 3; ++i) {
      double t0 = now();
      if (!LXQuantize(src, out, n, o)) return 1;
      best = std::min(best, now() - t0);
    }
    writePPM(argv[5], out);
    std::printf("%.4f\n", best);
    return 0;
  }
  std::fprintf(stderr, "usage: bench_convert convert IN.ppm | quant IN.ppm N DITHER OUT.ppm\n");
  return 2;
}
