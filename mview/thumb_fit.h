#pragma once
// The thumbnail fit (which size an image gets inside a box, with optional clipping) and the
// resampling of any bitmap into display pixels.
#include "model/bitmap.h"
#include <cstdint>
#include <functional>

struct TLXFitResult {
  int SW = 0, SH = 0;  // scaled size
  int VW = 0, VH = 0;  // visible size (scaled size cut to the box when clipping)
  bool operator==(const TLXFitResult&) const = default;
};

// Fits W x H into BW x BH. clipping 0 = none; up to 100 percent of the longer side may be cut.
// Rounding is to nearest, halves to even; sizes are clamped instead of overflowing.
TLXFitResult LXThumbnailFit(int64_t W, int64_t H, int64_t BW, int64_t BH, int clipping);

// Resamples src (any pixel format, alpha when useAlpha and src has a channel) to dw x dh
// premultiplied B, G, R, A pixels; row(y) gives the destination of row y (dw * 4 bytes).
// Shrinking averages the covered area, enlarging is bilinear. src is only read.
bool LXResampleToBGRA(TLXBitmap& src, int dw, int dh, bool useAlpha, const std::function<uint8_t*(int y)>& row);
// The same from a part of src (cropping around a centre is done by the caller).
bool LXResampleRectToBGRA(TLXBitmap& src, double sx, double sy, double sw, double sh, int dw, int dh,
                          bool useAlpha, const std::function<uint8_t*(int y)>& row);

// The reduced copy stored under lxtThumb: an lx24RGB bitmap of dw x dh (with a resampled alpha
// channel when src has one; fully transparent pixels get grey 128). src is never changed.
// A filter other than rfNone resamples with that filter instead (1-bit sources excepted).
bool LXMakeReducedCopy(TLXBitmap& src, int dw, int dh, TLXBitmap& out, TResampleFilter filter = rfNone);
