#pragma once
// The pictures the view draws for an entry whose image is still loading or whose file cannot
// be shown. They are compiled into the library (no file is looked up at run time).
#include "model/bitmap.h"

enum TLXBuiltinPicture { lxbpLoading, lxbpMissing };
// Decoded once per process; never null (an empty bitmap only if decoding failed).
const TLXBitmap& LXBuiltinPicture(TLXBuiltinPicture which);
