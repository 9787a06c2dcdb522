// Decodes every frame of DICOM files, for timing beside dcmtk and for inspecting pixels:
//   lumivex_dicom_decode [--raw] [--repeat N] [--pnm OUT] FILE...
// --raw keeps stored values (no window stretch); --pnm writes frame 0 of the last file as PGM/PPM
// (16-bit samples for 16-bit images).
#include "codecs/codec_api.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool writePNM(TLXBitmap& b, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const int w = b.Width(), h = b.Height();
  const TLXPixelFormat pf = b.PixelFormat();
  // These two flags drive the header: colour selects P6 over P5, and wide selects a maximum of
  // 65535 with two bytes per sample. The switch below must append matching bytes.
  const bool color = pf == lx24RGB || pf == lx48RGB, wide = pf == lx16g || pf == lx48RGB;
  std::fprintf(f, "P%c\n%d %d\n%d\n", color ? '6' : '5', w, h, wide ? 65535 : 255);
  std::vector<uint8_t> row;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(b.GetScanline(y));
    row.clear();
    for (int x = 0; x < w; ++x) {
      switch (pf) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        case lx1g: row.push_back((s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0); break;
        case lx8g: row.push_back(s[x]); break;
        // PNM stores 16-bit samples high byte first, so 0x1234 is written as 12 34.
        case lx16g: { uint16_t v; std::memcpy(&v, s + x * 2, 2); row.push_back(uint8_t(v >> 8)); row.push_back(uint8_t(v)); break; }
        case lx24RGB: row.push_back(s[x * 3 + 2]); row.push_back(s[x * 3 + 1]); row.push_back(s[x * 3]); break;
        case lx48RGB:
          for (int c = 0; c < 3; ++c) { uint16_t v; std::memcpy(&v, s + x * 6 + c * 2, 2); row.push_back(uint8_t(v >> 8)); row.push_back(uint8_t(v)); }
          break;
        // Clips to 0..1 and rounds, so 0.5 becomes 128.
        case lx32f: { float v; std::memcpy(&v, s + x * 4, 4); row.push_back(uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255 + 0.5f)); break; }
        // One black byte per pixel keeps the row as long as the header promises.
        default: row.push_back(0);
      }
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

int main(int argc, char** argv) {
  bool raw = false;
  int repeat = 1;
  std::string pnm;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--raw") raw = true;
    else if (a == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (a == "--pnm" && i + 1 < argc) pnm = argv[++i];
    else files.push_back(a);
  }
  const TLXCodec* c = LXFindCodec(fmtDICOM);
  if (!c || files.empty()) {
    std::fprintf(stderr, "usage: lumivex_dicom_decode [--raw] [--repeat N] [--pnm OUT] FILE...\n");
    return 2;
  }
  int failures = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; ++r)
    for (const auto& f : files) {
      TLXFileStream s(f, fmOpenRead);
      int n = c->Count(s);
      // A file that reports no frames still gets one read, so its failure is counted instead of
      // passing unnoticed.
      for (int i = 0; i < std::max(n, 1); ++i) {
        TIOParams p;
        p.ImageIndex = i;
        if (raw) p.DICOM_Range = lxdrSetBlackWhite;
        TLXBitmap b;
        TLXLocalProgress pr;
        // Count and the previous Read have moved the stream.
        s.SetPosition(0);
        if (!c->Read(s, b, p, pr.rec, false) || pr.aborting) {
          // Messages appear on the first pass only, while failures are counted on each one.
          if (r == 0) std::fprintf(stderr, "%s frame %d: %s\n", f.c_str(), i, pr.error.c_str());
          ++failures;
        }
        // Compares addresses, not names, so a file listed twice matches only as the last entry.
        if (r == 0 && i == 0 && !pnm.empty() && &f == &files.back() && !b.IsEmpty()) writePNM(b, pnm);
      }
    }
  // Total for all passes, including opening and counting, not a time per pass.
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.4f\n", secs);
  return failures ? 1 : 0;
}
