#pragma once
// Camera raw files through LibRaw: the embedded preview when RAW_GetEmbeddedJpeg asks for it (or
// a reduced load is asked for and the preview covers it), otherwise the full development with
// the RAW_* parameters; EXIF values from the file; the image turned upright.
#include "codecs/codec_api.h"

bool RAWReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
