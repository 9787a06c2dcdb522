/*
 * Supplies the conversion tests with input images and with measures for judging the result.
 * Bitmaps come from literal bytes, a computed gradient or a photo, and results are read back as
 * raw bytes, a PSNR or a colour count. A photo passes through a temporary PPM file that ReadPPM
 * loads. The 24-bit rows hold b, g, r, so PPM samples are swapped on the way in.
 */
#include "test_images.h"
#include "model/convert.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <unordered_set>

void LoadRow(TLXBitmap& b, TLXPixelFormat pf, const std::vector<uint8_t>& bytes, int width) {
  b.Allocate(width, 1, pf);
  // Surplus bytes are dropped; a short vector leaves the rest of the row as Allocate left it.
  std::memcpy(b.GetScanline(0), bytes.data(), std::min<size_t>(bytes.size(), (size_t)b.RowLen()));
}

std::vector<uint8_t> RowBytes(const TLXBitmap& b, int y) {
  auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
  // Rounds up to whole bytes and leaves out row padding: 10 pixels of 1 bit give (10 + 7) / 8 = 2
  // bytes.
  size_t n = ((size_t)b.Width() * b.BitCount() + 7) / 8;
  return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> U16(std::initializer_list<int> v) {
  std::vector<uint8_t> r;
  // Low byte first: 0x1234 becomes 34 12.
  for (int x : v) { r.push_back(uint8_t(x)); r.push_back(uint8_t(x >> 8)); }
  return r;
}

std::vector<uint8_t> F32(std::initializer_list<float> v) {
  std::vector<uint8_t> r(v.size() * 4);
  std::memcpy(r.data(), std::data(v), r.size());
  return r;
}

// The size of a drives the loops, so b must be at least as wide and high.
double PSNR(const TLXBitmap& a, const TLXBitmap& b) {
  double se = 0;
  for (int y = 0; y < a.Height(); ++y) {
    auto* pa = static_cast<const uint8_t*>(a.GetScanlineRO(y));
    auto* pb = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    for (int x = 0; x < a.Width(); ++x) {
      TRGB ca = LXPixelToRGB(a, pa, x), cb = LXPixelToRGB(b, pb, x);
      se += double(ca.r - cb.r) * (ca.r - cb.r) + double(ca.g - cb.g) * (ca.g - cb.g) + double(ca.b - cb.b) * (ca.b - cb.b);
    }
  }
  double mse = se / (3.0 * a.Width() * a.Height());
  // Equal images would divide by zero, so they score a fixed 99; an mse of 1 gives about 48.1 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int CountColors(const TLXBitmap& b) {
  std::unordered_set<uint32_t> s;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    for (int x = 0; x < b.Width(); ++x, p += 3) s.insert(p[0] | (p[1] << 8) | (p[2] << 16));
  }
  return (int)s.size();
}

void MakeGradient(TLXBitmap& b, int w, int h) {
  b.Allocate(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x, p += 3) {
      // max keeps a side of one pixel from dividing by zero.
      p[0] = uint8_t(x * 255 / std::max(w - 1, 1));
      p[1] = uint8_t(y * 255 / std::max(h - 1, 1));
      p[2] = uint8_t(128 + 127 * std::sin((x + y) * 0.05));
    }
  }
}

bool ReadPPM(const std::string& path, TLXBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  if (!(f >> magic >> w >> h >> maxv) || magic != "P6" || maxv != 255 || w <= 0 || h <= 0) return false;
  // One whitespace byte ends the header; left unread, it would shift every sample by one.
  f.get();
  if (!b.Allocate(w, h, lx24RGB)) return false;
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; ++y) {
    if (!f.read(reinterpret_cast<char*>(row.data()), (std::streamsize)row.size())) return false;
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) { p[3 * x] = row[3 * x + 2]; p[3 * x + 1] = row[3 * x + 1]; p[3 * x + 2] = row[3 * x]; }
  }
  return true;
}

bool LoadPhoto(const std::string& corpusPath, TLXBitmap& b, int maxSide) {
  std::string src = std::string(LUMIVEX_CORPUS_DIR) + "/" + corpusPath;
  if (access(src.c_str(), R_OK) != 0) return false;
  char tmpl[] = "/tmp/lxphotoXXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return false;
  close(fd);
  std::string out = std::string(tmpl);
  // [0] takes the first frame, and > only shrinks larger images; its quotes keep the shell from
  // redirecting.
  std::string cmd = "convert '" + src + "[0]' -resize " + std::to_string(maxSide) + "x" + std::to_string(maxSide) +
                    "'>' -depth 8 -type TrueColor ppm:'" + out + "' 2>/dev/null";
  bool ok = std::system(cmd.c_str()) == 0 && ReadPPM(out, b);
  std::remove(out.c_str());
  return ok;
}

#include "model/convert_settings.h"
// Results must not depend on the CMYK profile this machine happens to have.
static const bool kFormulaCMYK = (LXConvertSettings().UseCMYKProfile = false, true);
