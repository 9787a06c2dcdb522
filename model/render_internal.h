#pragma once
// Pieces of the renderer shared between its files (internal to model/).
#include "model/render.h"

// Combines source s with destination d (both b, g, r) into out; y is the destination row
// (the interlaced stereo operations take alternate rows).
void LXBlendPixel(TLXRenderOperation op, const uint8_t* s, const uint8_t* d, uint8_t* out, int y);

#include <functional>
// Resamples a srcW × srcH raster of 1 or 3 bytes per pixel, delivered row by row by
// fetch, into dst (already allocated at the target size, lx8g or lx24RGB).
void LXResampleRows(int srcW, int srcH, int channels, const std::function<void(int sy, uint8_t* row)>& fetch,
                    TLXBitmap& dst, TResampleFilter filter);
