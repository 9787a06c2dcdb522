#pragma once
// Photoshop documents: the flattened composite image (read only).
#include "codecs/codec_api.h"

bool PSDReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
