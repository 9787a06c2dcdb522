// Timing of the GIF codec for bench/gif/run.sh:
//   bench_gif decode FILE REPEAT    compose every frame in order, REPEAT times; prints ms per pass
//   bench_gif raw FILE REPEAT       decode every frame's indexes (no composition), as giflib does
//   bench_gif encode FILE REPEAT    compose every frame once, then time writing them all (256 colours)
//   bench_gif dump FILE DIR         write the composed frames as DIR/fNNN.ppm (input for peer encoders)
#include "codecs/codec_api.h"
#include "codecs/gif/gif_read.h"
#include "codecs/gif/gif_write.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <deque>
#include <vector>

namespace {

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads the frames in ascending order into one shared bitmap. Each kept frame is therefore an
// Assign copy, as the next Read reuses bmp. The deque builds elements in place and does not move
// earlier ones when it grows.
bool frames(const std::vector<uint8_t>& data, std::deque<TLXBitmap>* keep, int& count) {
  TLXMemoryStream s(data.data(), (int64_t)data.size());
  count = LXGIFCount(s);
  const TLXCodec* c = LXFindCodec(fmtGIF);
  TLXBitmap bmp;
  for (int k = 0; k < count; ++k) {
    TIOParams p;
    p.ImageIndex = k;
    TLXLocalProgress pr;
    // Each Read starts from the beginning of the file; ImageIndex picks the frame.
    s.SetPosition(0);
    if (!c->Read(s, bmp, p, pr.rec, false)) { std::fprintf(stderr, "frame %d: %s\n", k, pr.error.c_str()); return false; }
    if (keep) { keep->emplace_back(); keep->back().Assign(bmp); }
  }
  return true;
}

// Feeds already composed frames to the writer. It holds only a reference, so the deque must
// outlive it.
class Frames : public TLXImageSource {
public:
  std::deque<TLXBitmap>& f;
  explicit Frames(std::deque<TLXBitmap>& v) : f(v) {}
  int Count() override { return (int)f.size(); }
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& p) override {
    bmp.Assign(f[i]);
    // Each frame gets the same delay; those of the source file are not carried over.
    p.GIF_DelayTime = 4;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) { std::fprintf(stderr, "usage: bench_gif decode|encode|dump FILE N|DIR\n"); return 2; }
  std::string mode = argv[1];
  std::vector<uint8_t> data;
  std::string err;
  if (!LXReadFile(argv[2], data, &err)) { std::fprintf(stderr, "%s\n", err.c_str()); return 1; }
  int count = 0;
  if (mode == "decode") {
    // A REPEAT of 0 or one that is not a number still gives one pass. The file is already in
    // memory, so disk time is left out.
    int rep = std::max(1, std::atoi(argv[3]));
    double best = 1e30;
    for (int r = 0; r < rep; ++r) {
      double t0 = nowMs();
      if (!frames(data, nullptr, count)) return 1;
      best = std::min(best, nowMs() - t0);
    }
    std::printf("%.2f\n", best);
    return 0;
  }
  if (mode == "raw") {
    int rep = std::max(1, std::atoi(argv[3]));
    double best = 1e30;
    // Declared outside the passes so that its storage can be reused from frame to frame.
    std::vector<uint8_t> idx;
    for (int r = 0; r < rep; ++r) {
      double t0 = nowMs();
      TLXGIFFile f;
      // Parsing is inside the timed span along with index decoding.
      if (!LXGIFParse(data.data(), data.size(), f, &err)) { std::fprintf(stderr, "%s\n", err.c_str()); return 1; }
      for (auto& fr : f.frames)
        if (!LXGIFDecodeIndexes(data.data(), data.size(), fr, idx, &err)) { std::fprintf(stderr, "%s\n", err.c_str()); return 1; }
      best = std::min(best, nowMs() - t0);
    }
    std::printf("%.2f\n", best);
    return 0;
  }
  std::deque<TLXBitmap> all;
  // Dump and encode both start from this single composition, which is not timed.
  if (!frames(data, &all, count)) return 1;
  if (mode == "dump") {
    for (size_t i = 0; i < all.size(); ++i) {
      char name[64];
      // Frame 7 becomes /f007.ppm. The directory must exist already, as fopen does not create it.
      std::snprintf(name, sizeof name, "/f%03zu.ppm", i);
      FILE* f = std::fopen((std::string(argv[3]) + name).c_str(), "wb");
      if (!f) return 1;
      std::fprintf(f, "P6\n%d %d\n255\n", all[i].Width(), all[i].Height());
      for (int y = 0; y < all[i].Height(); ++y) {
        auto* r = static_cast<const uint8_t*>(all[i].GetScanline(y));
        // Pixels are stored blue, green, red and are turned round for PPM.
        for (int x = 0; x < all[i].Width(); ++x) { uint8_t px[3] = {r[x * 3 + 2], r[x * 3 + 1], r[x * 3]}; std::fwrite(px, 1, 3, f); }
      }
      std::fclose(f);
    }
    return 0;
  }
  if (mode == "encode") {
    // Done once before the clock starts, since all passes encode the same bitmaps.
    for (auto& b : all) b.RemoveAlphaChannel();
    int rep = std::max(1, std::atoi(argv[3]));
    double best = 1e30;
    size_t bytes = 0;
    for (int r = 0; r < rep; ++r) {
      // A new source and an empty output stream for each pass, built before the clock starts, so
      // passes do not add to each other's size.
      Frames src(all);
      TLXMemoryStream out;
      TLXLocalProgress pr;
      double t0 = nowMs();
      if (!LXGIFWriteMulti(out, src, pr.rec)) { std::fprintf(stderr, "%s\n", pr.error.c_str()); return 1; }
      best = std::min(best, nowMs() - t0);
      bytes = (size_t)out.Size();
    }
    std::printf("%.2f %zu\n", best, bytes);
    return 0;
  }
  // A mode that matched none of the above ends here, after the file was read and composed.
  return 2;
}
