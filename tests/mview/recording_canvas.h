#pragma once
// A Canvas that records every call as data.
#include "mview/canvas.h"
#include <algorithm>
#include <string>
#include <vector>

struct CanvasOp {
  std::string kind;  // "fill", "round", "frame", "roundframe", "hatch", "gradient", "line", "alpha", "image", "text", "check", "focus"
  TLXRect r;
  TColor color = 0;
  int width = 0;
  std::string text;
  bool checked = false;
  // Images: the picture as drawn (premultiplied B, G, R, A, rows top first) and its size.
  std::vector<uint8_t> pixels;
  int pw = 0, ph = 0;
  // The pixel at (x, y) of the picture as 0xAARRGGBB, 0 outside.
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= pw || y >= ph) return 0;
    const uint8_t* p = &pixels[((size_t)y * pw + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

class RecordingCanvas : public Canvas {
public:
  std::vector<CanvasOp> ops;
  void FillRect(const TLXRect& r, TColor c) override { ops.push_back({"fill", r, c}); }
  void FillRoundRect(const TLXRect& r, int corner, TColor c) override { ops.push_back({"round", r, c, corner}); }
  void Frame(const TLXRect& r, TColor c) override { ops.push_back({"frame", r, c, 1}); }
  void RoundFrame(const TLXRect& r, int, TColor c, int pen) override { ops.push_back({"roundframe", r, c, pen}); }
  void Hatch(const TLXRect& r, TLXBackgroundStyle s, TColor fg, TColor) override { ops.push_back({"hatch", r, fg, (int)s}); }
  void Gradient(const TLXRect& r, TColor a, TColor, TLXGradientDir) override { ops.push_back({"gradient", r, a}); }
  void Line(int x1, int y1, int x2, int y2, TColor c) override { ops.push_back({"line", {x1, y1, x2, y2}, c}); }
  void AlphaFill(const TLXRect& r, TColor c, int o) override { ops.push_back({"alpha", r, c, o}); }
  void DrawImage(const TLXImageRef& img, const TLXRect& dst, bool) override {
    CanvasOp op{"image", dst, 0, img.Width};
    if (img) {
      op.color = *(const uint32_t*)img.Bits;  // first pixel, B G R A
      op.pw = img.Width;
      op.ph = img.Height;
      for (int y = 0; y < img.Height; ++y)
        op.pixels.insert(op.pixels.end(), img.Bits + y * img.Stride, img.Bits + y * img.Stride + img.Width * 4);
    }
    ops.push_back(op);
  }
  void DrawText(int x, int y, const std::string& s, const TLXFont&, TColor c) override {
    ops.push_back({"text", {x, y, x + 7 * (int)s.size(), y + 13}, c, 0, s});
  }
  void SetClip(const TLXRect&) override {}
  void ClearClip() override {}
  void CheckBox(const TLXRect& r, bool checked, bool) override { ops.push_back({"check", r, 0, 0, "", checked}); }
  void FocusRect(const TLXRect& r) override { ops.push_back({"focus", r}); }
  // Shapes: "polyline" (open) or "polygon" (closed) with their bounds, "ellipse".
  void Polyline(const std::vector<TLXPoint>& pts, bool closed, TColor pen, int w, TColor) override {
    TLXRect b{pts.empty() ? 0 : pts[0].X, pts.empty() ? 0 : pts[0].Y, 0, 0};
    b.Right = b.Left, b.Bottom = b.Top;
    for (auto& p : pts) {
      b.Left = std::min(b.Left, p.X), b.Top = std::min(b.Top, p.Y);
      b.Right = std::max(b.Right, p.X), b.Bottom = std::max(b.Bottom, p.Y);
    }
    ops.push_back({closed ? "polygon" : "polyline", b, pen, w});
  }
  void Ellipse(const TLXRect& r, TColor pen, int w, TColor) override { ops.push_back({"ellipse", r, pen, w}); }

  std::vector<CanvasOp> Of(const std::string& kind) const {
    std::vector<CanvasOp> v;
    for (auto& o : ops)
      if (o.kind == kind) v.push_back(o);
    return v;
  }
};
