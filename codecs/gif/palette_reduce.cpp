/*
 * Turns a 24-bit image into a palette of at most 256 colours and one index byte per pixel.
 * LXReducePalette first collects the distinct colours; if they fit it returns them unchanged,
 * otherwise it starts over with a quantized palette, lets refine shift its entries and maps each
 * pixel to the nearest one. ColourTable serves as histogram in refine and as cache of index + 1 in
 * both mapping passes, so a colour is searched for once.
 */
#include "codecs/gif/palette_reduce.h"
#include "codecs/quantizer/quantizer.h"
#include "model/palette_builder.h"
#include <cstring>
#include <algorithm>
#include <vector>

namespace {

// Keys stay below 1 << 24, so 0xFFFFFFFF can mark a free slot or "no previous pixel".
inline uint32_t key(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline TRGB rgbOf(uint32_t k) { return TRGB{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)}; }

struct Colour { uint8_t c[3]; uint32_t count; };  // c: b, g, r

// Open-addressing table from 24-bit colours to a 32-bit value; grows at half load.
class ColourTable {
public:
  ColourTable() { rehash(1024); }
  // The value slot of key, created as 0 (second = true when new).
  std::pair<uint32_t*, bool> slot(uint32_t key) {
    // Growing moves the values, so a pointer returned earlier must not be used after another call.
    // With 1024 slots 512 keys fit; the next call doubles the table, even for a known key.
    if ((fUsed + 1) * 2 > fKeys.size()) rehash(fKeys.size() * 2);
    // The mask needs a power-of-two size, which 1024 and doubling give; the free half of the slots
    // ends the probe.
    size_t i = hash(key) & (fKeys.size() - 1);
    while (fKeys[i] != kEmpty) {
      if (fKeys[i] == key) return {&fVals[i], false};
      i = (i + 1) & (fKeys.size() - 1);
    }
    fKeys[i] = key;
    fVals[i] = 0;
    ++fUsed;
    return {&fVals[i], true};
  }
  size_t size() const { return fUsed; }
  template <class F> void each(F f) const {
    for (size_t i = 0; i < fKeys.size(); ++i) if (fKeys[i] != kEmpty) f(fKeys[i], fVals[i]);
  }
private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  static size_t hash(uint32_t k) { return (size_t)((k * 0x9E3779B1u) >> 8); }
  void rehash(size_t cap) {
    std::vector<uint32_t> k(cap, kEmpty), v(cap, 0);
    k.swap(fKeys);
    v.swap(fVals);
    // slot counts the keys again as they are reinserted; at twice the size they cannot trigger a
    // nested rehash.
    fUsed = 0;
    for (size_t i = 0; i < k.size(); ++i)
      if (k[i] != kEmpty) *slot(k[i]).first = v[i];
  }
  std::vector<uint32_t> fKeys, fVals;
  size_t fUsed = 0;
};

// A few rounds of moving each palette colour to the mean of the image colours nearest to it
// (weighted by their pixel counts): the palette's error only falls, and the writers map every
// pixel to its nearest colour afterwards.
void refine(TLXBitmap& rgb, std::vector<TRGB>& pal) {
  ColourTable hist;
  for (int y = 0; y < rgb.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(rgb.GetScanline(y));
    uint32_t lastK = 0xFFFFFFFFu;
    uint32_t* lastV = nullptr;
    for (int x = 0; x < rgb.Width(); ++x) {
      const uint32_t k = key(p + x * 3);
      // Runs of one colour skip the table. lastV is renewed at each slot call, so it cannot
      // outlive a rehash.
      if (k != lastK) { lastV = hist.slot(k).first; lastK = k; }
      ++*lastV;
    }
  }
  std::vector<Colour> cs;
  cs.reserve(hist.size());
  hist.each([&](uint32_t k, uint32_t n) { cs.push_back(Colour{{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)}, n}); });
  const size_t n = pal.size();
  std::vector<uint64_t> sum(n * 3), count(n);
  for (int round = 0; round < 4; ++round) {
    // Built anew each round because the entries have moved; pal changes only after the round's
    // last Find.
    TLXNearestColor nearest(pal.data(), (int)n);
    std::fill(sum.begin(), sum.end(), 0);
    std::fill(count.begin(), count.end(), 0);
    for (const Colour& c : cs) {
      const size_t i = (size_t)nearest.Find(key(c.c));
      for (int a = 0; a < 3; ++a) sum[i * 3 + a] += uint64_t(c.c[a]) * c.count;
      count[i] += c.count;
    }
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
      // An entry that attracted no colour keeps its value; this also avoids dividing by zero.
      if (!count[i]) continue;
      // Adding half the count rounds to nearest: sum 5 over 2 pixels gives (5 + 1) / 2 = 3.
      const TRGB m{uint8_t((sum[i * 3] + count[i] / 2) / count[i]), uint8_t((sum[i * 3 + 1] + count[i] / 2) / count[i]),
                   uint8_t((sum[i * 3 + 2] + count[i] / 2) / count[i])};
      if (!(m == pal[i])) { pal[i] = m; moved = true; }
    }
    if (!moved) break;
  }
}

}  // namespace

