// Filtered rendering resamples through the platform's separable resampler, rows
// delivered one at a time, so sources in any storage need no full copy.
#include "model/bitmap.h"
#include "model/convert_rows.h"
#include "model/render_internal.h"
#include "platform/proc/resample.h"
#include <algorithm>
#include <vector>

// One row buffer serves the whole source, so the pointer returned by s.row is overwritten when the
// next row is fetched. The target size comes from dst, which must therefore be allocated
// beforehand.
void LXResampleRows(int srcW, int srcH, int ch, const std::function<void(int, uint8_t*)>& fetch, TLXBitmap& dst,
                    TResampleFilter filter) {
  std::vector<uint8_t> row((size_t)srcW * ch);
  TLXResampleSource s;
  s.width = srcW;
  s.height = srcH;
  s.channels = ch;
  s.type = TLXSampleType::U8;
  s.row = [&](int y) -> const void* {
    fetch(y, row.data());
    return row.data();
  };
  TLXResampleTarget t;
  t.width = dst.Width();
  t.height = dst.Height();
  t.row = [&](int y) -> void* { return dst.GetScanline(y); };
  // Held until LXResample returns, because t.row hands out pointers into dst's rows while it runs.
  TLXAccessScope wo(dst, lxdWrite);
  LXResample(s, t, filter);
}

bool LXRenderResample(const TLXBitmap& src, TLXBitmap& dst, int width, int height, TResampleFilter filter) {
  const TLXPixelFormat pf = src.PixelFormat();
  // src and dst must differ, since dst is allocated anew before the first source row is read.
  if (src.IsEmpty() || width <= 0 || height <= 0 || (pf != lx24RGB && pf != lx8g) || &src == &dst) return false;
  if (!dst.Allocate(width, height, pf)) return false;
  const int ch = pf == lx24RGB ? 3 : 1;
  TLXAccessScope ro(src, lxdRead);
  LXResampleRows(src.Width(), src.Height(), ch,
                 [&](int sy, uint8_t* row) {
                   // Copies the pixel bytes only, without row padding: a 5-pixel lx24RGB row is 15
                   // bytes.
                   std::copy_n(static_cast<const uint8_t*>(src.GetScanlineRO(sy)), (size_t)src.Width() * ch, row);
                 },
                 dst, filter);
  return true;
}
