// Timing driver for the JPEG and PNG codecs (bench/jpeg/run.sh prints it beside peer tools):
//   lumivex_jpeg_bench decode [--scale 1|2|4|8] [--repeat N] [--fresh] FILE.jpg
//     (into one working bitmap, as an I/O component reuses its own; --fresh: a new one each time)
//   lumivex_jpeg_bench thumbs [--threads N] [--size WxH] FILE.jpg...   (reduced decode + box resample)
//   lumivex_jpeg_bench png-decode [--repeat N] FILE.png
//   lumivex_jpeg_bench png-encode [--repeat N] FILE.png               (decodes once, encodes N times)
// Prints the wall-clock seconds of the timed part.
#include "codecs/codec_api.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The caller sets the scale or target size in p before the call. Success needs a true result from
// Read and no abort flag in the progress record; a file that can't be opened counts as a plain
// failure.
static bool load(TIOFileType fmt, const std::string& path, TLXBitmap& bmp, TIOParams& p) {
  TLXFileStream s(path, fmOpenRead);
  if (!s.IsOpen()) return false;
  TLXLocalProgress pr;
  return LXFindCodec(fmt)->Read(s, bmp, p, pr.rec, false) && !pr.aborting;
}

// Area-average reduction of an lx24RGB bitmap into w × h (the thumbnail step).
static void boxResample(TLXBitmap& src, TLXBitmap& dst, int w, int h) {
  dst.Allocate(w, h, lx24RGB);
  const int sw = src.Width(), sh = src.Height();
  // Sums for one output row, three channels per pixel. At 255 per sample, 32 bits hold about 16.8
  // million source pixels per box.
  std::vector<uint32_t> acc((size_t)w * 3);
  for (int y = 0; y < h; ++y) {
    // Source rows y0 up to but not including y1: with sh 1080 and h 120, y = 1 covers rows 9 to
    // 17. Neighbouring boxes share their edge, so a reduction neither skips nor repeats a row.
    // When enlarging, max keeps one row: sh 60, h 120, y = 0 would otherwise give 0 to 0 and a
    // zero divisor below.
    const int y0 = (int)((int64_t)y * sh / h), y1 = std::max(y0 + 1, (int)((int64_t)(y + 1) * sh / h));
    std::fill(acc.begin(), acc.end(), 0);
    for (int sy = y0; sy < y1; ++sy) {
      auto* r = static_cast<const uint8_t*>(src.GetScanline(sy));
      for (int x = 0; x < w; ++x) {
        const int x0 = (int)((int64_t)x * sw / w), x1 = std::max(x0 + 1, (int)((int64_t)(x + 1) * sw / w));
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 3; ++c) acc[x * 3 + c] += r[sx * 3 + c];
      }
    }
    auto* d = static_cast<uint8_t*>(dst.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      // Must be the same column split as in the summing loop, or n would not match the pixels
      // added. The division truncates: a 4 x 4 box with a sum of 1000 gives 62.
      const int x0 = (int)((int64_t)x * sw / w), x1 = std::max(x0 + 1, (int)((int64_t)(x + 1) * sw / w));
      const uint32_t n = (uint32_t)((x1 - x0) * (y1 - y0));
      for (int c = 0; c < 3; ++c) d[x * 3 + c] = uint8_t(acc[x * 3 + c] / n);
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lumivex_jpeg_bench decode|thumbs|png-decode|png-encode [options] FILE...\n");
    return 2;
  }
  const std::string mode = argv[1];
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
  int scale = 1, repeat = 1, threads = (int)std::max(1u, std::thread::hardware_concurrency()), tw = 160, th = 120;
  bool fresh = false;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--fresh") { fresh = true; continue; }
    if (a == "--scale" && i + 1 < argc) scale = std::atoi(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--threads" && i + 1 < argc) threads = std::max(1, std::atoi(argv[++i]));
    else if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &tw, &th);
    else files.push_back(a);
  }
  if (files.empty()) return 2;
  // Starts before the mode is chosen, so decode, thumbs and png-decode times include opening the
  // files and, for thumbs, starting and joining the threads.
  const auto t0 = std::chrono::steady_clock::now();
  std::atomic<int> failures{0};
  if (mode == "decode") {
    TLXBitmap work;
    for (int r = 0; r < repeat; ++r) {
      TLXBitmap scratch;
      TLXBitmap& b = fresh ? scratch : work;
      TIOParams p;
      // Any scale other than 2, 4 or 8 decodes at full size, including the 0 that atoi gives for
      // text.
      p.JPEG_Scale = scale == 8 ? ioJPEG_EIGHTH : scale == 4 ? ioJPEG_QUARTER : scale == 2 ? ioJPEG_HALF : ioJPEG_FULLSIZE;
      if (!load(fmtJPEG, files[0], b, p)) ++failures;
    }
  } else if (mode == "thumbs") {
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        // The atomic post-increment hands each index to exactly one thread. With three files and
        // two threads, 0, 1 and 2 are decoded, and the values 3 and 4 end the two loops.
        for (size_t i; (i = next++) < files.size();) {
          TLXBitmap b, thumb;
          TIOParams p;
          p.JPEG_Scale = ioJPEG_AUTOCALC;
          p.LoadToWidth = tw;
          p.LoadToHeight = th;
          if (!load(fmtJPEG, files[i], b, p)) { ++failures; continue; }
          boxResample(b, thumb, tw, th);
        }
      });
    // Joining comes before next goes out of scope, as the threads hold it by reference, and before
    // the end time and failure count are read.
    for (auto& t : pool) t.join();
  } else if (mode == "png-decode") {
    for (int r = 0; r < repeat; ++r) {
      TLXBitmap b;
      TIOParams p;
      if (!load(fmtPNG, files[0], b, p)) ++failures;
    }
  } else if (mode == "png-encode") {
    TLXBitmap b;
    TIOParams p;
    if (!load(fmtPNG, files[0], b, p)) return 1;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    // A separate start time keeps the single decode above out of the printed figure.
    const auto s0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
      // A new memory stream each round keeps disk writes out of the timing and starts every encode
      // from an empty output.
      TLXMemoryStream out;
      TLXLocalProgress pr;
      if (!LXFindCodec(fmtPNG)->Write(out, b, p, pr.rec)) ++failures;
    }
    std::printf("%.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count());
    return failures ? 1 : 0;
  } else {
    return 2;
  }
  std::printf("%.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return failures ? 1 : 0;
}
