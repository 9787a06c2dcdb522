// bench_snapshot: saving and loading a view snapshot of 1,000 entries of 100 x 100 pictures
// with their display thumbnails, plain and compressed, in MB/s. The peer is writing and reading
// back the same number of bytes as one file (the disk's own speed) and zlib's default level on
// the same bytes for the compressed rows.
#include "fuzz/snapshot_host.h"
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct NullCanvas : Canvas {
  void FillRect(const TLXRect&, TColor) override {}
  void FillRoundRect(const TLXRect&, int, TColor) override {}
  void Frame(const TLXRect&, TColor) override {}
  void RoundFrame(const TLXRect&, int, TColor, int) override {}
  void Hatch(const TLXRect&, TLXBackgroundStyle, TColor, TColor) override {}
  void Gradient(const TLXRect&, TColor, TColor, TLXGradientDir) override {}
  void Line(int, int, int, int, TColor) override {}
  void AlphaFill(const TLXRect&, TColor, int) override {}
  void DrawImage(const TLXImageRef&, const TLXRect&, bool) override {}
  void DrawText(int, int, const std::string&, const TLXFont&, TColor) override {}
  void SetClip(const TLXRect&) override {}
  void ClearClip() override {}
  void CheckBox(const TLXRect&, bool, bool) override {}
  void FocusRect(const TLXRect&) override {}
};

// A host tall enough that one paint makes every display thumbnail.
struct TallHost : LXFuzzHost {
  int ClientWidth() const override { return 1100; }
  int ClientHeight() const override { return 120000; }
};
}  // namespace

int main() {
  const std::string file = (std::filesystem::temp_directory_path() / ("lxbench-" + std::to_string(getpid()) + ".snp")).string();
  TallHost host;
  TLumivexMView view(host);
  view.LockUpdate();
  for (int i = 0; i < 1000; ++i) {
    TLXBitmap b(100, 100, lx24RGB);
    for (int y = 0; y < 100; ++y) {
      auto* p = (uint8_t*)b.GetScanline(y);
      for (int x = 0; x < 300; ++x) p[x] = uint8_t(x * 7 + y * 3 + i);
    }
    view.AppendImage(b);
    view.SetImageFileName(i, "/photos/p" + std::to_string(i) + ".jpg");
  }
  view.UnlockUpdate();
  NullCanvas c;
  view.Paint(c, TLXRect{0, 0, host.ClientWidth(), host.ClientHeight()});

  std::printf("benchmark (MB/s of uncompressed snapshot)   ours(MB/s)  peer(MB/s)  ratio\n");
  double mb = 0;
  std::vector<uint8_t> plainBytes;
  for (int packed = 0; packed < 2; ++packed) {
    auto a = Clock::now();
    view.SaveSnapshot(file, true, packed, false);
    const double save = Secs(a, Clock::now());
    if (!packed) mb = std::filesystem::file_size(file) / 1e6;
    TLumivexMView back(host);
    a = Clock::now();
    const bool ok = back.LoadSnapshot(file);
    const double load = Secs(a, Clock::now());
    // Peers: the same bytes raw to disk and back, or through zlib's default level.
    std::vector<uint8_t> raw;
    LXReadFile(file, raw);
    double peerSave, peerLoad;
    if (!packed) {
      a = Clock::now();
      { TLXFileStream f(file, fmCreate); f.WriteAll(raw.data(), (int64_t)raw.size()); f.Flush(); }
      peerSave = Secs(a, Clock::now());
      a = Clock::now();
      LXReadFile(file, raw);
      peerLoad = Secs(a, Clock::now());
    } else {
      // zlib's default level over the plain snapshot, and back.
      std::vector<uint8_t> packedBytes(compressBound(plainBytes.size()));
      uLongf m = packedBytes.size();
      a = Clock::now();
      compress2(packedBytes.data(), &m, plainBytes.data(), plainBytes.size(), Z_DEFAULT_COMPRESSION);
      peerSave = Secs(a, Clock::now());
      std::vector<uint8_t> out(plainBytes.size());
      uLongf n = out.size();
      a = Clock::now();
      uncompress(out.data(), &n, packedBytes.data(), m);
      peerLoad = Secs(a, Clock::now());
    }
    if (!packed) plainBytes = raw;
    const char* kind = packed ? "compressed" : "plain     ";
    std::printf("snapshot save, 1000 entries, %s     %9.0f  %10.0f  %5.2f\n", kind, mb / save, mb / peerSave,
                peerSave / save);
    std::printf("snapshot load, 1000 entries, %s     %9.0f  %10.0f  %5.2f%s\n", kind, mb / load, mb / peerLoad,
                peerLoad / load, ok ? "" : "  (load FAILED)");
  }
  std::filesystem::remove(file);
  return 0;
}
