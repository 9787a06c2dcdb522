#pragma once
// A separable resampler serving every TResampleFilter.
// Rows are read and written through callbacks one at a time, so images in any storage
// (memory, fragments, temporary files) can be resampled without a full copy; only the rows
// the vertical filter needs are kept, filtered horizontally, in a ring.
#include "platform/proc/resample_filter.h"
#include <cstdint>
#include <functional>

enum class TLXSampleType { U8, U16, F32 };

struct TLXResampleSource {
  int width = 0, height = 0;
  int channels = 1;  // interleaved samples per pixel
  TLXSampleType type = TLXSampleType::U8;
  uint32_t signedChannels = 0;  // bit c: U8 channel c holds a signed byte (L*a*b* a and b)
  // Row y of the source; the pointer needs to stay valid only until the next call.
  std::function<const void*(int y)> row;
};

struct TLXResampleTarget {
  int width = 0, height = 0;  // same channels and sample type as the source
  std::function<void*(int y)> row;
};

// Percent done (0..100, only when it changes); return false to stop.
using TLXResampleProgress = std::function<bool(int percent)>;

// False for invalid sizes, a missing callback or when progress asked to stop.
bool LXResample(const TLXResampleSource& src, const TLXResampleTarget& dst, TResampleFilter filter,
                const TLXResampleProgress& progress = {});

// The filter a TResampleFilter is computed with (the system-imaging names map to their
// nearest equivalents).
enum class TLXKernel { Nearest, Box, Triangle, Hermite, Bell, BSpline, Lanczos3, Mitchell, CatmullRom, Min, Max };
TLXKernel LXKernelOf(TResampleFilter f);
