/*
 * Reduces an image to a palette and returns a mapper that turns 0xRRGGBB colours into palette
 * indices. Requests go to an installed builder if there is one, otherwise to the built-in one,
 * which tries the image's exact colours first, then a gray ramp, then a uniform colour cube. Each
 * mapper's index arithmetic has to match the order in which the builder filled colorMap.
 * Separately, TLXNearestColor searches an arbitrary palette, using lazily built candidate lists
 * and a cache.
 */
#include "model/palette_builder.h"
#include "model/bitmap.h"
#include "model/convert_rows.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
std::atomic<TLXPaletteBuilderFn> gBuilder{nullptr};
std::atomic<const char*> gBuilderName{"builtin"};
}  // namespace

// A null fn brings back the built-in builder and its name. Only the pointer to name is kept, so
// the string must outlive its use here.
void LXInstallPaletteBuilder(TLXPaletteBuilderFn fn, const char* name) {
  gBuilderName.store(fn ? name : "builtin");
  gBuilder.store(fn);
}

const char* LXPaletteBuilderName() { return gBuilderName.load(); }

std::unique_ptr<TLXPaletteMapper> LXBuildPalette(const TLXBitmap& src, int ncol, bool alwaysSubSample, TRGB* colorMap) {
  TLXPaletteBuilderFn fn = gBuilder.load();
  return fn ? fn(src, ncol, alwaysSubSample, colorMap) : LXBuildPaletteBuiltin(src, ncol, alwaysSubSample, colorMap);
}

// ---------------------------------------------------------------- exact colours

TLXExactColors::TLXExactColors(int limit) : fLimit(std::max(limit, 0)) {
  // The size is a power of two so that fMask can replace a modulo, and at least four times the
  // limit so that free slots always remain to end a probe. A limit of 256 needs 1028 and gets
  // 2048.
  uint32_t size = 16;
  while (size < (uint32_t)fLimit * 4 + 4) size <<= 1;
  fMask = size - 1;
  fKeys.assign(size, 0xFFFFFFFFu);
  fIndex.assign(size, 0);
  fColors.reserve(fLimit);
}

static inline uint32_t hashColor(uint32_t c) { return (c * 2654435761u) >> 7; }

// Linear probing: a free slot proves the colour absent. The free marker 0xFFFFFFFF cannot clash
// with a 24-bit colour.
int TLXExactColors::Find(uint32_t rgb) const {
  for (uint32_t h = hashColor(rgb) & fMask;; h = (h + 1) & fMask) {
    if (fKeys[h] == rgb) return fIndex[h];
    if (fKeys[h] == 0xFFFFFFFFu) return -1;
  }
}

// A colour already present succeeds even when the table is full; only a new colour beyond the
// limit fails.
bool TLXExactColors::Add(uint32_t rgb) {
  uint32_t h = hashColor(rgb) & fMask;
  for (;; h = (h + 1) & fMask) {
    if (fKeys[h] == rgb) return true;
    if (fKeys[h] == 0xFFFFFFFFu) break;
  }
  if ((int)fColors.size() >= fLimit) return false;
  fKeys[h] = rgb;
  // Indices follow the order of first appearance, which the built-in builder also uses for
  // colorMap.
  fIndex[h] = (uint16_t)fColors.size();
  fColors.push_back(rgb);
  return true;
}

bool TLXExactColors::Collect(const TLXBitmap& bmp) {
  if (bmp.PixelFormat() != lx24RGB) return false;
  TLXAccessScope ro(bmp, lxdRead);
  // Remembering the previous pixel skips hashing for runs of one colour; the start value matches
  // no 24-bit colour.
  uint32_t last = 0xFFFFFFFFu;
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(bmp.GetScanlineRO(y));
    for (int x = 0; x < bmp.Width(); ++x, p += 3) {
      uint32_t c = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      if (c == last) continue;
      if (!Add(c)) return false;
      last = c;
    }
  }
  return true;
}

// ---------------------------------------------------------------- nearest colour

// Dithered photographs meet many distinct colours: a large cache pays off.
constexpr uint32_t kCacheSize = 1u << 17;

