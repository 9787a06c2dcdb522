#pragma once
// Conversions between TLXBitmap and QImage, for display and for the clipboard.
#include <QImage>

class TLXBitmap;

// A display copy of bmp: Format_RGB32, or Format_ARGB32 when bmp has an alpha channel and
// useAlpha is set. An empty bitmap gives a null image.
QImage LXBitmapToQImage(TLXBitmap& bmp, bool useAlpha = true);
// Replaces dest by img as lx24RGB (or lx8g for grey images, lx1g for mono images); an
// alpha channel is added when img has one. Returns false for a null image or when the
// bitmap cannot be allocated.
bool LXQImageToBitmap(const QImage& img, TLXBitmap& dest);
