// Throughput of the bitmap's storage and resampler, for bench/bitmap/run.sh.
//   bench_bitmap fillscan memory|file SIZE      allocate, fill and read every row of SIZE × SIZE lx24RGB
//   bench_bitmap makeppm SIZE PATH              writes the test image as binary PPM
//   bench_bitmap resample IN.ppm OUT.ppm PERCENT FILTER   read, resample, write (FILTER: lanczos|triangle)
// Each prints one line "<name> <seconds> <extra>".
#include "model/bitmap.h"
#include "model/global_settings.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Seconds on a monotonic clock; only differences between two calls mean anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A smooth colour pattern that resamplers cannot shortcut.
void paint(TLXBitmap& b) {
  // Bytes are stored blue, green, red. Blue rises from left to right and green from top to bottom,
  // while x ^ y makes red change from pixel to pixel.
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < b.Width(); ++x) {
      p[x * 3] = uint8_t(x * 255 / b.Width());
      p[x * 3 + 1] = uint8_t(y * 255 / b.Height());
      p[x * 3 + 2] = uint8_t((x ^ y) & 0xFF);
    }
  }
}

// Times allocation, filling and reading back as one figure; the temp path is set before the clock
// starts.
int fillScan(const std::string& where, int size) {
  if (where == "file") LXGlobalSettings().SetTempPath(getenv("BENCH_TMP") ? getenv("BENCH_TMP") : "");
  const double t0 = now();
  TLXBitmap b;
  // The threshold is 0 for file mode and 2^50 bytes for memory mode. The loc field printed at the
  // end tells which storage the bitmap really used.
  b.SetMinFileSize(where == "file" ? 0 : int64_t(1) << 50);
  if (!b.Allocate(size, size, lx24RGB)) {
    std::fprintf(stderr, "cannot allocate %dx%d in %s\n", size, size, where.c_str());
    return 1;
  }
  b.Fill((double)0x996633);
  // The sum is printed as check so that the compiler cannot drop the reads as unused.
  uint64_t sum = 0;
  b.SetAccess(lxdRead);
  const int64_t bytes = (int64_t)size * 3;
  for (int y = 0; y < size; ++y) {
    const auto* p = static_cast<const uint64_t*>(b.GetScanline(y));
    // Reads whole 8-byte words. A row of 1001 pixels has 3003 bytes, giving 375 words and leaving
    // its last 3 bytes unread.
    for (int64_t i = 0; i < bytes / 8; ++i) sum += p[i];
  }
  const double t = now() - t0;
  // Decimal gigabytes: size 10000 gives 2 * 30000 * 10000 / 1e9 = 0.6.
  const double gb = 2.0 * bytes * size / 1e9;  // written once, read once
  std::printf("fillscan_%s %.3f %.2fGB/s loc=%s check=%llu\n", where.c_str(), t, gb / t,
              b.Location() == lxFile ? "file" : "memory", (unsigned long long)(sum & 0xFFFF));
  return 0;
}

int makePpm(int size, const char* path) {
  TLXBitmap b;
  if (!b.Allocate(size, size, lx24RGB)) return 1;
  paint(b);
  FILE* f = std::fopen(path, "wb");
  if (!f) return 1;
  std::fprintf(f, "P6\n%d %d\n255\n", size, size);
  // PPM rows have no padding, so exactly three bytes per pixel are written whatever the spacing of
  // the bitmap's rows.
  std::string row((size_t)size * 3, '\0');
  for (int y = 0; y < size; ++y) {
    const auto* p = static_cast<const uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < size; ++x) {  // PPM is R, G, B
      row[x * 3] = (char)p[x * 3 + 2];
      row[x * 3 + 1] = (char)p[x * 3 + 1];
      row[x * 3 + 2] = (char)p[x * 3];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

bool readPpm(const char* path, TLXBitmap& b) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int w = 0, h = 0, maxv = 0;
  // The order of these tests matters. fgetc takes the single whitespace byte after the maximum
  // value, so the pixel data starts at the right place, and Allocate runs only once the header has
  // been read.
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv) != 3 || maxv != 255 || std::fgetc(f) == EOF || !b.Allocate(w, h, lx24RGB)) {
    std::fclose(f);
    return false;
  }
  std::string row((size_t)w * 3, '\0');
  // Rows are only stored in this loop; both directions are restored below because the caller goes
  // on to resample and read the bitmap.
  b.SetAccess(lxdWrite);
  for (int y = 0; y < h; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) break;
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      p[x * 3] = (uint8_t)row[x * 3 + 2];
      p[x * 3 + 1] = (uint8_t)row[x * 3 + 1];
      p[x * 3 + 2] = (uint8_t)row[x * 3];
    }
  }
  b.SetAccess(lxdRead | lxdWrite);
  std::fclose(f);
  return true;
}

bool writePpm(const char* path, TLXBitmap& b) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
  std::string row((size_t)b.Width() * 3, '\0');
  for (int y = 0; y < b.Height(); ++y) {
    const auto* p = static_cast<const uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < b.Width(); ++x) {
      row[x * 3] = (char)p[x * 3 + 2];
      row[x * 3 + 1] = (char)p[x * 3 + 1];
      row[x * 3 + 2] = (char)p[x * 3];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

// The four time stamps split the run into read, resample and write, so the total equals
// resample_only plus io. A filter name other than triangle selects Lanczos but is still printed as
// given.
int resample(const char* in, const char* out, double percent, const std::string& filter) {
  const double t0 = now();
  TLXBitmap b;
  b.SetMinFileSize(int64_t(1) << 50);
  if (!readPpm(in, b)) {
    std::fprintf(stderr, "cannot read %s\n", in);
    return 1;
  }
  const double t1 = now();
  // Adding 0.5 rounds to the nearest pixel: 333 wide at 50 percent is 166.5, which becomes 167.
  // Resample changes b in place, so b is also what gets written.
  const int w = (int)(b.Width() * percent / 100 + 0.5), h = (int)(b.Height() * percent / 100 + 0.5);
  if (!b.Resample(w, h, filter == "triangle" ? rfTriangle : rfLanczos3)) return 1;
  const double t2 = now();
  if (!writePpm(out, b)) return 1;
  const double t3 = now();
  std::printf("resample_%s %.3f resample_only=%.3f io=%.3f %dx%d\n", filter.c_str(), t3 - t0, t2 - t1,
              (t1 - t0) + (t3 - t2), w, h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Argument counts must match exactly. Exit status 2 means wrong usage, 1 means the work itself
  // failed.
  if (mode == "fillscan" && argc == 4) return fillScan(argv[2], std::atoi(argv[3]));
  if (mode == "makeppm" && argc == 4) return makePpm(std::atoi(argv[2]), argv[3]);
  if (mode == "resample" && argc == 6) return resample(argv[2], argv[3], std::atof(argv[4]), argv[5]);
  std::fprintf(stderr, "usage: see the comment at the top of bitmap_bench.cpp\n");
  return 2;
}
