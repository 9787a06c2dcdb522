#pragma once
// HEIF images through libheif: HEIC (HEVC) and AVIF (AV1). Reading gives the primary image (frame
// 0) and the other top-level images (frames 1 on), turned upright as the file's transformations
// say, with their EXIF data; writing makes HEIC, or AVIF when the dictionary's "HEIF_Codec" is
// "av1", lossy at ImageQuality or lossless.
#include "codecs/codec_api.h"

bool HEIFReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
bool HEIFWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
int HEIFCountImages(TLXStream& s);
