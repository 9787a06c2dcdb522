/*
 * Reorients a bitmap by walking the destination and fetching each pixel from its computed source
 * position. The result is built in a separate bitmap and switched into the caller's at the end, so
 * when that bitmap cannot be allocated the original stays as it was. An alpha channel goes through
 * the same routine as a bitmap of its own.
 */
#include "codecs/jpeg/jpeg_orient.h"
#include <cstring>
#include <utility>

// Source coordinates of destination pixel (x, y) for an image stored w × h.
static std::pair<int, int> sourceOf(int o, int x, int y, int w, int h) {
  // With orientation 6 and a 4 × 3 image, destination (0, 0) takes source (0, 2), so the bottom
  // left corner becomes the top left.
  switch (o) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
  }
}

static bool transform(TLXBitmap& bmp, int o) {
  const int w = bmp.Width(), h = bmp.Height();
  const bool swap = o >= 5;
  TLXBitmap dst;
  if (!dst.Allocate(swap ? h : w, swap ? w : h, bmp.PixelFormat())) return false;
  bmp.CopyPaletteTo(dst);
  dst.SetPaletteUsed(bmp.PaletteUsed());
  const int bits = bmp.BitCount();
  const int bpp = bits / 8;
  // Whole source rows are needed at random; gather pointers once.
  std::vector<const uint8_t*> rows(h);
  for (int y = 0; y < h; ++y) rows[y] = static_cast<const uint8_t*>(bmp.GetScanlineRO(y));
  for (int y = 0; y < dst.Height(); ++y) {
    auto* d = static_cast<uint8_t*>(dst.GetScanline(y));
    for (int x = 0; x < dst.Width(); ++x) {
      auto [sx, sy] = sourceOf(o, x, y, w, h);
      const uint8_t* s = rows[sy];
      if (bits == 1) {
        // The leftmost pixel is the top bit: sx = 10 tests mask 0x20 in byte 1. Bits are set here
        // but not cleared, so the rows of dst must start out zero.
        if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else {
        std::memcpy(d + (size_t)x * bpp, s + (size_t)sx * bpp, bpp);
      }
    }
  }
  std::unique_ptr<TLXBitmap> alpha = bmp.DetachAlphaChannel();
  if (alpha) transform(*alpha, o);
  dst.SwitchTo(bmp);
  if (alpha) bmp.ReplaceAlphaChannel(std::move(alpha));
  return true;
}

bool LXApplyOrientation(TLXBitmap& bmp, int orientation) {
  if (orientation < 2 || orientation > 8 || bmp.IsEmpty()) return true;
  return transform(bmp, orientation);
}
