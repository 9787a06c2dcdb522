// Colour work of the image processor: automatic enhancement and channel intensity.
#include "model/proc/image_proc.h"
#include "model/proc/proc_util.h"
#include <array>
#include <cmath>

using namespace lxproc;

namespace {
// Expects lx24RGB rows, since they are read as TRGB. Each channel value is an index into its own
// table, so the cost per pixel is three lookups however the curve was computed.
void applyCurve(TLXBitmap& bmp, const std::array<uint8_t, 256>& r, const std::array<uint8_t, 256>& g,
                const std::array<uint8_t, 256>& b) {
  for (int y = 0; y < bmp.Height(); ++y) {
    TRGB* p = Row24(bmp, y);
    if (!p) continue;
    for (int x = 0; x < bmp.Width(); ++x) {
      p[x].r = r[p[x].r];
      p[x].g = g[p[x].g];
      p[x].b = b[p[x].b];
    }
  }
  bmp.Changed();
}
}  // namespace

const char* LXAutoImageEnhance1Name() { return "AutoImageEnhance1"; }

bool LXAutoImageEnhance1(TLXBitmap& bmp, int subsampleSize, int slope, int cut, int neighbour) {
  if (!To24(bmp)) return false;
  const int w = bmp.Width(), h = bmp.Height();
  // A 6000 × 4000 image with subsampleSize 60 gives step 100, so 60 × 40 pixels are counted.
  // Smaller images use step 1.
  const int step = std::max(1, std::max(w, h) / std::max(1, subsampleSize));
  std::array<double, 256> hist{};
  double total = 0;
  for (int y = 0; y < h; y += step) {
    const TRGB* p = Row24(bmp, y);
    if (!p) continue;
    for (int x = 0; x < w; x += step) {
      hist[Luma(p[x])] += 1;
      total += 1;
    }
  }
  if (total == 0) return false;
  int first = 0, last = 255;
  while (first < 255 && hist[first] == 0) ++first;
  while (last > 0 && hist[last] == 0) --last;
  if (last <= first) return false;  // one brightness: nothing to stretch
  // Smoothing keeps a few isolated levels from deciding the range.
  const int nb = std::clamp(neighbour, 0, 16);
  // Near the ends only existing levels are averaged: with nb 2, level 0 is the mean of levels 0 to
  // 2.
  std::array<double, 256> smooth{};
  for (int v = 0; v < 256; ++v) {
    double s = 0;
    int n = 0;
    for (int d = -nb; d <= nb; ++d)
      if (v + d >= 0 && v + d < 256) { s += hist[v + d]; ++n; }
    smooth[v] = s / n;
  }
  double smoothTotal = 0;
  for (double v : smooth) smoothTotal += v;
  // Taken from the smoothed sum, which can differ from the pixel count because of the shorter
  // averages at the ends. Capping cut at 499 keeps each end below half, so lo and hi cannot cross.
  const double clip = smoothTotal * std::clamp(cut, 0, 499) / 1000.0;
  int lo = 0, hi = 255;
  for (double acc = 0; lo < 255; ++lo) {
    acc += smooth[lo];
    if (acc > clip) break;
  }
  for (double acc = 0; hi > 0; --hi) {
    acc += smooth[hi];
    if (acc > clip) break;
  }
  if (hi <= lo) return false;
  double gain = 255.0 / (hi - lo);
  const double maxGain = std::max(1.0, slope / 10.0);
  double base = lo;
  if (gain > maxGain) {
    // Too narrow a range: stretch by the limit around its middle.
    gain = maxGain;
    // Example with slope 20: lo 100 and hi 150 would need gain 5.1, so gain becomes 2 and base 125
    // - 63.75 = 61.25. Level 100 then maps to 77.5 and 150 to 177.5, centred on 127.5.
    base = (lo + hi) / 2.0 - 127.5 / gain;
  }
  std::array<uint8_t, 256> curve{};
  for (int v = 0; v < 256; ++v) curve[v] = Clamp8((v - base) * gain);
  bool identity = true;
  for (int v = 0; v < 256; ++v) identity &= curve[v] == v;
  if (identity) return false;
  applyCurve(bmp, curve, curve, curve);
  return true;
}

// The sums are clamped in the tables: with dr = -20, red 10 becomes 0 and red 30 becomes 10.
bool LXIntensityRGBall(TLXBitmap& bmp, int dr, int dg, int db) {
  if (!To24(bmp)) return false;
  std::array<uint8_t, 256> r{}, g{}, b{};
  for (int v = 0; v < 256; ++v) {
    r[v] = Clamp8(v + dr);
    g[v] = Clamp8(v + dg);
    b[v] = Clamp8(v + db);
  }
  applyCurve(bmp, r, g, b);
  return true;
}

// The offsets are zero or negative, so white changes nothing and other colours darken. A colour
// channel of 200 gives -55: 255 becomes 200, and 55 or less becomes 0.
bool LXTint(TLXBitmap& bmp, TColor c) {
  const TRGB t = LXColorToRGB(c);
  return LXIntensityRGBall(bmp, t.r - 255, t.g - 255, t.b - 255);
}
