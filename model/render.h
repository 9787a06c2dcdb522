#pragma once
// Rendering a TLXBitmap onto a 24-bit (B, G, R) or 32-bit (B, G, R, A) raster: scaling
// through column and row lookup tables or a resampling filter, display adjustments,
// blend operations, transparency, opacity and the alpha channel.
#include "model/lxdefs.h"
#include <cstddef>
#include <functional>
#include <vector>

class TLXBitmap;

enum TLXRenderOperation {
  lxlNormal, lxlAdd, lxlSub, lxlDiv, lxlMul, lxlOR, lxlAND, lxlXOR, lxlMAX, lxlMIN, lxlAverage, lxlScreen,
  lxlNegation, lxlExclusion, lxlOverlay, lxlHardLight, lxlSoftLight, lxlXFader, lxlColorEdge, lxlColorBurn,
  lxlInverseColorDodge, lxlInverseColorBurn, lxlSoftDodge, lxlSoftBurn, lxlReflect, lxlGlow, lxlFreeze, lxlEat,
  lxlSubtractive, lxlInterpolation, lxlStamp, lxlRed, lxlGreen, lxlBlue, lxlHue, lxlSaturation, lxlColor,
  lxlLuminosity, lxlStereoBW, lxlStereoColor, lxlStereoColorDubois, lxlStereoEven, lxlStereoOdd, lxlLuminosity2,
  lxlStereoRedGreen
};
constexpr int LX_RENDER_OPERATION_COUNT = 45;

// Where pixels go: rows of 3 or 4 bytes per pixel, row 0 at the top. Either outside
// memory (a QImage, a window buffer) or an lx24RGB / lx32RGB TLXBitmap.
struct TLXRenderTarget {
  uint8_t* Bits = nullptr;
  ptrdiff_t Stride = 0;
  int Width = 0, Height = 0;
  int BytesPerPixel = 4;
  TLXBitmap* Bitmap = nullptr;

  static TLXRenderTarget Memory(uint8_t* bits, int width, int height, ptrdiff_t stride, int bytesPerPixel);
  // Null target (Width 0) unless the bitmap is lx24RGB or lx32RGB.
  static TLXRenderTarget Of(TLXBitmap& bmp);
  uint8_t* Row(int y) const;
  bool Valid() const { return Width > 0 && Height > 0 && (BytesPerPixel == 3 || BytesPerPixel == 4) && (Bits || Bitmap); }
};

// Painting adjustments of a bitmap. The display window is read from the bitmap itself.
struct TLXRenderAdjustments {
  bool EnableChannelOffset = false;
  int ChannelOffset[3] = {0, 0, 0};  // red, green, blue
  int Contrast = 0;                  // -100 .. ; 0 = none
  std::vector<TRGB> ColorMap;        // false colours indexed by gray; empty = none
  // When set, adjustments apply only where it returns true (source coordinates).
  std::function<bool(int x, int y)> InsideMask;
};

// Rectangles of the renderer: origin and size (the view's TLXRect holds edges instead).
struct TLXRenderRect {
  int X = 0, Y = 0, W = -1, H = -1;  // W or H below 0: the whole extent
};

struct TLXRenderOptions {
  TLXRenderRect Dst;            // destination rectangle (default: source size at 0, 0)
  TLXRenderRect Src;            // source rectangle (default: whole image)
  int Transparency = 255;       // 0..255
  TResampleFilter Filter = rfNone;
  TLXRenderOperation Operation = lxlNormal;
  double Opacity = 1.0;         // 0..1
  bool EnableAlpha = true;      // blend with the alpha channel when there is one
  TLXRenderRect Update;               // limits the work to this destination rectangle (W < 0: no limit)
  const TLXRenderAdjustments* Adjustments = nullptr;
  // Caller-kept lookup tables (destination column -> source column, row -> row); they
  // are rebuilt when their size does not fit. Null: internal tables.
  std::vector<int>* XLUT = nullptr;
  std::vector<int>* YLUT = nullptr;
};

// Renders src onto dst. False when there is nothing to do (empty source, invalid target).
bool LXRenderToTarget(const TLXBitmap& src, const TLXRenderTarget& dst, const TLXRenderOptions& options);
// The same onto an lx24RGB or lx32RGB bitmap.
bool LXRenderToTLXBitmap(const TLXBitmap& src, TLXBitmap& dest, const TLXRenderOptions& options);
// The whole image at (x, y), one to one, with its alpha channel.
bool LXDrawToTLXBitmap(const TLXBitmap& src, TLXBitmap& dest, int x, int y);
// A source rectangle stretched onto a destination rectangle.
bool LXStretchRectTo(const TLXBitmap& src, TLXBitmap& dest, TLXRenderRect dstRect, TLXRenderRect srcRect,
                     TResampleFilter filter = rfNone, TLXRenderOperation op = lxlNormal, double opacity = 1.0);
// Blends the image into dest at (x, y) through its alpha channel and an overall opacity.
bool LXMergeWithAlpha(const TLXBitmap& src, TLXBitmap& dest, int x, int y, double opacity = 1.0);

// One channel of a separable operation (s source, d destination), exposed for tests.
uint8_t LXBlendChannel(TLXRenderOperation op, int s, int d);
// d + a × (r − d) / 255, rounded half away from zero: keeps r at a = 255 and d at a = 0.
inline int LXAlphaBlend(int d, int r, int a) {
  auto div255 = [](int x) { int t = x + 128; return (t + (t >> 8)) >> 8; };  // exact for 0..65025
  const int x = a * (r - d);
  return d + (x >= 0 ? div255(x) : -div255(-x));
}

// Resampling used by filtered rendering (lx24RGB or lx8g in, the same format out).
bool LXRenderResample(const TLXBitmap& src, TLXBitmap& dst, int width, int height, TResampleFilter filter);
