#pragma once
// The eight EXIF orientations applied to a bitmap (and its alpha channel), so that a stored
// image comes out upright: 2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter turn
// clockwise, 7 transverse, 8 quarter turn counter-clockwise; others leave it as it is.
#include "model/bitmap.h"

bool LXApplyOrientation(TLXBitmap& bmp, int orientation);
