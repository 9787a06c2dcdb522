#pragma once
// SVG drawings rendered by librsvg: at the size the file gives (at 96 dpi), scaled to fit the box
// the caller asks for (LoadToWidth/LoadToHeight) when there is one; transparent where the
// drawing leaves the canvas empty.
#include "codecs/codec_api.h"

bool SVGReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
