// The NeuQuant neural-network quantizer (Dekker, 1994) with its published constants,
// sized to NCol neurons and sampling the image along a prime stride.
#include "codecs/quantizer/quantizer.h"
#include "model/convert_rows.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kCycles = 100;
constexpr int kNetBiasShift = 4;                 // colour values scaled by 16
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
// With equal gamma and beta shifts this is simply kIntBias, 65536.
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDec = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBShift = kAlphaBiasShift + kRadBiasShift;
constexpr int kAlphaRadBias = 1 << kAlphaRadBShift;
// Three channels differ by at most 3 * 255 = 765, so the first neuron measured in Search beats
// this start value.
constexpr int kMaxDistance = 1000;
constexpr int kPrimes[4] = {499, 491, 487, 503};

// The constructor trains the neurons, writes the palette and then sorts them by green for Search.
// Sorting moves neurons, so each carries its palette position in slot 3.
class TNeuQuant final : public TLXQuantMethod {
public:
  TNeuQuant(const TLXBitmap& bmp, int ncol, int quality, TRGB* colorMap);
  int Index(uint32_t rgb) override;
  int Colors() const override { return fN; }

private:
  int Contest(int b, int g, int r);
  void AlterSingle(int alpha, int i, int b, int g, int r);
  void AlterNeigh(int rad, int i, int b, int g, int r);
  void Learn(const TLXBitmap& bmp, int samplefac);
  void BuildIndex();
  int Search(int b, int g, int r) const;

  int fN;
  std::vector<std::array<int, 4>> fNet;  // b, g, r, index before sorting
  // fFreq is a running share of wins scaled by 65536, fBias the handicap derived from it, and
  // fRadPower the pull on a neighbour by its distance from the winner.
  std::vector<int> fFreq, fBias, fRadPower;
  int fGreenIndex[256] = {};
  std::vector<uint32_t> fCacheKey;
  std::vector<uint8_t> fCacheIndex;
};

TNeuQuant::TNeuQuant(const TLXBitmap& bmp, int ncol, int quality, TRGB* colorMap)
    : fN(ncol), fNet(ncol), fFreq(ncol), fBias(ncol), fRadPower(std::max(ncol >> 3, 1)) {
  for (int i = 0; i < fN; ++i) {
    // Neurons start evenly spaced on the gray diagonal: of 256, neuron 128 starts at 2048, which
    // is level 128 times 16.
    const int v = (i << (kNetBiasShift + 8)) / fN;
    fNet[i] = {v, v, v, i};
    fFreq[i] = kIntBias / fN;
    fBias[i] = 0;
  }
  const int64_t pixels = (int64_t)bmp.Width() * bmp.Height();
  Learn(bmp, LXNeuQuantSamplingFactor(quality, pixels));
  // Unbias, rounding, and write the palette in neuron order.
  for (int i = 0; i < fN; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Adding 8 before the shift rounds to nearest: 2040 becomes 128. BuildIndex uses green as an
      // array subscript, so the clamp to 0..255 has to come first.
      int v = (fNet[i][k] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift;
      fNet[i][k] = std::clamp(v, 0, 255);
    }
    // Must precede BuildIndex, which reorders fNet; slot 3 still names the position written here.
    colorMap[i] = TRGB{uint8_t(fNet[i][0]), uint8_t(fNet[i][1]), uint8_t(fNet[i][2])};
  }
  BuildIndex();
  // The filler has bits above the 24 of a colour, so an unused slot matches no masked colour.
  fCacheKey.assign(1 << 14, 0xFFFFFFFFu);
  fCacheIndex.assign(1 << 14, 0);
}

