#pragma once
// JPEG files (JFIF and EXIF): one image into a bitmap with its parameters, one bitmap into a
// JPEG stream, with the marker segments (comments, EXIF, XMP, IPTC, ICC) read and written.
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"

// Position of the first FF D8 FF within 150 bytes of the current position, or -1; the
// position is restored.
int64_t JPEGFindStart(TLXStream& s);
// Reads one JPEG at the stream's position. paramsOnly reads the header and metadata only.
bool JPEGReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly);
bool JPEGWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress);
// Replaces the APP2 segments of the marker list by the chunks of InputICCProfile.
bool JPEGAddICCMarkers(TIOParams& params);
// The decoding scale (1, 2, 4 or 8) for an image of w × h wanted at loadW × loadH: the
// largest that still gives at least the wanted size.
int JPEGAutoScale(int w, int h, int loadW, int loadH);

void LXRegisterJpegCodec();
