#pragma once
// The depth a save writes: the bit depth and samples the parameters carry from the file they
// were read from describe that file, not necessarily the bitmap being saved now (a 1-bit
// palette of two colours, a composed GIF frame with more colours than its own table, a frame
// converted to a format that cannot store the source's depth). Before every save the carried
// depth is reconciled with the bitmap: it is widened to what holds the bitmap's colours and
// alpha in the target format. A depth the caller chose is kept as it is.
#include "codecs/codec_api.h"

struct TLXColourCensus {
  int Colours = 0;           // distinct colours, counted up to 257 (257: more than a palette holds)
  bool BlackWhite = true;    // every colour is black or white
  bool Gray = true;          // every colour is a shade of gray
  bool Translucent = false;  // an alpha channel with a value below 255
};

// Colours of the bitmap; formats of more than 8 bits per sample count as 257.
TLXColourCensus LXColourCensus(TLXBitmap& bmp);

// Records the parameters' depth as the file's own (called after a load).
void LXMarkLoadedDepth(TIOParams& p);
// Marks the depth as chosen by the caller: saves keep it as it is.
void LXMarkChosenDepth(TIOParams& p);
// True while BitsPerSample and SamplesPerPixel are those of the last load.
bool LXDepthIsCarried(const TIOParams& p);

// Widens a carried depth to what the format needs to keep the bitmap's pixels (palette with
// its colours when ≤ 256 fit, else direct colour) and alpha (PNG, TIFF, BMP); a chosen depth
// is left alone. Called with the bitmap as it will be written, after any pixel-format change
// the format's preparation made.
void LXReconcileSaveParams(TLXBitmap& bmp, TIOParams& p, TIOFileType fmt);

// Reduces the bitmap itself to a palette of at most n colours (2..256), keeping its colours
// exactly when it has no more, and its alpha channel; then every writer stores what it holds.
bool LXReduceToColours(TLXBitmap& bmp, int n);
