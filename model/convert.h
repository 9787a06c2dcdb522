#pragma once
// Pixel format conversion: the one call point every format change goes through.
// Conversions run row by row through GetScanline, the source read-only and the
// destination write-only, so file-backed images are not read needlessly.
#include "model/lxdefs.h"

class TLXBitmap;

// What a conversion takes from the bitmap that is being converted.
struct TLXConvertOptions {
  TLXDitherMethod Dither = lxThreshold;  // used when the target is lx1g
  int PaletteColors = 256;               // colours wanted when the target is lx8p
  double BlackValue = 0, WhiteValue = 0; // display window of gray sources (equal = none)
};

// Converts bmp in place to pf; returns false when the conversion is impossible
// (the image is then left as it was). The alpha channel stays with the image.
bool LXConvertPixelFormat(TLXBitmap& bmp, TLXPixelFormat pf, TLXDitherMethod dither);
// Converts src into dest (dest reallocated to src's size in format pf). The
// options come from src: its PaletteUsed and display window.
bool LXConvertTo(const TLXBitmap& src, TLXBitmap& dest, TLXPixelFormat pf, TLXDitherMethod dither);
bool LXConvertToEx(const TLXBitmap& src, TLXBitmap& dest, TLXPixelFormat pf, const TLXConvertOptions& opt);
// Fills the already allocated dest (its own format, dither method and PaletteUsed)
// from src; false when the sizes differ or either is empty. Copies src's alpha channel.
bool LXCopyAndConvertFormat(TLXBitmap& dest, const TLXBitmap& src);

// Writes the display window (BlackValue, WhiteValue) into the stored values of an
// lx8g, lx16g, lx24RGB or lx32f image and resets the window; false when nothing changed.
bool LXStretchValues(TLXBitmap& bmp);
// The display window applied to one value v: 0..maxOut. An inverted window
// (white below black) gives the inverted ramp.
double LXDisplayWindow(double v, double black, double white, double maxOut);

// One pixel of any format as 24-bit colour (row = GetScanline of that bitmap), the
// way Pixels[x, y] reads it: lx16g high byte, lx32f Trunc(v × 255) clamped.
TRGB LXPixelToRGB(const TLXBitmap& bmp, const uint8_t* row, int x);
// Writes one colour into pixel x of a row of bmp's format (lx8p: nearest palette entry).
void LXRGBToPixel(TLXBitmap& bmp, uint8_t* row, int x, TRGB c);

// CMYK (stored inverted: 255 = no ink) through the configured profile when enabled,
// else the formulas.
TCMYK LXColorToCMYK(TRGB c);
TRGB LXCMYKToColor(TCMYK c);
// n pixels at once, as LXCMYKToColor converts each (one profile lookup for the row).
void LXCMYKToColors(const TCMYK* src, TRGB* dst, int n);
// Whether CMYK conversions go through a colour profile now (else the formulas).
bool LXCMYKUsesProfile();
// The formula path alone.
TCMYK LXColorToCMYKFormula(TRGB c);
TRGB LXCMYKToColorFormula(TCMYK c);
TCIELab LXColorToLab(TRGB c);
TRGB LXLabToColor(TCIELab c);
// Gray level with the global coefficients (21/71/8 by default).
uint8_t LXRGBToGray(TRGB c);
// 16-bit and float gray of an 8-bit colour (weights 0.212/0.713/0.075 and 0.2126/0.7152/0.0722).
uint16_t LXRGBToGray16(TRGB c);
float LXRGBToFloatGray(TRGB c);
