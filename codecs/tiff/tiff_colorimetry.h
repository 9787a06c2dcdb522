#pragma once
// The tags that say how a page's colours are meant, written with the page.
#include "codecs/common/tiff_ifd.h"
#include "model/ioparams.h"

// Adds, where the IFD does not hold them yet: the white point and primary chromaticities whenever
// they are known (with EXIF data or without); the transfer function on grey and RGB pages of 8 or
// 16 bits, scaled to that depth; the reference black and white on RGB pages, when they fit the
// depth. YCbCr coefficients and the reference black and white of other pages are taken out: every
// page is written with the standard coding those describe.
void LXTIFFAddColorimetry(TLXTIFFIFDWriter& ifd, const TIOParams& p, int photometric, int bitsPerSample);
