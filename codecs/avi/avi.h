#pragma once
// RIFF AVI video files: the first video stream's frames, uncompressed (8, 24 or 32 bits) or
// Motion JPEG, read one at a time through the index; written uncompressed or as Motion JPEG.
#include "codecs/codec_api.h"

bool LXAVIRead(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr, bool paramsOnly);
int LXAVICount(TLXStream& s);
// The frame delay comes from the first image's AVI_FrameDelayTime (milliseconds; 100 when 0),
// the codec from its AVI_Codec.
bool LXAVIWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr);
