/*
 * Resizes an image in two one-dimensional passes. LXResample picks a kernel, and computeTaps lists
 * for each output column and row the input samples that contribute and their weights. For each
 * output row, source rows pass through loadRow and horizontal into a ring of float rows, which are
 * then combined vertically and handed to storeRow. Samples stay in float between loadRow and
 * storeRow, so rounding and clamping happen once. The tables and the ring belong to a single call,
 * so calls share no state.
 */
#include "platform/proc/resample.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) {
  if (x == 0) return 1;
  x *= kPi;
  return std::sin(x) / x;
}

// Distance from the centre, in unscaled kernel units, beyond which kernelValue gives 0. The two
// must agree: a smaller figure here would cut off the kernel's tails.
double kernelSupport(TLXKernel k) {
  switch (k) {
    case TLXKernel::Box: return 0.5;
    case TLXKernel::Triangle:
    case TLXKernel::Hermite: return 1;
    case TLXKernel::Bell: return 1.5;
    case TLXKernel::BSpline:
    case TLXKernel::Mitchell:
    case TLXKernel::CatmullRom: return 2;
    case TLXKernel::Lanczos3: return 3;
    default: return 0.5;
  }
}

// The kernels are symmetric, so only the distance matters. The values need not sum to 1 over the
// samples, because computeTaps divides by their sum.
double kernelValue(TLXKernel k, double x) {
  x = std::fabs(x);
  switch (k) {
    case TLXKernel::Box: return x <= 0.5 ? 1 : 0;
    case TLXKernel::Triangle: return x < 1 ? 1 - x : 0;
    case TLXKernel::Hermite: return x < 1 ? (2 * x - 3) * x * x + 1 : 0;
    case TLXKernel::Bell:
      if (x < 0.5) return 0.75 - x * x;
      if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
      return 0;
    case TLXKernel::BSpline:
      if (x < 1) return (0.5 * x - 1) * x * x + 2.0 / 3;
      if (x < 2) { x = 2 - x; return x * x * x / 6; }
      return 0;
    case TLXKernel::Lanczos3: return x < 3 ? sinc(x) * sinc(x / 3) : 0;
    case TLXKernel::Mitchell: {
      // Both cubic pieces give 1/18 at x = 1, so the curve has no step there.
      constexpr double B = 1.0 / 3, C = 1.0 / 3;
      if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
      if (x < 2) return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
      return 0;
    }
    case TLXKernel::CatmullRom: {
      // The curve is 1 at 0 and 0 at distances 1 and 2, so resampling to the same size keeps the
      // samples unchanged.
      constexpr double a = -0.5;
      if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
      if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
      return 0;
    }
    default: return 0;
  }
}

// For each output position: the first input index, the count, and (for filters) the weights.
struct Taps {
  std::vector<int> start, count;
  std::vector<float> weights;  // count[i] weights from offset i * stride
  int stride = 0;
};

// Works on one axis; in and out must be positive, which LXResample checks first. Nearest, Min and
// Max leave weights empty and stride 0, so their taps must not reach filterRow.
Taps computeTaps(int in, int out, TLXKernel k) {
  Taps t;
  t.start.resize(out);
  t.count.resize(out);
  const double scale = double(in) / out;
  if (k == TLXKernel::Nearest) {
    for (int i = 0; i < out; ++i) {
      // Samples at the output pixel's centre: 4 pixels reduced to 2 take inputs 1 and 3.
      t.start[i] = std::clamp((int)std::floor((i + 0.5) * scale), 0, in - 1);
      t.count[i] = 1;
    }
    return t;
  }
  if (k == TLXKernel::Min || k == TLXKernel::Max) {
    // Projections: every input pixel the output pixel covers (at least one).
    for (int i = 0; i < out; ++i) {
      int a = std::clamp((int)std::floor(i * scale), 0, in - 1);
      // Partly covered pixels count in full, so neighbours can share one: 5 pixels reduced to 2
      // give the ranges 0 to 2 and 2 to 4.
      int b = std::clamp((int)std::ceil((i + 1) * scale), a + 1, in);
      t.start[i] = a;
      t.count[i] = b - a;
    }
    return t;
  }
  // When shrinking, the kernel is stretched by the scale so that it spans the input being merged;
  // when enlarging, it keeps its own width.
  const double filterScale = std::max(scale, 1.0);
  const double support = kernelSupport(k) * filterScale;
  t.stride = (int)std::ceil(support) * 2 + 1;
  t.weights.assign((size_t)out * t.stride, 0.f);
  for (int i = 0; i < out; ++i) {
    const double center = (i + 0.5) * scale;
    // The window is [xmin, xmax), cut at the image edges. Dividing by the sum of the remaining
    // weights keeps a flat area flat there. Triangle from 4 to 2 pixels has centre 1 and support 2
    // for output 0, so inputs 0, 1 and 2 weigh 0.75, 0.75 and 0.25, stored as 3/7, 3/7 and 1/7.
    int xmin = std::max((int)std::floor(center - support + 0.5), 0);
    int xmax = std::min((int)std::floor(center + support + 0.5), in);
    if (xmax - xmin > t.stride) xmax = xmin + t.stride;
    double sum = 0;
    std::vector<double> w((size_t)std::max(xmax - xmin, 0));
    for (int x = xmin; x < xmax; ++x) sum += w[x - xmin] = kernelValue(k, (x - center + 0.5) / filterScale);
    if (sum == 0) {  // the window fell between samples: take the nearest one
      xmin = std::clamp((int)std::floor(center), 0, in - 1);
      xmax = xmin + 1;
      w.assign(1, 1.0);
      sum = 1;
    }
    // Trim zero weights at both ends.
    int a = 0, b = (int)w.size();
    while (a < b && w[a] == 0) ++a;
    while (b > a && w[b - 1] == 0) --b;
    // Trimming also lowers the largest count, which sets the ring's size: Triangle at equal size
    // keeps one tap instead of two.
    t.start[i] = xmin + a;
    t.count[i] = b - a;
    for (int j = a; j < b; ++j) t.weights[(size_t)i * t.stride + (j - a)] = float(w[j] / sum);
  }
  return t;
}

