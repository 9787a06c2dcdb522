/*
 * Turns rows of samples into differences from the pixel to the left, and back, in place. The
 * integer pair works on whole samples; the floating-point pair works on bytes regrouped into
 * planes and needs a scratch buffer. Encoding and decoding are exact inverses because the sums
 * wrap around in unsigned arithmetic. The first pixel has no left neighbour and is stored as it
 * is.
 */
#include "codecs/common/predictor.h"
#include <bit>
#include <cstring>

namespace {
// Goes left to right so that the left neighbour is already restored when it is added. Samples pass
// through memcpy because row need not be aligned for T.
template <typename T>
void accumulate(uint8_t* row, int64_t width, int samples) {
  const int64_t n = width * samples;
  for (int64_t i = samples; i < n; ++i) {
    T a, b;
    std::memcpy(&a, row + (i - samples) * sizeof(T), sizeof(T));
    std::memcpy(&b, row + i * sizeof(T), sizeof(T));
    b = (T)(a + b);
    std::memcpy(row + i * sizeof(T), &b, sizeof(T));
  }
}

// Goes right to left so that the left neighbour still holds its original value. With one 8-bit
// sample per pixel, 10 12 11 becomes 10 2 255, and decoding gives 12 + 255 = 267, which wraps to
// 11.
template <typename T>
void difference(uint8_t* row, int64_t width, int samples) {
  for (int64_t i = width * samples - 1; i >= samples; --i) {
    T a, b;
    std::memcpy(&a, row + (i - samples) * sizeof(T), sizeof(T));
    std::memcpy(&b, row + i * sizeof(T), sizeof(T));
    b = (T)(b - a);
    std::memcpy(row + i * sizeof(T), &b, sizeof(T));
  }
}
}  // namespace

bool LXHorizontalPredictorDecode(uint8_t* row, int64_t width, int samples, int bitsPerSample) {
  // A row of one pixel is the same in both forms, so this succeeds before the depth is looked at.
  if (width < 2 || samples < 1) return true;
  switch (bitsPerSample) {
    case 8: {
      // The running sums of the common layouts stay in registers; others go through memory.
      const int64_t n = width * samples;
      if (samples == 1) {
        uint8_t a = row[0];
        for (int64_t i = 1; i < n; ++i) row[i] = a = (uint8_t)(a + row[i]);
      } else if (samples == 3) {
        uint8_t r = row[0], g = row[1], b = row[2];
        for (int64_t i = 3; i < n; i += 3) {
          row[i] = r = (uint8_t)(r + row[i]);
          row[i + 1] = g = (uint8_t)(g + row[i + 1]);
          row[i + 2] = b = (uint8_t)(b + row[i + 2]);
        }
      } else if (samples == 4) {
        uint8_t r = row[0], g = row[1], b = row[2], a = row[3];
        for (int64_t i = 4; i < n; i += 4) {
          row[i] = r = (uint8_t)(r + row[i]);
          row[i + 1] = g = (uint8_t)(g + row[i + 1]);
          row[i + 2] = b = (uint8_t)(b + row[i + 2]);
          row[i + 3] = a = (uint8_t)(a + row[i + 3]);
        }
      } else {
        for (int64_t i = samples; i < n; ++i) row[i] = (uint8_t)(row[i] + row[i - samples]);
      }
      return true;
    }
    case 16: accumulate<uint16_t>(row, width, samples); return true;
    case 32: accumulate<uint32_t>(row, width, samples); return true;
    case 64: accumulate<uint64_t>(row, width, samples); return true;
    default: return false;
  }
}

bool LXHorizontalPredictorEncode(uint8_t* row, int64_t width, int samples, int bitsPerSample) {
  if (width < 2 || samples < 1) return true;
  switch (bitsPerSample) {
    case 8: difference<uint8_t>(row, width, samples); return true;
    case 16: difference<uint16_t>(row, width, samples); return true;
    case 32: difference<uint32_t>(row, width, samples); return true;
    case 64: difference<uint64_t>(row, width, samples); return true;
    default: return false;
  }
}

// The encoded row holds the bytes of every sample split into planes, most significant byte plane
// first, and the planes summed horizontally with a stride of `samples` bytes.
bool LXFloatPredictorDecode(uint8_t* row, int64_t width, int samples, int bps, uint8_t* tmp) {
  if (bps != 2 && bps != 4 && bps != 8) return false;
  const int64_t wc = width * samples, n = wc * bps;
  // The sum runs through all n bytes without restarting at a plane boundary; the encoder
  // differences across the boundaries in the same way.
  for (int64_t i = samples; i < n; ++i) row[i] = (uint8_t)(row[i] + row[i - samples]);
  std::memcpy(tmp, row, (size_t)n);
  const bool little = std::endian::native == std::endian::little;
  // On a little-endian host the first plane supplies the last byte of a sample. With 4-byte
  // samples and wc = 2, byte 0 of sample 1 comes from tmp[3 * 2 + 1].
  for (int64_t c = 0; c < wc; ++c)
    for (int b = 0; b < bps; ++b)
      row[c * bps + b] = tmp[(little ? bps - 1 - b : b) * wc + c];
  return true;
}

bool LXFloatPredictorEncode(uint8_t* row, int64_t width, int samples, int bps, uint8_t* tmp) {
  if (bps != 2 && bps != 4 && bps != 8) return false;
  const int64_t wc = width * samples, n = wc * bps;
  const bool little = std::endian::native == std::endian::little;
  for (int64_t c = 0; c < wc; ++c)
    for (int b = 0; b < bps; ++b)
      tmp[(little ? bps - 1 - b : b) * wc + c] = row[c * bps + b];
  // The planes must be complete before differencing, and the backward order keeps each left
  // neighbour unchanged until it has been used.
  for (int64_t i = n - 1; i >= samples; --i) tmp[i] = (uint8_t)(tmp[i] - tmp[i - samples]);
  std::memcpy(row, tmp, (size_t)n);
  return true;
}
