#pragma once
// WebP images through libwebp: still images (lossy, lossless, with alpha) and the frames of
// animations, composed as a viewer shows them; writing lossy or lossless still images.
#include "codecs/codec_api.h"

// Frame params.ImageIndex of the file (0 for a still image).
bool WebPReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
// Lossless when params.Lossless, else lossy at params.ImageQuality; alpha kept.
bool WebPWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
int WebPCountFrames(TLXStream& s);