int LXNearestColor(const TRGB* pal, int count, TRGB c) {
  int best = 0;
  // Above the largest distance, 3 × 255² = 195075, so entry 0 is accepted first; an empty palette
  // gives 0.
  int bestD = 1 << 30;
  for (int i = 0; i < count; ++i) {
    int dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) { bestD = d; best = i; if (d == 0) break; }
  }
  return best;
}

int LXNearestColor(const std::vector<TRGB>& palette, TRGB c) {
  return LXNearestColor(palette.data(), (int)palette.size(), c);
}

bool LXReducePalette(TLXBitmap& rgb, int maxColors, TLXBitmap* skipAlpha, TLXReducedImage& out) {
  out = TLXReducedImage();
  if (rgb.IsEmpty() || rgb.PixelFormat() != lx24RGB || maxColors < 1) return false;
  const int w = rgb.Width(), h = rgb.Height();
  out.width = w;
  out.height = h;
  maxColors = std::min(maxColors, 256);
  out.index.resize((size_t)w * h);
  // Colour -> palette index + 1 (0 = not looked up yet).
  ColourTable map;
  // First try: every colour kept, in the order the colours first appear (one pass).
  bool overflow = false;
  for (int y = 0; y < h && !overflow; ++y) {
    auto* p = static_cast<const uint8_t*>(rgb.GetScanline(y));
    auto* a = skipAlpha ? static_cast<const uint8_t*>(skipAlpha->GetScanline(y)) : nullptr;
    uint8_t* o = out.index.data() + (size_t)y * w;
    uint32_t lastK = 0xFFFFFFFFu;
    uint8_t last = 0;
    for (int x = 0; x < w; ++x) {
      // These pixels add no colour. Index 0 stays valid even if none is opaque, because an empty
      // palette gets one entry below.
      if (a && a[x] != 255) { o[x] = 0; continue; }
      uint32_t k = key(p + x * 3);
      if (k != lastK) {
        auto sl = map.slot(k);
        if (sl.second) {
          // The refused colour already has a slot holding 0; the table is replaced before the
          // second pass.
          if ((int)out.palette.size() == maxColors) { overflow = true; break; }
          *sl.first = uint32_t(out.palette.size()) + 1;
          out.palette.push_back(rgbOf(k));
        }
        last = uint8_t(*sl.first - 1);
        lastK = k;
      }
      o[x] = last;
    }
  }
  if (!overflow) {
    out.exact = true;
    if (out.palette.empty()) out.palette.push_back(TRGB{});
    return true;
  }
  out.palette.clear();
  map = ColourTable();
  {
    // More colours than fit: the system's one palette builder chooses them. Pixels that take
    // no part are given an opaque neighbour's colour first, so that they add none.
    TLXBitmap filled;
    TLXBitmap* from = &rgb;
    if (skipAlpha) {
      filled.Assign(rgb);
      // Starts as the first opaque colour, for pixels ahead of it, then follows the last opaque
      // one in reading order: A, -, -, B becomes A, A, A, B.
      uint8_t fill[3] = {0, 0, 0};
      bool found = false;
      for (int y = 0; y < h && !found; ++y) {
        auto* p = static_cast<const uint8_t*>(rgb.GetScanline(y));
        auto* a = static_cast<const uint8_t*>(skipAlpha->GetScanline(y));
        for (int x = 0; x < w && !found; ++x)
          if (a[x] == 255) { std::memcpy(fill, p + x * 3, 3); found = true; }
      }
      for (int y = 0; y < h; ++y) {
        auto* p = static_cast<uint8_t*>(filled.GetScanline(y));
        auto* a = static_cast<const uint8_t*>(skipAlpha->GetScanline(y));
        for (int x = 0; x < w; ++x) {
          if (a[x] == 255) std::memcpy(fill, p + x * 3, 3);
          else std::memcpy(p + x * 3, fill, 3);
        }
      }
      from = &filled;
    }
    TRGB colours[256];
    const int n = LXBuildQuantizedPalette(*from, maxColors, colours);
    if (n <= 0) return false;
    out.palette.assign(colours, colours + n);
    refine(*from, out.palette);
  }
  // Maps rgb, not the filled copy, and overwrites every index the first pass left.
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<const uint8_t*>(rgb.GetScanline(y));
    uint8_t* o = out.index.data() + (size_t)y * w;
    uint32_t lastK = 0xFFFFFFFF;
    uint8_t last = 0;
    for (int x = 0; x < w; ++x) {
      uint32_t k = key(p + x * 3);
      if (k != lastK) {
        auto sl = map.slot(k);
        if (sl.second) *sl.first = uint32_t(LXNearestColor(out.palette, rgbOf(k))) + 1;
        last = uint8_t(*sl.first - 1);
        lastK = k;
      }
      o[x] = last;
    }
  }
  return true;
}