// Converts one source row into floats.
void loadRow(const void* p, float* out, int n, TLXSampleType type, int channels, uint32_t signedMask,
             const float* lut8) {
  switch (type) {
    case TLXSampleType::U8: {
      auto* s = static_cast<const uint8_t*>(p);
      if (!signedMask) {
        for (int i = 0; i < n; ++i) out[i] = lut8[s[i]];
      } else {
        // Here n counts samples, not pixels, so i % channels is the channel. Byte 255 in a signed
        // channel loads as -1, which lets values on both sides of zero blend correctly.
        for (int i = 0; i < n; ++i)
          out[i] = (signedMask >> (i % channels)) & 1 ? float(int8_t(s[i])) : lut8[s[i]];
      }
      break;
    }
    case TLXSampleType::U16: {
      auto* s = static_cast<const uint8_t*>(p);
      // memcpy reads each sample without requiring the row to be 2-byte aligned.
      for (int i = 0; i < n; ++i) { uint16_t v; std::memcpy(&v, s + 2 * i, 2); out[i] = float(v); }
      break;
    }
    case TLXSampleType::F32: std::memcpy(out, p, sizeof(float) * (size_t)n); break;
  }
}

// Kernels with negative lobes can overshoot the input range, so integer types are clamped; F32
// keeps the overshoot.
void storeRow(const float* in, void* p, int n, TLXSampleType type, int channels, uint32_t signedMask) {
  switch (type) {
    case TLXSampleType::U8: {
      auto* d = static_cast<uint8_t*>(p);
      for (int i = 0; i < n; ++i) {
        if (signedMask && ((signedMask >> (i % channels)) & 1)) {
          d[i] = uint8_t(int8_t(std::clamp(std::lround(in[i]), -128l, 127l)));
        } else {
          float v = in[i] + 0.5f;
          d[i] = v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v);
        }
      }
      break;
    }
    case TLXSampleType::U16: {
      auto* d = static_cast<uint8_t*>(p);
      for (int i = 0; i < n; ++i) {
        float v = in[i] + 0.5f;
        uint16_t u = v <= 0 ? 0 : v >= 65535 ? 65535 : uint16_t(v);
        std::memcpy(d + 2 * i, &u, 2);
      }
      break;
    }
    case TLXSampleType::F32: std::memcpy(p, in, sizeof(float) * (size_t)n); break;
  }
}

// A positive CH fixes the channel count at compile time for the inner loops. CH 0 uses chRuntime
// with room for 8 sums, which is why LXResample rejects more channels.
template <int CH>
void filterRow(const float* in, float* out, const Taps& t, int outW, int chRuntime) {
  const int ch = CH > 0 ? CH : chRuntime;
  for (int x = 0; x < outW; ++x) {
    const float* w = t.weights.data() + (size_t)x * t.stride;
    const float* s = in + (size_t)t.start[x] * ch;
    float acc[CH > 0 ? CH : 8] = {};
    const int n = t.count[x];
    for (int k = 0; k < n; ++k, s += ch)
      for (int c = 0; c < ch; ++c) acc[c] += w[k] * s[c];
    for (int c = 0; c < ch; ++c) out[(size_t)x * ch + c] = acc[c];
  }
}

void horizontal(const float* in, float* out, const Taps& t, int outW, int ch, TLXKernel k) {
  if (k == TLXKernel::Nearest || k == TLXKernel::Min || k == TLXKernel::Max) {
    for (int x = 0; x < outW; ++x) {
      const float* s = in + (size_t)t.start[x] * ch;
      for (int c = 0; c < ch; ++c) {
        // Each count is at least 1, so the first sample can seed the minimum or maximum.
        float v = s[c];
        for (int j = 1; j < t.count[x]; ++j) {
          float u = s[(size_t)j * ch + c];
          v = k == TLXKernel::Min ? std::min(v, u) : std::max(v, u);
        }
        out[(size_t)x * ch + c] = v;
      }
    }
    return;
  }
  switch (ch) {
    case 1: filterRow<1>(in, out, t, outW, ch); break;
    case 3: filterRow<3>(in, out, t, outW, ch); break;
    case 4: filterRow<4>(in, out, t, outW, ch); break;
    default: filterRow<0>(in, out, t, outW, ch); break;
  }
}

}  // namespace

