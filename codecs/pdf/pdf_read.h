#pragma once
// PDF pages as images, rendered by poppler: the page count is the frame count, and a page is
// drawn at the size the caller asks for (LoadToWidth/LoadToHeight as a box) or at 150 dpi.
#include "codecs/codec_api.h"

bool PDFReadPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
int PDFCountPages(TLXStream& s);
bool PDFTry(TLXStream& s);
