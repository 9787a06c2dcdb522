// bench_mio load FILE CACHE   — loads every page into a container that keeps CACHE images in
//                               memory; prints milliseconds and peak resident memory (KiB).
// bench_mio tiff OUT FILE...  — converts the files into one multi-page TIFF; prints milliseconds.
#include "io/lumivex_mio.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

static double now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int main(int argc, char** argv) {
  if (argc >= 4 && !std::strcmp(argv[1], "load")) {
    TLXMultiBitmap list(true);
    list.SetImageCacheSize(std::atoi(argv[3]));
    TLumivexMIO mio(&list);
    double t0 = now();
    if (!mio.LoadFromFile(argv[2])) { std::fprintf(stderr, "%s\n", mio.LastError().c_str()); return 1; }
    std::printf("%.0f %ld %d\n", now() - t0, peakKiB(), list.Count());
    return 0;
  }
  if (argc >= 4 && !std::strcmp(argv[1], "tiff")) {
    TLXMultiBitmap list(true);
    list.SetImageCacheSize(4);
    TLumivexMIO mio(&list);
    double t0 = now();
    for (int i = 3; i < argc; ++i)
      if (!mio.LoadFromFile(argv[i])) { std::fprintf(stderr, "%s: %s\n", argv[i], mio.LastError().c_str()); return 1; }
    mio.SaveToFile(argv[2], fmtTIFF);
    if (mio.Aborting()) { std::fprintf(stderr, "%s\n", mio.LastError().c_str()); return 1; }
    std::printf("%.0f %ld\n", now() - t0, peakKiB());
    return 0;
  }
  std::fprintf(stderr, "usage: bench_mio load FILE CACHE | tiff OUT FILE...\n");
  return 2;
}
