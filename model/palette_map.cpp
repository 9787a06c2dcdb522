// Mapping an image onto a palette, with or without error diffusion.
#include "model/bitmap.h"
#include "model/convert_rows.h"
#include "model/palette_builder.h"
#include <algorithm>
#include <vector>

// Maps in place are refused because dest may be reallocated and is written while src is still
// being read.
bool LXMapToPalette(const TLXBitmap& src, TLXBitmap& dest, const TRGB* palette, int n, TLXPaletteMapper* mapper,
                    bool dither) {
  if (src.IsEmpty() || !palette || n < 1 || n > 256 || &src == &dest) return false;
  const int w = src.Width(), h = src.Height();
  // A dest that already has the right format and size keeps its buffer.
  if (dest.PixelFormat() != lx8p || dest.Width() != w || dest.Height() != h)
    if (!dest.Allocate(w, h, lx8p)) return false;
  // Entries from n up are zeroed so a reused dest keeps no colours of its former palette.
  for (int i = 0; i < 256; ++i) dest.SetPalette(i, i < n ? palette[i] : TRGB{});

  TLXRowContext ctx;
  TLXRowFn to24 = LXRowToRGB24(src.PixelFormat());
  if (!to24) return false;
  TLXNearestColor nearest(palette, n);
  std::vector<uint8_t> rgb((size_t)w * 3);
  TLXAccessScope ro(src, lxdRead), wo(dest, lxdWrite);

  if (!dither) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = static_cast<const uint8_t*>(src.GetScanlineRO(y));
      // A 24-bit row is read in place; other formats are first converted into the rgb buffer.
      if (src.PixelFormat() != lx24RGB) { to24(s, rgb.data(), w, ctx); s = rgb.data(); }
      auto* d = static_cast<uint8_t*>(dest.GetScanline(y));
      // No 24-bit key equals this value, so the first pixel of each row is looked up; after it,
      // runs of one colour reuse lastIdx.
      uint32_t lastKey = 0xFFFFFFFFu;
      int lastIdx = 0;
      for (int x = 0; x < w; ++x, s += 3) {
        uint32_t key = (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
        if (key != lastKey) {
          int idx = mapper ? mapper->Index(key) : -1;
          // An index outside the n entries counts as no answer, so d only gets indices below n.
          if (idx < 0 || idx >= n) idx = nearest.Find(key);
          lastKey = key;
          lastIdx = idx;
        }
        d[x] = (uint8_t)lastIdx;
      }
    }
    return true;
  }

  // Floyd-Steinberg onto the nearest entries, serpentine, errors in 1/16 levels.
  std::vector<int> cur((size_t)(w + 2) * 3, 0), next((size_t)(w + 2) * 3, 0);
  std::vector<uint8_t> out(w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(src.GetScanlineRO(y));
    if (src.PixelFormat() != lx24RGB) { to24(s, rgb.data(), w, ctx); s = rgb.data(); }
    // After the swap, next still holds the errors of the row before and must be cleared.
    std::fill(next.begin(), next.end(), 0);
    const bool ltr = (y & 1) == 0;
    const int dir = ltr ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = ltr ? i : w - 1 - i;
      int v[3];
      // Error slots are shifted by one so that x - 1 and x + 1 stay inside the w + 2 slots at both
      // row ends. A sample of 250 with error 200 gives 4200, clamped to 4080.
      for (int c = 0; c < 3; ++c) v[c] = std::clamp(s[3 * x + c] * 16 + cur[(x + 1) * 3 + c], 0, 255 * 16);
      // Rounded to the nearest level before the palette search.
      uint32_t key = (uint32_t((v[2] + 8) >> 4) << 16) | (uint32_t((v[1] + 8) >> 4) << 8) | uint32_t((v[0] + 8) >> 4);
      const int idx = nearest.Find(key);
      out[x] = (uint8_t)idx;
      const uint8_t pc[3] = {palette[idx].b, palette[idx].g, palette[idx].r};
      for (int c = 0; c < 3; ++c) {
        // For v = 1600 and an entry level of 128, e is -448, spread as -196, -84, -140 and -28.
        // Division truncates toward zero, so small remainders are dropped.
        const int e = v[c] - pc[c] * 16;
        cur[(x + 1 + dir) * 3 + c] += (e * 7) / 16;
        next[(x + 1 - dir) * 3 + c] += (e * 3) / 16;
        next[(x + 1) * 3 + c] += (e * 5) / 16;
        next[(x + 1 + dir) * 3 + c] += e / 16;
      }
    }
    std::swap(cur, next);
    std::copy(out.begin(), out.end(), static_cast<uint8_t*>(dest.GetScanline(y)));
  }
  return true;
}
