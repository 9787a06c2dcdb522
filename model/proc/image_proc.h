#pragma once
// The image processor's pixel work on TLXBitmap: crop to a selection, automatic enhancement,
// rotation (quarter turns lossless, any other angle resampled), automatic crop, canvas
// enlargement, soft shadow, channel intensity and a few canvas drawing helpers.
// Colour operations work on lx24RGB; other formats are converted first (lx1g and lx8g stay
// what they are where an operation can keep them exactly: crop, quarter turns, canvas).
#include "model/bitmap.h"
#include <string>

class TLXMask;

struct TLXProcRect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // corners included; x2 < x1 means empty
  bool Empty() const { return x2 < x1 || y2 < y1; }
  int Width() const { return Empty() ? 0 : x2 - x1 + 1; }
  int Height() const { return Empty() ? 0 : y2 - y1 + 1; }
};

// Crops to the bounding rectangle of the selection mask (mask size = image size). fill other
// than clNone paints the pixels of that rectangle outside the selection; transparencyOnly
// keeps the size and makes the pixels outside the selection transparent instead.
// False (nothing changes) for an empty bitmap or an empty selection.
bool LXCropToSelection(TLXBitmap& bmp, const TLXMask& sel, bool transparencyOnly = false, TColor fill = clNone);

// Stretches the brightness range: a luminance histogram of the image subsampled to about
// subsampleSize pixels on its longer side, smoothed over ±neighbour levels, loses cut per
// mille at each end, and the remaining range is mapped onto 0..255 with a gain of at most
// slope / 10. The same curve goes to the three channels, so hues stay. False when the image
// is empty or flat (nothing changes).
bool LXAutoImageEnhance1(TLXBitmap& bmp, int subsampleSize = 60, int slope = 20, int cut = 25, int neighbour = 2);
// The display name undo steps of the enhancement are captioned with.
const char* LXAutoImageEnhance1Name();

// Rotates counter-clockwise by angle degrees. Multiples of 90 are exact quarter turns. Other
// angles enlarge the canvas to hold the whole turned image; with antialias the pixels are
// sampled bicubically (else nearest), and the corners get background (made transparent too
// when the image has an alpha channel). False for an empty bitmap or a non-finite angle.
bool LXRotate(TLXBitmap& bmp, double angle, bool antialias = true, TColor background = clWhite);

// The rectangle holding every pixel that differs from background by more than tolerance in
// some channel, counting a row or column only when more than threshold of its pixels differ.
// Empty when the whole image matches the background.
TLXProcRect LXFindContent(TLXBitmap& bmp, int tolerance, TColor background, int threshold = 0);
// Crops to LXFindContent (when crop), else only reports it. inner also trims a uniform frame
// of any colour left inside (the colour of the top-left corner is taken as the background).
// Returns the rectangle kept; nothing changes when it is empty.
TLXProcRect LXAutoCrop(TLXBitmap& bmp, int tolerance = 10, TColor background = clBlack, bool crop = true,
                       bool inner = false, int threshold = 0);

// Canvas of newWidth × newHeight with the old content at the top-left; the new area gets
// background (clNone: white) and alpha fillAlpha. False for sizes below 1.
bool LXCanvasResize(TLXBitmap& bmp, int newWidth, int newHeight, TColor background = clWhite, int fillAlpha = 255);

// Adds a soft black shadow: the opaque part of the image (alpha ≥ alphaThreshold, the whole
// image without an alpha channel) shifted by offset, blurred over radius and scaled by
// intensity percent. The canvas grows by offset + radius to the right and bottom (and by
// radius − offset to the left and top when the blur reaches past the image). The result is
// lx24RGB with an alpha channel.
bool LXSoftShadow(TLXBitmap& bmp, int radius = 4, int offset = 4, int intensity = 100, int alphaThreshold = 128);
// Merges the alpha channel onto a colour and removes it.
void LXFlattenAlpha(TLXBitmap& bmp, TColor background = clWhite);

// Adds dr, dg, db to the channels (clamped to 0..255).
bool LXIntensityRGBall(TLXBitmap& bmp, int dr, int dg, int db);
// Tints with a colour: each channel changes by the colour's channel − 255.
bool LXTint(TLXBitmap& bmp, TColor c);

// Canvas helpers (lx24RGB): an outline penWidth pixels wide just inside the rectangle, a line
// and a bitmap drawn at (x, y) (clipped; its alpha blends when it has one).
void LXDrawRectOutline(TLXBitmap& bmp, int x1, int y1, int x2, int y2, TColor color, int penWidth = 1);
void LXDrawBitmapAt(TLXBitmap& dst, TLXBitmap& src, int x, int y);
