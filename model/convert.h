#pragma once
// Pixel format conversion: the one call point every format change goes through.
#include "model/lxdefs.h"

class TLXBitmap;

// Converts bmp in place to pf; returns false when the conversion is impossible.
bool LXConvertPixelFormat(TLXBitmap& bmp, TLXPixelFormat pf, TLXDitherMethod dither);
// Converts src into dest (dest reallocated to src's size in format pf).
bool LXConvertTo(const TLXBitmap& src, TLXBitmap& dest, TLXPixelFormat pf, TLXDitherMethod dither);

// One pixel of any format as 24-bit colour (row = GetScanline of that bitmap).
TRGB LXPixelToRGB(const TLXBitmap& bmp, const uint8_t* row, int x);
TCMYK LXColorToCMYK(TRGB c);
TRGB LXCMYKToColor(TCMYK c);
TCIELab LXColorToLab(TRGB c);
TRGB LXLabToColor(TCIELab c);
// Gray level with the global coefficients (21/71/8 by default).
uint8_t LXRGBToGray(TRGB c);
