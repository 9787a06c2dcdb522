#include "codecs/gif/palette_reduce.h"
#include <algorithm>
#include <vector>

namespace {

inline uint32_t key(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline TRGB rgbOf(uint32_t k) { return TRGB{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)}; }

struct Colour { uint8_t c[3]; uint32_t count; };  // c: b, g, r

// Open-addressing table from 24-bit colours to a 32-bit value; grows at half load.
class ColourTable {
public:
  ColourTable() { rehash(1024); }
  // The value slot of key, created as 0 (second = true when new).
  std::pair<uint32_t*, bool> slot(uint32_t key) {
    if ((fUsed + 1) * 2 > fKeys.size()) rehash(fKeys.size() * 2);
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
    fUsed = 0;
    for (size_t i = 0; i < k.size(); ++i)
      if (k[i] != kEmpty) *slot(k[i]).first = v[i];
  }
  std::vector<uint32_t> fKeys, fVals;
  size_t fUsed = 0;
};

struct Box {
  size_t begin, end;
  uint64_t weight;
  int axis, range;
};

void measure(std::vector<Colour>& cs, Box& b) {
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  b.weight = 0;
  for (size_t i = b.begin; i < b.end; ++i) {
    for (int a = 0; a < 3; ++a) { lo[a] = std::min<int>(lo[a], cs[i].c[a]); hi[a] = std::max<int>(hi[a], cs[i].c[a]); }
    b.weight += cs[i].count;
  }
  b.axis = 0;
  b.range = -1;
  // Green weighs most for the eye, then red, then blue.
  static const int w[3] = {1, 3, 2};
  for (int a = 0; a < 3; ++a)
    if ((hi[a] - lo[a]) * w[a] > b.range) { b.range = (hi[a] - lo[a]) * w[a]; b.axis = a; }
}

// Median cut over the distinct colours, weighted by pixel counts.
std::vector<TRGB> medianCut(std::vector<Colour>& cs, int maxColors) {
  std::vector<Box> boxes;
  Box first{0, cs.size(), 0, 0, 0};
  measure(cs, first);
  boxes.push_back(first);
  while ((int)boxes.size() < maxColors) {
    int pick = -1;
    double best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2 || boxes[i].range <= 0) continue;
      double score = double(boxes[i].range) * double(boxes[i].weight);
      if (score > best) { best = score; pick = (int)i; }
    }
    if (pick < 0) break;
    Box b = boxes[pick];
    int a = b.axis;
    std::sort(cs.begin() + b.begin, cs.begin() + b.end, [a](const Colour& x, const Colour& y) { return x.c[a] < y.c[a]; });
    uint64_t half = b.weight / 2, acc = 0;
    size_t cut = b.begin;
    while (cut < b.end - 1 && acc + cs[cut].count <= half) acc += cs[cut++].count;
    if (cut == b.begin) cut = b.begin + 1;
    Box l{b.begin, cut, 0, 0, 0}, r{cut, b.end, 0, 0, 0};
    measure(cs, l);
    measure(cs, r);
    boxes[pick] = l;
    boxes.push_back(r);
  }
  std::vector<TRGB> pal;
  for (auto& b : boxes) {
    uint64_t s[3] = {0, 0, 0};
    for (size_t i = b.begin; i < b.end; ++i)
      for (int a = 0; a < 3; ++a) s[a] += uint64_t(cs[i].c[a]) * cs[i].count;
    uint64_t w = std::max<uint64_t>(b.weight, 1);
    pal.push_back(TRGB{uint8_t((s[0] + w / 2) / w), uint8_t((s[1] + w / 2) / w), uint8_t((s[2] + w / 2) / w)});
  }
  return pal;
}

}  // namespace

int LXNearestColor(const TRGB* pal, int count, TRGB c) {
  int best = 0;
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
      if (a && a[x] != 255) { o[x] = 0; continue; }
      uint32_t k = key(p + x * 3);
      if (k != lastK) {
        auto sl = map.slot(k);
        if (sl.second) {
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
  ColourTable hist;
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<const uint8_t*>(rgb.GetScanline(y));
    auto* a = skipAlpha ? static_cast<const uint8_t*>(skipAlpha->GetScanline(y)) : nullptr;
    uint32_t lastK = 0xFFFFFFFFu;
    uint32_t* lastV = nullptr;
    for (int x = 0; x < w; ++x) {
      if (a && a[x] != 255) continue;
      uint32_t k = key(p + x * 3);
      if (k != lastK) { lastV = hist.slot(k).first; lastK = k; }
      ++*lastV;
    }
  }
  {
    std::vector<Colour> cs;
    cs.reserve(hist.size());
    hist.each([&](uint32_t k, uint32_t n) { cs.push_back(Colour{{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)}, n}); });
    std::sort(cs.begin(), cs.end(), [](const Colour& x, const Colour& y) { return key(x.c) < key(y.c); });
    out.palette = medianCut(cs, maxColors);
  }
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