// Finds two winners: the nearest neuron, whose frequency and bias are updated, and the nearest
// after bias, which is returned for training. Neurons that seldom win gain bias and so get their
// turn.
int TNeuQuant::Contest(int b, int g, int r) {
  int bestd = 0x7FFFFFFF, bestbiasd = bestd, bestpos = -1, bestbiaspos = -1;
  for (int i = 0; i < fN; ++i) {
    const auto& n = fNet[i];
    int dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
    if (dist < bestd) { bestd = dist; bestpos = i; }
    // The shift by 12 brings the bias to the scale of colours. With 16 neurons the starting
    // frequency is 4096, so one decay adds 4 << 10 = 4096 to the bias and shortens this distance
    // by 1.
    const int biasdist = dist - (fBias[i] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) { bestbiasd = biasdist; bestbiaspos = i; }
    const int betafreq = fFreq[i] >> kBetaShift;
    fFreq[i] -= betafreq;
    fBias[i] += betafreq << kGammaShift;
  }
  fFreq[bestpos] += kBeta;
  // A win costs 65536 of bias, which lengthens later biased distances by 16, one colour level.
  fBias[bestpos] -= kBetaGamma;
  return bestbiaspos;
}

// Moves a neuron alpha / 1024 of the way to the pixel; at the initial alpha it lands exactly on
// it.
void TNeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  auto& n = fNet[i];
  n[0] -= (alpha * (n[0] - b)) / kInitAlpha;
  n[1] -= (alpha * (n[1] - g)) / kInitAlpha;
  n[2] -= (alpha * (n[2] - r)) / kInitAlpha;
}

void TNeuQuant::AlterNeigh(int rad, int i, int b, int g, int r) {
  // Both bounds are exclusive, so m stays below rad and within the powers that setRadPower filled.
  const int lo = std::max(i - rad, -1), hi = std::min(i + rad, fN);
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    const int64_t a = fRadPower[m++];
    if (j < hi) {
      auto& p = fNet[j++];
      p[0] -= int((a * (p[0] - b)) / kAlphaRadBias);
      p[1] -= int((a * (p[1] - g)) / kAlphaRadBias);
      p[2] -= int((a * (p[2] - r)) / kAlphaRadBias);
    }
    if (k > lo) {
      auto& p = fNet[k--];
      p[0] -= int((a * (p[0] - b)) / kAlphaRadBias);
      p[1] -= int((a * (p[1] - g)) / kAlphaRadBias);
      p[2] -= int((a * (p[2] - r)) / kAlphaRadBias);
    }
  }
}

// Shows the sampled pixels to the network while the learning rate and the neighbourhood shrink
// about every hundredth of the run, so early samples spread the neurons and late ones only adjust
// them.
void TNeuQuant::Learn(const TLXBitmap& bmp, int samplefac) {
  const int w = bmp.Width(), h = bmp.Height();
  const int64_t pixels = (int64_t)w * h;
  const int alphadec = 30 + (samplefac - 1) / 3;
  const int64_t samples = pixels / samplefac;
  // At least 1, since it is the divisor of the decay test below.
  const int64_t delta = std::max<int64_t>(samples / kCycles, 1);
  int alpha = kInitAlpha;
  // Kept in 1/64 steps so that it can shrink slowly: 256 neurons start at 2048, a radius of 32.
  // Below 16 neurons rad is 0 at once and only the winner moves.
  int radius = (fN >> 3) * kRadiusBias;
  int rad = radius >> kRadiusBiasShift;
  if (rad <= 1) rad = 0;
  auto setRadPower = [&] {
    if ((int)fRadPower.size() < rad + 1) fRadPower.resize(rad + 1);
    // The pull falls off with the square of the distance: at rad 32 and alpha 1024, neuron 16 gets
    // 1024 * 192, three quarters of kAlphaRadBias.
    for (int j = 0; j < rad; ++j) fRadPower[j] = alpha * (((rad * rad - j * j) * kRadBias) / (rad * rad));
  };
  setRadPower();

  int step = kPrimes[3];
  // A prime that does not divide the pixel count makes the stride visit every pixel before one
  // repeats, so no pixel is sampled twice.
  for (int pr : kPrimes)
    if ((3 * pixels) % pr != 0) { step = pr; break; }

  TLXAccessScope ro(bmp, lxdRead);
  int64_t pos = 0;
  for (int64_t i = 0; i < samples;) {
    const int y = (int)((pos / w) % h), x = (int)(pos % w);
    const uint8_t* p = static_cast<const uint8_t*>(bmp.GetScanlineRO(y)) + 3 * x;
    const int b = p[0] << kNetBiasShift, g = p[1] << kNetBiasShift, r = p[2] << kNetBiasShift;
    const int j = Contest(b, g, r);
    AlterSingle(alpha, j, b, g, r);
    if (rad) AlterNeigh(rad, j, b, g, r);
    pos = (pos + step) % pixels;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      // The powers depend on both alpha and rad, so they are rebuilt after every decay.
      setRadPower();
    }
  }
}

