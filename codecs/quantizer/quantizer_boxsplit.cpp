// Box splitting on a 32 × 32 × 32 histogram: the box with the largest error is cut
// where the two halves separate best, until NCol boxes exist or none can be cut.
#include "codecs/quantizer/quantizer.h"
#include "model/convert_rows.h"
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kBins = 32;
constexpr double kNoSplit = 17523.6;  // error sum of a failed trial; valid sums lie below it

// Packs three bins of 0..31 into one index of 0..32767 with red on top: bins (31, 0, 1) give
// 31745.
inline int cell(int r, int g, int b) { return (r << 10) | (g << 5) | b; }
inline double roundEven(double v) { return std::nearbyint(v); }

// A block of histogram cells with the statistics of the pixels in it. h must match the cells
// inside the bounds exactly, because Split gets the second half by subtracting from it.
struct Box {
  uint64_t count = 0;
  int lo[3] = {0, 0, 0}, hi[3] = {kBins, kBins, kBins};  // hi exclusive
  uint64_t h[3][kBins] = {};                             // marginal histograms
  double mean[3] = {0, 0, 0};
  double err = 0;
};

// The constructor does all the work; afterwards lookups read only fTable, so colours that differ
// just in their low three bits share an entry.
class TBoxSplitter final : public TLXQuantMethod {
public:
  TBoxSplitter(const TLXBitmap& bmp, int ncol, TRGB* colorMap);
  int Index(uint32_t rgb) override { return fTable[cell((rgb >> 19) & 31, (rgb >> 11) & 31, (rgb >> 3) & 31)]; }
  int Colors() const override { return (int)fBoxes.size(); }

private:
  void Stats(Box& b) const;
  bool Split(const Box& parent, int axis, Box& first, Box& second) const;

  std::vector<uint32_t> fHist;
  std::vector<uint64_t> fSum[3];  // per cell: sums of red, green, blue
  std::vector<Box> fBoxes;
  std::array<uint8_t, kBins * kBins * kBins> fTable{};
  uint64_t fN = 0;
};

// Error is the spread around the mean, added over the three axes. Two pixels in bins 0 and 4 of
// one axis give s1 = 4, s2 = 16, mean 2 and a share of 16 - 4 * 2 = 8. Dividing by the pixel count
// of the whole image, not of the box, keeps errors comparable between boxes, so fN must be set
// before the first call.
void TBoxSplitter::Stats(Box& b) const {
  if (b.count == 0) { b.err = 0; return; }
  double total = 0;
  for (int a = 0; a < 3; ++a) {
    double s1 = 0, s2 = 0;
    for (int i = b.lo[a]; i < b.hi[a]; ++i) { s1 += double(i) * b.h[a][i]; s2 += double(i) * i * b.h[a][i]; }
    b.mean[a] = s1 / double(b.count);
    total += s2 - b.mean[a] * b.mean[a] * double(b.count);
  }
  b.err = total / double(fN);
}

bool TBoxSplitter::Split(const Box& p, int a, Box& first, Box& second) const {
  const int lo = p.lo[a], hi = p.hi[a];
  if (hi == lo + 1) return false;
  const uint64_t E = p.count;
  const double mu = p.mean[a];
  // Only cuts between the midpoints from the mean to each edge are tried: lo 0, hi 32 and mean 10
  // give bins 5 to 21.
  const int s = (int)roundEven((lo + mu) / 2), e = (int)roundEven((hi + mu) / 2);
  uint64_t S = 0;
  for (int i = lo; i < s; ++i) S += p.h[a][i];
  double T = 0, best = -1;
  int cut = s;
  // Starting at the full count marks "no cut found": if the loop ends before scoring anything, the
  // test after it returns false.
  uint64_t firstCount = E;
  for (int g = s; g <= e && g < hi; ++g) {
    S += p.h[a][g];
    // Nothing would be left for the second half, and E - S would divide by zero below.
    if (S == E) break;
    T += double(p.h[a][g]) * g / double(E);
    const double d = mu - T;
    const double score = double(S) / double(E - S) * d * d;
    if (score > best) { best = score; cut = g; firstCount = S; }
  }
  if (firstCount == 0 || firstCount >= E) return false;

  first = Box{};
  first.count = firstCount;
  for (int k = 0; k < 3; ++k) { first.lo[k] = p.lo[k]; first.hi[k] = p.hi[k]; }
  first.hi[a] = cut + 1;
  // Copied while the histograms are still zero; only the cut axis and the count differ between the
  // halves.
  second = first;
  second.count = E - firstCount;
  second.lo[a] = cut + 1;
  second.hi[a] = hi;
  for (int r = first.lo[0]; r < first.hi[0]; ++r)
    for (int g = first.lo[1]; g < first.hi[1]; ++g)
      for (int b = first.lo[2]; b < first.hi[2]; ++b) {
        const uint32_t c = fHist[cell(r, g, b)];
        if (!c) continue;
        first.h[0][r] += c; first.h[1][g] += c; first.h[2][b] += c;
      }
  // The parent's marginals minus the first half's are the second half's, which saves a walk over
  // its cells.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < kBins; ++i) second.h[k][i] = p.h[k][i] - first.h[k][i];
  // Empty outer slices are trimmed, so the next cut starts from occupied bins. No pixel is lost,
  // since a slice goes only when its marginal count is zero.
  for (Box* bx : {&first, &second}) {
    for (int k = 0; k < 3; ++k) {
      int l = bx->lo[k], u = bx->hi[k];
      while (l < u && bx->h[k][l] == 0) ++l;
      while (u > l && bx->h[k][u - 1] == 0) --u;
      bx->lo[k] = l;
      bx->hi[k] = u;
    }
    Stats(*bx);
  }
  return true;
}

