// The display window of gray images, and StretchValues which writes it into the pixels.
#include "model/bitmap.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

double LXDisplayWindow(double v, double black, double white, double maxOut) {
  if (black == white) return std::clamp(v, 0.0, maxOut);
  // A white value below the black one is read as an inverted window: the ramp
  // runs from white (at the lower bound) down to black.
  const bool inverted = white < black;
  const double lo = std::min(black, white), hi = std::max(black, white);
  const double width = hi - lo, centre = (hi + lo) / 2;
  double r;
  if (!(v > centre - width / 2)) r = 0;          // also NaN
  else if (v > centre + width / 2) r = maxOut;
  else r = std::trunc(((v - centre) / width + 0.5) * maxOut + 0.5);
  r = std::clamp(r, 0.0, maxOut);
  return inverted ? maxOut - r : r;
}

bool LXStretchValues(TLXBitmap& bmp) {
  const double B = bmp.BlackValue(), W = bmp.WhiteValue();
  if (B == W || bmp.IsEmpty()) return false;
  const TLXPixelFormat pf = bmp.PixelFormat();
  if (pf != lx8g && pf != lx16g && pf != lx24RGB && pf != lx32f) return false;
  const int w = bmp.Width();
  if (pf == lx8g || pf == lx24RGB) {
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) lut[v] = (uint8_t)LXDisplayWindow(v, B, W, 255);
    const int n = pf == lx8g ? w : w * 3;
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* p = static_cast<uint8_t*>(bmp.GetScanline(y));
      for (int i = 0; i < n; ++i) p[i] = lut[p[i]];
    }
  } else if (pf == lx16g) {
    std::vector<uint16_t> lut(65536);
    for (int v = 0; v < 65536; ++v) lut[v] = (uint16_t)LXDisplayWindow(v, B, W, 65535);
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* p = static_cast<uint8_t*>(bmp.GetScanline(y));
      for (int x = 0; x < w; ++x) {
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        v = lut[v];
        std::memcpy(p + 2 * x, &v, 2);
      }
    }
  } else {
    // The 0..255 result is stored in the nominal 0..1 range of lx32f.
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* p = static_cast<uint8_t*>(bmp.GetScanline(y));
      for (int x = 0; x < w; ++x) {
        float v;
        std::memcpy(&v, p + 4 * x, 4);
        v = float(LXDisplayWindow(v, B, W, 255) / 255.0);
        std::memcpy(p + 4 * x, &v, 4);
      }
    }
  }
  bmp.SetBlackValue(0);
  bmp.SetWhiteValue(0);
  bmp.Changed();
  return true;
}