// Colour space is cut into 32 x 32 x 32 cells of 8 levels per channel, and -1 marks a cell without
// a candidate list yet. Palette indices are stored in bytes, so n must not exceed 256.
TLXNearestColor::TLXNearestColor(const TRGB* palette, int n) {
  for (int i = 0; i < n; ++i) {
    fPal.push_back(palette[i].r);
    fPal.push_back(palette[i].g);
    fPal.push_back(palette[i].b);
  }
  fCellStart.assign(32768, -1);
  fCellCount.assign(32768, 0);
  fCacheKey.assign(kCacheSize, 0xFFFFFFFFu);
  fCacheIndex.assign(kCacheSize, 0);
}

// Lists the entries that could be nearest to some colour in the cell. An entry is dropped when
// even its closest distance exceeds the smallest farthest distance of any entry. For cell 0 and
// grays 0, 10 and 100, the bound is 3 * 49 = 147; gray 10 has minimum 27 and stays, gray 100 has
// 25947 and goes.
void TLXNearestColor::BuildCell(int cell) {
  const int lo[3] = {(cell >> 10) * 8, ((cell >> 5) & 31) * 8, (cell & 31) * 8};
  const int n = (int)fPal.size() / 3;
  std::vector<int> dmin(n);
  int bound = 1 << 30;
  for (int i = 0; i < n; ++i) {
    int mn = 0, mx = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = fPal[3 * i + k], l = lo[k], h = lo[k] + 7;
      const int d = c < l ? l - c : c > h ? c - h : 0;
      const int far = std::max(std::abs(c - l), std::abs(c - h));
      mn += d * d;
      mx += far * far;
    }
    dmin[i] = mn;
    bound = std::min(bound, mx);  // every colour of the cell is this close to some entry
  }
  // All cells share one growing vector, so the start is kept as an offset, which survives
  // reallocation.
  fCellStart[cell] = (int)fCandidates.size();
  for (int i = 0; i < n; ++i)
    if (dmin[i] <= bound) fCandidates.push_back((uint8_t)i);
  fCellCount[cell] = (uint16_t)(fCandidates.size() - fCellStart[cell]);
}

int TLXNearestColor::Find(uint32_t rgb) {
  if (fPal.empty()) return 0;
  const uint32_t slot = hashColor(rgb) & (kCacheSize - 1);
  // Each slot holds one colour; a colliding one simply overwrites it, which costs a new search but
  // never a wrong answer, as the full key is compared.
  if (fCacheKey[slot] == rgb) return fCacheIndex[slot];
  const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  // The top five bits of each channel form the cell: (200, 100, 50) gives 25, 12 and 6, hence cell
  // 25990.
  const int cell = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  if (fCellStart[cell] < 0) BuildCell(cell);
  const uint8_t* cand = fCandidates.data() + fCellStart[cell];
  int best = cand[0], bestD = 1 << 30;
  for (int k = 0; k < fCellCount[cell]; ++k) {
    const int* p = &fPal[3 * cand[k]];
    const int dr = p[0] - r, dg = p[1] - g, db = p[2] - b;
    const int d = dr * dr + dg * dg + db * db;
    // The strict comparison gives ties to the lowest palette index, since candidates are listed in
    // ascending order.
    if (d < bestD) { bestD = d; best = cand[k]; }
  }
  fCacheKey[slot] = rgb;
  fCacheIndex[slot] = (uint8_t)best;
  return best;
}

// ---------------------------------------------------------------- built-in builder

