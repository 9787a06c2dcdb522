#pragma once
// PNG files over libpng: every colour type and bit depth into a bitmap (alpha into its alpha
// channel), and bitmaps of every pixel format into PNG (palette, gray or RGB, 8 or 16 bits,
// with or without alpha), with text chunks, resolution and colour profile.
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"

// Fills metadata from the chunks (eXIf, text forms, iCCP); the position is restored.
bool PNGScanChunks(TLXStream& s, TIOParams& params);
bool PNGReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly);
bool PNGWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress);
bool PNGIsSignature(TLXStream& s);

void LXRegisterPngCodec();
