#pragma once
// Decoding of the strips and tiles of one page into a bitmap.
#include "codecs/tiff/tiff_page.h"
#include "model/bitmap.h"
#include "model/progress.h"

// bmp is allocated by the caller at the page size (or one tile's size when tile >= 0) in its
// chosen format; alpha (optional) at the same size. Returns false after progress.Fail on bad data;
// what was decoded stays in the bitmap.
bool LXTIFFDecodePixels(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, TLXBitmap& bmp, TLXBitmap* alpha,
                        int tile, TProgressRec& progress);
// Compression 6 and 7 (JPEG strips and tiles, old-style interchange streams).
bool LXTIFFDecodeJPEG(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, TLXBitmap& bmp, int tile,
                      TProgressRec& progress);
bool LXTIFFDecodeOldJPEG(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, TLXBitmap& bmp,
                         TProgressRec& progress);