// Selection sort by green, recording for each green value where Search starts: the middle of the
// neurons with that green, or the next higher one if there is none. Sorted greens 10, 10, 40 give
// start 1 for green 10, 2 for 11..39 and 2 from 40 up.
void TNeuQuant::BuildIndex() {
  int previouscol = 0, startpos = 0;
  for (int i = 0; i < fN; ++i) {
    int smallpos = i, smallval = fNet[i][1];
    for (int j = i + 1; j < fN; ++j)
      if (fNet[j][1] < smallval) { smallpos = j; smallval = fNet[j][1]; }
    if (smallpos != i) std::swap(fNet[i], fNet[smallpos]);
    if (smallval != previouscol) {
      fGreenIndex[previouscol] = (startpos + i) >> 1;
      for (int j = previouscol + 1; j < smallval; ++j) fGreenIndex[j] = i;
      previouscol = smallval;
      startpos = i;
    }
  }
  const int maxpos = fN - 1;
  fGreenIndex[previouscol] = (startpos + maxpos) >> 1;
  for (int j = previouscol + 1; j < 256; ++j) fGreenIndex[j] = maxpos;
}

// Walks outward both ways from the starting neuron. As the net is sorted by green, a side ends
// once its green difference alone reaches the best distance. Blue and red are added one at a time
// to drop poor candidates early.
int TNeuQuant::Search(int b, int g, int r) const {
  int bestd = kMaxDistance, best = -1;
  int i = fGreenIndex[g], j = i - 1;
  while (i < fN || j >= 0) {
    if (i < fN) {
      const auto& p = fNet[i];
      int dist = p[1] - g;
      if (dist >= bestd) i = fN;
      else {
        ++i;
        // Negative when the colour's green is above that of every neuron, since the start is then
        // the last one.
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) { bestd = dist; best = p[3]; }
        }
      }
    }
    if (j >= 0) {
      const auto& p = fNet[j];
      int dist = g - p[1];
      if (dist >= bestd) j = -1;
      else {
        --j;
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) { bestd = dist; best = p[3]; }
        }
      }
    }
  }
  return best < 0 ? 0 : best;
}

int TNeuQuant::Index(uint32_t rgb) {
  // A direct-mapped cache of 16384 slots. The whole colour is compared, so two colours sharing a
  // slot only cost another search. Lookups write to it, so threads sharing one object need their
  // own lock.
  const uint32_t slot = ((rgb * 2654435761u) >> 7) & ((1u << 14) - 1);
  if (fCacheKey[slot] == rgb) return fCacheIndex[slot];
  const int idx = Search(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
  fCacheKey[slot] = rgb;
  fCacheIndex[slot] = (uint8_t)idx;
  return idx;
}

}  // namespace

int LXNeuQuantSamplingFactor(int quality, int64_t pixels) {
  // Quality 100 samples every pixel, 50 gives 1 + 14 = 15, and 0 gives 30.
  if (quality >= 0) return 1 + (int)std::trunc((100 - std::min(quality, 100)) / 100.0 * 29);
  if (pixels < 2000) return 1;
  // The factor grows with the image: 150000 pixels give 13 + 2 = 15, and from about 320000 pixels
  // on it stays at 30.
  const double f = std::nearbyint((13.0 * pixels - 26000) / 148000 + 2);
  return (int)std::clamp(f, 1.0, 30.0);
}

std::unique_ptr<TLXQuantMethod> LXCreateNeuQuant(const TLXBitmap& bmp24, int ncol, int quality, TRGB* colorMap) {
  return std::make_unique<TNeuQuant>(bmp24, ncol, quality, colorMap);
}
