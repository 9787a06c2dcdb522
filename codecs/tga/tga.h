#pragma once
// Targa images: colour-mapped, true-colour and grey, raw or run-length coded, any origin, with
// the version 2 extension area (author, comments, date, aspect ratio, gamma, alpha kind).
#include "codecs/codec_api.h"

bool TGAReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
// Grey images as 8-bit grey, palette images colour-mapped, the rest as 24-bit (32 with an alpha
// channel); run-length coded when TGA_Compressed.
bool TGAWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
