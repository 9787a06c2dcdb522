#pragma once
// Canvas: the drawing surface the view core paints into. Only what thumbnail painting needs;
// shadows, rounded image corners and resampling are done on bitmaps before they get here.
#include "mview/mview_types.h"
#include <cstdint>
#include <string>
#include <vector>

// Pixels handed to DrawImage: 32-bit premultiplied B, G, R, A per pixel, rows top first.
struct TLXImageRef {
  const uint8_t* Bits = nullptr;
  int Width = 0, Height = 0;
  int64_t Stride = 0;  // bytes from one row to the next
  bool HasAlpha = false;
  explicit operator bool() const { return Bits && Width > 0 && Height > 0; }
};

class Canvas {
public:
  virtual ~Canvas() = default;
  // Rectangles are half-open: Right and Bottom are one past the last pixel.
  virtual void FillRect(const TLXRect& r, TColor c) = 0;
  // corner = the diameter of the corner ellipse.
  virtual void FillRoundRect(const TLXRect& r, int corner, TColor c) = 0;
  // A 1-pixel rectangle outline just inside r.
  virtual void Frame(const TLXRect& r, TColor c) = 0;
  // An outline of pen width penWidth centred on the edge of r, with rounded corners.
  virtual void RoundFrame(const TLXRect& r, int corner, TColor c, int penWidth) = 0;
  // A hatch pattern (lxbsHorizontal ... lxbsDiagCross) in fg over bg.
  virtual void Hatch(const TLXRect& r, TLXBackgroundStyle style, TColor fg, TColor bg) = 0;
  virtual void Gradient(const TLXRect& r, TColor from, TColor to, TLXGradientDir dir) = 0;
  virtual void Line(int x1, int y1, int x2, int y2, TColor c) = 0;
  // Fills r with c at opacity 0..255.
  virtual void AlphaFill(const TLXRect& r, TColor c, int opacity) = 0;
  // Draws the image scaled into dst; smooth = filtered scaling when the sizes differ.
  virtual void DrawImage(const TLXImageRef& img, const TLXRect& dst, bool smooth) = 0;
  // Text with its top-left at (x, y), one line.
  virtual void DrawText(int x, int y, const std::string& utf8, const TLXFont& font, TColor c) = 0;
  virtual void SetClip(const TLXRect& r) = 0;
  virtual void ClearClip() = 0;
  virtual void CheckBox(const TLXRect& r, bool checked, bool enabled) = 0;
  virtual void FocusRect(const TLXRect& r) = 0;
  // Vector shapes (annotations): an open or closed outline through pts, an ellipse inside r.
  // penWidth 0 draws no outline; fill clNone fills nothing. Canvases without them draw nothing.
  virtual void Polyline(const std::vector<TLXPoint>& pts, bool closed, TColor pen, int penWidth, TColor fill) {}
  virtual void Ellipse(const TLXRect& r, TColor pen, int penWidth, TColor fill) {}
};
