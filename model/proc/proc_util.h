#pragma once
// Small helpers shared by the image processor's sources.
#include "model/bitmap.h"
#include <algorithm>
#include <cstdint>

namespace lxproc {
inline uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }
inline uint8_t Clamp8(double v) { return uint8_t(std::clamp(int(v + (v >= 0 ? 0.5 : -0.5)), 0, 255)); }
// Makes the image lx24RGB (false when it is empty).
inline bool To24(TLXBitmap& b) {
  if (b.IsEmpty()) return false;
  if (b.PixelFormat() != lx24RGB) b.SetPixelFormat(lx24RGB);
  return b.PixelFormat() == lx24RGB;
}
inline TRGB* Row24(TLXBitmap& b, int y) { return static_cast<TRGB*>(b.GetScanline(y)); }
inline uint8_t* Row8(TLXBitmap& b, int y) { return static_cast<uint8_t*>(b.GetScanline(y)); }
// ITU-R 601 luma, integer.
inline int Luma(const TRGB& p) { return (p.r * 299 + p.g * 587 + p.b * 114 + 500) / 1000; }
}  // namespace lxproc
