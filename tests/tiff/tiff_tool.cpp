// Test helper: the TIFF codec as a command-line filter, so that oracle comparisons are shell
// pipelines.  decode IN PAGE OUT.ppm [alpha.pgm] | encode IN.ppm|pgm|pbm OUT.tif COMPRESSION
// [predictor] | pages IN | delete IN OUT PAGE... | insert IN OUT INDEX IMAGE.ppm
#include "codecs/tiff/tiff_codec.h"
#include "model/convert.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Also used for the alpha bitmap, which therefore comes out as a three-channel P6 file as well.
static bool writePPM(TLXBitmap& b, const char* path) {
  FILE* o = std::fopen(path, "wb");
  if (!o) return false;
  std::fprintf(o, "P6\n%d %d\n255\n", b.Width(), b.Height());
  std::vector<uint8_t> line((size_t)b.Width() * 3);
  for (int y = 0; y < b.Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < b.Width(); ++x) {
      TRGB c = LXPixelToRGB(b, r, x);
      line[x * 3] = c.r; line[x * 3 + 1] = c.g; line[x * 3 + 2] = c.b;
    }
    std::fwrite(line.data(), 1, line.size(), o);
  }
  return std::fclose(o) == 0;
}

// Reads the binary forms P4, P5 and P6 into 1-bit, grey and RGB bitmaps, with 16-bit samples when
// the maximum exceeds 255. Samples are taken as they stand and not scaled by that maximum, so 255
// or 65535 is the fitting value.
static bool readPNM(const char* path, TLXBitmap& b) {
  std::vector<uint8_t> d;
  if (!LXReadFile(path, d) || d.size() < 3 || d[0] != 'P') return false;
  const char kind = (char)d[1];
  size_t p = 2;
  // Reads the next header number, first skipping blanks and comments from '#' to the end of the
  // line. At the end of the data it returns 0.
  auto num = [&]() {
    while (p < d.size() && (isspace(d[p]) || d[p] == '#')) {
      if (d[p] == '#') while (p < d.size() && d[p] != '\n') ++p;
      else ++p;
    }
    int v = 0;
    while (p < d.size() && isdigit(d[p])) v = v * 10 + (d[p++] - '0');
    return v;
  };
  const int w = num(), h = num();
  // A PBM header has no maximum value; calling num() for it would eat into the pixel data.
  const int maxv = kind == '4' ? 1 : num();
  // Exactly one blank separates the header from the pixels. Skipping more could swallow pixel
  // bytes that happen to look like blanks.
  ++p;
  if (kind == '4') {
    b.Allocate(w, h, lx1g);
    // PBM rows are padded to whole bytes: 157 pixels take 20.
    const size_t rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<uint8_t*>(b.GetScanline(y));
      for (size_t i = 0; i < rb && p + y * rb + i < d.size(); ++i) r[i] = (uint8_t)~d[p + y * rb + i];  // PBM 1 = black
    }
  } else if (kind == '5') {
    b.Allocate(w, h, maxv > 255 ? lx16g : lx8g);
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<uint8_t*>(b.GetScanline(y));
      for (int x = 0; x < w; ++x) {
        // PNM stores the high byte first, so 0x12 0x34 becomes 0x1234, and memcpy then stores it
        // in the machine's own order.
        if (maxv > 255) { uint16_t v = (uint16_t)(d[p] << 8 | d[p + 1]); p += 2; std::memcpy(r + x * 2, &v, 2); }
        else r[x] = d[p++];
      }
    }
  } else if (kind == '6') {
    b.Allocate(w, h, maxv > 255 ? lx48RGB : lx24RGB);
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<uint8_t*>(b.GetScanline(y));
      for (int x = 0; x < w; ++x) {
        if (maxv > 255) {
          uint16_t v[3];
          // 48-bit pixels keep the file's order of red, green, blue, unlike the 24-bit ones below.
          for (int c = 0; c < 3; ++c, p += 2) v[c] = (uint16_t)(d[p] << 8 | d[p + 1]);
          std::memcpy(r + x * 6, v, 6);
        } else {
          // The file has red, green, blue and the 24-bit bitmap has blue first, so the first byte
          // read goes to offset 2.
          r[x * 3 + 2] = d[p++]; r[x * 3 + 1] = d[p++]; r[x * 3] = d[p++];
        }
      }
    }
  } else {
    return false;
  }
  return true;
}

// "zip" and "deflate" mean the same here. A name that is not listed gives an uncompressed file,
// not an error.
static TIOTIFFCompression compressionByName(const std::string& n) {
  if (n == "lzw") return ioTIFF_LZW;
  if (n == "packbits") return ioTIFF_PACKBITS;
  if (n == "deflate" || n == "zip") return ioTIFF_ZIP;
  if (n == "g3") return ioTIFF_G3FAX1D;
  if (n == "g3-2d") return ioTIFF_G3FAX2D;
  if (n == "g4") return ioTIFF_G4FAX;
  if (n == "mh") return ioTIFF_CCITT1D;
  if (n == "jpeg") return ioTIFF_JPEG;
  return ioTIFF_UNCOMPRESSED;
}