// Builds the histogram, cuts boxes and then fills the palette and the lookup table. colorMap is
// written here only and not kept.
TBoxSplitter::TBoxSplitter(const TLXBitmap& bmp, int ncol, TRGB* colorMap) {
  fHist.assign(kBins * kBins * kBins, 0);
  for (auto& s : fSum) s.assign(kBins * kBins * kBins, 0);
  {
    TLXAccessScope ro(bmp, lxdRead);
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* p = static_cast<const uint8_t*>(bmp.GetScanlineRO(y));
      for (int x = 0; x < bmp.Width(); ++x, p += 3) {
        const int c = cell(p[2] >> 3, p[1] >> 3, p[0] >> 3);
        ++fHist[c];
        fSum[0][c] += p[2]; fSum[1][c] += p[1]; fSum[2][c] += p[0];
      }
    }
  }
  fN = (uint64_t)bmp.Width() * bmp.Height();

  fBoxes.reserve(ncol);
  Box start;
  start.count = fN;
  for (int r = 0; r < kBins; ++r)
    for (int g = 0; g < kBins; ++g)
      for (int b = 0; b < kBins; ++b)
        if (uint32_t c = fHist[cell(r, g, b)]) { start.h[0][r] += c; start.h[1][g] += c; start.h[2][b] += c; }
  Stats(start);
  fBoxes.push_back(start);

  // Each pass either adds a box or sets one error to zero, so the loop ends even when ncol cannot
  // be reached.
  while ((int)fBoxes.size() < ncol) {
    int chosen = -1;
    for (int i = 0; i < (int)fBoxes.size(); ++i)
      if (fBoxes[i].err > 0 && (chosen < 0 || fBoxes[i].err > fBoxes[chosen].err)) chosen = i;
    if (chosen < 0) break;
    Box bestFirst, bestSecond, f, s;
    double bestSum = kNoSplit;
    bool found = false;
    for (int axis = 0; axis < 3; ++axis) {
      if (!Split(fBoxes[chosen], axis, f, s)) continue;
      const double sum = f.err + s.err;
      if (sum < bestSum) { bestSum = sum; bestFirst = f; bestSecond = s; found = true; }
    }
    // A zero error takes this box out of later choices; without it the same box would be chosen
    // forever.
    if (!found) { fBoxes[chosen].err = 0; continue; }
    // The first half takes over the parent's slot, so the numbers of the other boxes stay put.
    fBoxes[chosen] = bestFirst;
    fBoxes.push_back(bestSecond);
  }

  // Each entry is the mean colour of the box's pixels. (The mean bin × 8 would be the
  // lower edge of a bin: about four levels too dark, and white unreachable.)
  fTable.fill(0);
  for (size_t i = 0; i < fBoxes.size(); ++i) {
    const Box& bx = fBoxes[i];
    uint64_t n = 0, sum[3] = {0, 0, 0};
    for (int r = bx.lo[0]; r < bx.hi[0]; ++r)
      for (int g = bx.lo[1]; g < bx.hi[1]; ++g)
        for (int b = bx.lo[2]; b < bx.hi[2]; ++b) {
          const int c = cell(r, g, b);
          // Cells trimmed out of every box keep index 0; they held no pixels of this image.
          fTable[c] = (uint8_t)i;
          n += fHist[c];
          for (int k = 0; k < 3; ++k) sum[k] += fSum[k][c];
        }
    if (n) {
      // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3. TRGB is filled blue
      // first, while fSum has red first.
      auto avg = [&](int k) { return uint8_t((sum[k] + n / 2) / n); };
      colorMap[i] = TRGB{avg(2), avg(1), avg(0)};
    }
  }
}

}  // namespace

std::unique_ptr<TLXQuantMethod> LXCreateBoxSplitter(const TLXBitmap& bmp24, int ncol, TRGB* colorMap) {
  return std::make_unique<TBoxSplitter>(bmp24, ncol, colorMap);
}