namespace {
class TExactMapper final : public TLXPaletteMapper {
public:
  explicit TExactMapper(TLXExactColors&& c) : fColors(std::move(c)) {}
  // Gives -1 for a colour that was not in the collected image.
  int Index(uint32_t rgb) override { return fColors.Find(rgb); }
  int ColorCount() const override { return fColors.Count(); }
private:
  TLXExactColors fColors;
};

// Gray levels spread evenly over 0..255.
class TGrayMapper final : public TLXPaletteMapper {
public:
  explicit TGrayMapper(int n) : fN(n) {}
  int Index(uint32_t rgb) override {
    if (fN <= 1) return 0;
    int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    int gray = (r * 299 + g * 587 + b * 114) / 1000;
    // Rounds to the nearest level: with 4 levels, gray 100 gives 427 / 255 = 1, whose palette
    // entry is 85.
    return (gray * (fN - 1) + 127) / 255;
  }
  int ColorCount() const override { return fN; }
private:
  int fN;
};

// nr × ng × nb levels, spread evenly over each channel.
class TUniformMapper final : public TLXPaletteMapper {
public:
  TUniformMapper(int nr, int ng, int nb) : fR(nr), fG(ng), fB(nb) {}
  int Index(uint32_t rgb) override {
    auto q = [](int v, int n) { return (v * (n - 1) + 127) / 255; };
    // Red varies slowest and blue fastest, as in the palette fill below. With 6 x 6 x 7 levels,
    // pure red is 5 * 6 * 7 = 210.
    return (q((rgb >> 16) & 255, fR) * fG + q((rgb >> 8) & 255, fG)) * fB + q(rgb & 255, fB);
  }
  int ColorCount() const override { return fR * fG * fB; }
  int fR, fG, fB;
};

// Reads three bytes per pixel, so the caller must have checked for lx24RGB first.
bool isGray24(const TLXBitmap& b) {
  TLXAccessScope ro(b, lxdRead);
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(b.GetScanlineRO(y));
    for (int x = 0; x < b.Width(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}
}  // namespace

std::unique_ptr<TLXPaletteMapper> LXBuildPaletteBuiltin(const TLXBitmap& src, int ncol, bool, TRGB* colorMap) {
  if (src.IsEmpty() || !colorMap) return nullptr;
  ncol = std::clamp(ncol, 1, 256);
  // Entries beyond the colours actually produced stay black. colorMap needs room for the clamped
  // ncol, so at least one entry.
  std::fill(colorMap, colorMap + ncol, TRGB{});
  if (src.PixelFormat() == lx24RGB) {
    TLXExactColors exact(ncol);
    if (exact.Collect(src)) {
      // The palette is copied out before the move below hands the table to the mapper.
      for (int i = 0; i < exact.Count(); ++i) colorMap[i] = LXKeyRGB(exact.Color(i));
      return std::make_unique<TExactMapper>(std::move(exact));
    }
  }
  // Eight colours are the least that allow two levels per channel; with fewer, the cube's product
  // would not fit.
  if (src.PixelFormat() != lx24RGB || ncol < 8 || isGray24(src)) {
    for (int i = 0; i < ncol; ++i) {
      uint8_t v = ncol == 1 ? 0 : uint8_t((i * 255 + (ncol - 1) / 2) / (ncol - 1));
      colorMap[i] = TRGB{v, v, v};
    }
    return std::make_unique<TGrayMapper>(ncol);
  }
  // Per-channel levels whose product fits, with the smallest sum of squared steps.
  int best[3] = {2, 2, 2};
  double bestErr = 1e9;
  for (int r = 2; r <= 16; ++r)
    for (int g = 2; g <= 16; ++g)
      for (int b = 2; b <= 16; ++b) {
        if (r * g * b > ncol) continue;
        const double e = 1.0 / ((r - 1) * (r - 1)) + 1.0 / ((g - 1) * (g - 1)) + 1.0 / ((b - 1) * (b - 1));
        // The small margin keeps the first of equal splits despite rounding. For 256 colours, 6 x
        // 6 x 7 wins with 252 entries, ahead of its permutations.
        if (e < bestErr - 1e-12) { bestErr = e; best[0] = r; best[1] = g; best[2] = b; }
      }
  auto m = std::make_unique<TUniformMapper>(best[0], best[1], best[2]);
  // Every channel has at least two levels, so the divisors below cannot be zero, and the first and
  // last levels land on 0 and 255.
  for (int r = 0; r < m->fR; ++r)
    for (int g = 0; g < m->fG; ++g)
      for (int b = 0; b < m->fB; ++b)
        colorMap[(r * m->fG + g) * m->fB + b] =
            TRGB{uint8_t(b * 255 / (m->fB - 1)), uint8_t(g * 255 / (m->fG - 1)), uint8_t(r * 255 / (m->fR - 1))};
  return m;
}