// Exit codes: 0 for success, 1 when reading, decoding or writing fails, 2 for an unknown command
// or too few arguments. Messages go to stderr, so the printed page counts can be used in a
// pipeline.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1];
  if (cmd == "decode" && argc >= 5) {
    std::vector<uint8_t> d;
    if (!LXReadFile(argv[2], d)) return 1;
    TLXMemoryStream s(d.data(), (int64_t)d.size());
    TIOParams p;
    p.SetImageIndex(std::atoi(argv[3]));
    TLXBitmap b;
    TLXLocalProgress pr;
    int numi;
    const bool ok = TIFFReadPage(s, &b, numi, p, pr.rec, false);
    // The picture is written before ok is looked at, so whatever a failing read left in the bitmap
    // can still be viewed, though the exit code is then 1.
    if (!b.IsEmpty()) writePPM(b, argv[4]);
    if (argc >= 6 && b.AlphaChannelOpt()) writePPM(*b.AlphaChannelOpt(), argv[5]);
    if (!ok) { std::fprintf(stderr, "%s\n", pr.error.c_str()); return 1; }
    return 0;
  }
  if (cmd == "decode-all") {
    // Decodes every page (for timing the codec alone).
    std::vector<uint8_t> d;
    if (!LXReadFile(argv[2], d)) return 1;
    TLXMemoryStream s(d.data(), (int64_t)d.size());
    const int n = TIFFCountPages(s);
    for (int i = 0; i < n; ++i) {
      // Parameters, bitmap and progress are new for each page, so no page inherits values that the
      // reader stored for the one before.
      TIOParams p;
      p.SetImageIndex(i);
      TLXBitmap b;
      TLXLocalProgress pr;
      int numi;
      // The last read left the stream elsewhere; each page is looked up from the file header.
      s.SetPosition(0);
      if (!TIFFReadPage(s, &b, numi, p, pr.rec, false)) { std::fprintf(stderr, "%d: %s\n", i, pr.error.c_str()); return 1; }
    }
    std::printf("%d\n", n);
    return 0;
  }
  if (cmd == "pages") {
    std::vector<uint8_t> d;
    if (!LXReadFile(argv[2], d)) return 1;
    TLXMemoryStream s(d.data(), (int64_t)d.size());
    std::printf("%d\n", TIFFCountPages(s));
    return 0;
  }
  if (cmd == "encode" && argc >= 5) {
    TLXBitmap b;
    if (!readPNM(argv[2], b)) return 1;
    TIOParams p;
    p.TIFF_Compression = compressionByName(argv[4]);
    if (argc >= 6) p.TIFF_Predictor = std::atoi(argv[5]);
    // Two more optional arguments follow the predictor: "MM" for big-endian, then "big" for
    // BigTIFF. They go by position, so giving the second requires the first.
    if (argc >= 7) p.TIFF_ByteOrder = std::string(argv[6]) == "MM" ? ioBigEndian : ioLittleEndian;
    if (argc >= 8) p.TIFF_BigTIFF = std::string(argv[7]) == "big";
    // Must follow readPNM, since the depth parameters are taken from the format the image turned
    // out to have.
    p.UpdateBitDepth(b.PixelFormat(), fmtTIFF);
    TLXFileStream out(argv[3], fmCreate);
    TLXLocalProgress pr;
    if (!TIFFWriteNewFile(out, b, p, pr.rec)) { std::fprintf(stderr, "%s\n", pr.error.c_str()); return 1; }
    return 0;
  }
  if (cmd == "delete" && argc >= 5) {
    std::vector<int> pages;
    // Every argument from the fifth on is a page index.
    for (int i = 4; i < argc; ++i) pages.push_back(std::atoi(argv[i]));
    std::vector<uint8_t> d;
    if (!LXReadFile(argv[2], d)) return 1;
    // The input is in memory in full before the output is created. The count printed at the end is
    // the function's result; a negative one means failure.
    TLXMemoryStream in(d.data(), (int64_t)d.size());
    TLXFileStream out(argv[3], fmCreate);
    TLXLocalProgress pr;
    const int n = TIFFDeletePages(in, out, pages, pr.rec);
    if (n < 0) { std::fprintf(stderr, "%s\n", pr.error.c_str()); return 1; }
    std::printf("%d\n", n);
    return 0;
  }
  if (cmd == "insert" && argc >= 6) {
    std::vector<uint8_t> d;
    if (!LXReadFile(argv[2], d)) return 1;
    TLXBitmap b;
    if (!readPNM(argv[5], b)) return 1;
    TIOParams p;
    p.TIFF_Compression = ioTIFF_LZW;
    TLXMemoryStream in(d.data(), (int64_t)d.size());
    TLXFileStream out(argv[3], fmCreate);
    TLXLocalProgress pr;
    // The index comes before the image on the command line. The new page is written with LZW.
    const int n = TIFFInsertPage(in, out, std::atoi(argv[4]), b, p, pr.rec);
    if (n < 0) { std::fprintf(stderr, "%s\n", pr.error.c_str()); return 1; }
    std::printf("%d\n", n);
    return 0;
  }
  // Also reached when a known command has too few arguments, since the count is part of each test
  // above.
  return 2;
}
