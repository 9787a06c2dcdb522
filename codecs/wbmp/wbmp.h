#pragma once
// Wireless bitmaps (type 0): one bit per pixel, 1 is white, rows padded to whole bytes.
#include "codecs/codec_api.h"

bool WBMPReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
// Any image, reduced to black and white by the engine's usual conversion to 1 bit.
bool WBMPWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
