#pragma once
// Portable pixmaps: PBM, PGM and PPM in their plain (P1-P3) and raw (P4-P6) forms, and PAM (P7)
// with grey, RGB and their alpha tuple types; samples up to 16 bits.
#include "codecs/codec_api.h"

bool PXMReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
// 1-bit images as P4, grey as P5, colour as P6 (16-bit when the bitmap has 16-bit samples), and
// anything with an alpha channel as P7; PXM_Comments become comment lines.
bool PXMWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