// rfNone still resamples, as Nearest; a value outside the enum falls through to Triangle.
TLXKernel LXKernelOf(TResampleFilter f) {
  switch (f) {
    case rfNone:
    case rfNearest:
    case rfWICNearestNeighbor: return TLXKernel::Nearest;
    case rfTriangle:
    case rfLinear:
    case rfFastLinear:
    case rfBilinear:
    case rfWICLinear: return TLXKernel::Triangle;
    case rfHermite: return TLXKernel::Hermite;
    case rfBell: return TLXKernel::Bell;
    case rfBSpline: return TLXKernel::BSpline;
    case rfLanczos3:
    case rfWICCubicHQ: return TLXKernel::Lanczos3;
    case rfMitchell: return TLXKernel::Mitchell;
    case rfBicubic:
    case rfWICCubic: return TLXKernel::CatmullRom;
    case rfWICFant: return TLXKernel::Box;
    case rfProjectBW: return TLXKernel::Min;
    case rfProjectWB: return TLXKernel::Max;
  }
  return TLXKernel::Triangle;
}

bool LXResample(const TLXResampleSource& src, const TLXResampleTarget& dst, TResampleFilter filter,
                const TLXResampleProgress& progress) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0 || src.channels <= 0 ||
      src.channels > 8 || !src.row || !dst.row)
    return false;
  const TLXKernel k = LXKernelOf(filter);
  const int ch = src.channels;
  const Taps tx = computeTaps(src.width, dst.width, k);
  const Taps ty = computeTaps(src.height, dst.height, k);
  // The ring holds as many rows as the neediest output row uses. Consecutive rows, no more than
  // that many, land in different slots under y % ring.
  int ring = 1;
  for (int c : ty.count) ring = std::max(ring, c);

  float lut8[256];
  for (int i = 0; i < 256; ++i) lut8[i] = float(i);
  const size_t inN = (size_t)src.width * ch, outN = (size_t)dst.width * ch;
  std::vector<float> inRow(inN), acc(outN);
  std::vector<float> rows((size_t)ring * outN);
  std::vector<int> rowOf(ring, -1);  // source row held by each ring slot

  // Returns source row y already filtered horizontally, reading it only if its slot holds another
  // row. Rows shared by successive output rows are thus reused while they stay in the ring.
  auto filtered = [&](int y) -> const float* {
    float* slot = rows.data() + (size_t)(y % ring) * outN;
    if (rowOf[y % ring] != y) {
      const void* p = src.row(y);
      // A null source row counts as zeros rather than as a failure.
      if (!p) std::fill(inRow.begin(), inRow.end(), 0.f);
      else loadRow(p, inRow.data(), (int)inN, src.type, ch, src.signedChannels, lut8);
      horizontal(inRow.data(), slot, tx, dst.width, ch, k);
      rowOf[y % ring] = y;
    }
    return slot;
  };

  int lastPer = -1;
  for (int y = 0; y < dst.height; ++y) {
    const int s0 = ty.start[y], n = ty.count[y];
    // Fill the ring in increasing row order so that no needed row is overwritten.
    for (int j = 0; j < n; ++j) filtered(s0 + j);
    if (k == TLXKernel::Nearest || k == TLXKernel::Min || k == TLXKernel::Max) {
      // Taking the minimum or maximum of the row results gives the same answer as scanning the
      // whole covered rectangle.
      std::memcpy(acc.data(), filtered(s0), outN * sizeof(float));
      for (int j = 1; j < n; ++j) {
        const float* r = filtered(s0 + j);
        for (size_t i = 0; i < outN; ++i) acc[i] = k == TLXKernel::Min ? std::min(acc[i], r[i]) : std::max(acc[i], r[i]);
      }
    } else {
      std::fill(acc.begin(), acc.end(), 0.f);
      const float* w = ty.weights.data() + (size_t)y * ty.stride;
      for (int j = 0; j < n; ++j) {
        const float* r = filtered(s0 + j);
        const float wj = w[j];
        for (size_t i = 0; i < outN; ++i) acc[i] += wj * r[i];
      }
    }
    void* out = dst.row(y);
    if (out) storeRow(acc.data(), out, (int)outN, src.type, ch, src.signedChannels);
    if (progress) {
      // The 64-bit product cannot overflow for tall images. With 3 rows the reports are 33, 66 and
      // 100; a stop request leaves the rows stored so far in the target.
      int per = int((int64_t)(y + 1) * 100 / dst.height);
      if (per != lastPer) {
        lastPer = per;
        if (!progress(per)) return false;
      }
    }
  }
  return true;
}
