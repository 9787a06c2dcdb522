#pragma once
// JPEG 2000 files over OpenJPEG: JP2 (boxed) and J2K (bare codestream), read into lx8g,
// lx16g, lx24RGB or lx48RGB (alpha into the alpha channel) and written from those formats,
// lossless (reversible 5/3) or lossy at a compression rate.
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"

bool J2KIsJP2(TLXStream& s);
bool J2KIsCodestream(TLXStream& s);
// jp2: the boxed file format; otherwise a bare codestream.
bool J2KReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly, bool jp2);
bool J2KWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool jp2);

void LXRegisterJ2KCodecs();
