// Geometry of the image processor: crop to a selection, rotation, automatic crop, canvas size.
#include "model/mask.h"
#include "model/proc/image_proc.h"
#include "model/proc/proc_util.h"
#include <cmath>
#include <cstring>
#include <vector>

using namespace lxproc;

bool LXCropToSelection(TLXBitmap& bmp, const TLXMask& sel, bool transparencyOnly, TColor fill) {
  if (bmp.IsEmpty() || sel.IsEmpty()) return false;
  // The selection may have been drawn on a view of another size: clip it to the image.
  const int x1 = std::max(0, sel.X1()), y1 = std::max(0, sel.Y1());
  // Both the image and the mask bound the rectangle, because either may be the smaller one.
  const int x2 = std::min({sel.X2(), bmp.Width() - 1, sel.Width() - 1});
  const int y2 = std::min({sel.Y2(), bmp.Height() - 1, sel.Height() - 1});
  if (x2 < x1 || y2 < y1) return false;
  // This mode takes precedence over fill and visits the whole image, not just the selection's
  // rectangle.
  if (transparencyOnly) {
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (sel.GetPixel(x, y) == 0) bmp.SetAlpha(x, y, 0);
    bmp.Changed();
    return true;
  }
  // Painting comes before the crop, while image and mask still share the same coordinates.
  if (fill != clNone) {
    if (bmp.PixelFormat() != lx24RGB && bmp.PixelFormat() != lx1g && bmp.PixelFormat() != lx8g) To24(bmp);
    const TRGB f = LXColorToRGB(fill);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (sel.GetPixel(x, y) == 0) bmp.SetPixels(x, y, f);
  }
  bmp.Crop(x1, y1, x2, y2);
  return !bmp.IsEmpty();
}

namespace {
// Catmull-Rom weights for a fractional position t in [0, 1).
void cubicWeights(double t, double w[4]) {
  const double t2 = t * t, t3 = t2 * t;
  // The weights belong to the samples at -1, 0, 1 and 2 and add up to 1. t = 0 gives 0, 1, 0, 0,
  // which returns the sample itself; t = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625. The negative
  // weights can push a result past the input range, so callers must clamp.
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1;
  w[2] = -1.5 * t3 + 2 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

// The source as planes of doubles (channels colour planes, then alpha when present), with
// samples outside taking the given border values.
struct Planes {
  int w = 0, h = 0, n = 0;
  std::vector<float> data;  // n planes of w × h
  // One value per plane, in the same order as the planes in data.
  std::vector<float> border;
  float At(int c, int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return border[c];
    return data[(size_t(c) * h + y) * w + x];
  }
};
}  // namespace

bool LXRotate(TLXBitmap& bmp, double angle, bool antialias, TColor background) {
  if (bmp.IsEmpty() || !std::isfinite(angle)) return false;
  // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 on the next line.
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  if (std::fabs(a - std::round(a / 90) * 90) < 1e-9) {
    bmp.Rotate(std::round(a / 90) * 90);
    return true;
  }
  if (bmp.PixelFormat() != lx8g && !To24(bmp)) return false;
  const bool grey = bmp.PixelFormat() == lx8g;
  const bool alpha = bmp.HasAlphaChannel();
  const int w = bmp.Width(), h = bmp.Height(), nc = grey ? 1 : 3;
  const TRGB bg = LXColorToRGB(background == clNone ? clWhite : background);
  Planes src;
  src.w = w;
  src.h = h;
  src.n = nc + 1;  // the last plane is coverage: 1 inside, 0 outside
  // Filling with 1 makes the coverage plane fully opaque for images without an alpha channel. The
  // colour planes are overwritten below.
  src.data.assign(size_t(src.n) * w * h, 1.0f);
  if (grey) src.border = {float(Luma(bg)), 0};
  else src.border = {float(bg.r), float(bg.g), float(bg.b), 0};
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = Row8(bmp, y);
    if (!row) continue;
    for (int x = 0; x < w; ++x) {
      if (grey) src.data[size_t(y) * w + x] = row[x];
      else {
        const TRGB& p = reinterpret_cast<const TRGB*>(row)[x];
        src.data[(0 * size_t(h) + y) * w + x] = p.r;
        src.data[(1 * size_t(h) + y) * w + x] = p.g;
        src.data[(2 * size_t(h) + y) * w + x] = p.b;
      }
    }
  }
  if (alpha) {
    TLXBitmap* al = bmp.AlphaChannel();
    for (int y = 0; y < h; ++y) {
      // Scaled to 0..1 so that the values match the coverage border of 0.
      const uint8_t* row = Row8(*al, y);
      if (row)
        for (int x = 0; x < w; ++x) src.data[(size_t(nc) * h + y) * w + x] = row[x] / 255.0f;
    }
  }
  const double rad = a * M_PI / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  // Rounded with a little slack so that e.g. 45.0000001° does not add a column.
  const int nw = std::max(1, int(std::ceil(std::fabs(w * cs) + std::fabs(h * sn) - 1e-6)));
  // A 100 × 50 image turned by 30° needs 86.6 + 25 = 111.6, so 112 columns, and 50 + 43.3 = 93.3,
  // so 94 rows.
  const int nh = std::max(1, int(std::ceil(std::fabs(w * sn) + std::fabs(h * cs) - 1e-6)));
  TLXBitmap out;
  if (!out.Allocate(nw, nh, grey ? lx8g : lx24RGB)) return false;
  auto outAlpha = TLXBitmap::CreateAsAlphaChannel(nw, nh, lxMemory);
  bool anyTransparent = false;
  const double scx = w / 2.0, scy = h / 2.0, dcx = nw / 2.0, dcy = nh / 2.0;
  std::vector<float> v(src.n);
  for (int y = 0; y < nh; ++y) {
    uint8_t* orow = Row8(out, y);
    uint8_t* arow = Row8(*outAlpha, y);
    for (int x = 0; x < nw; ++x) {
      // Counter-clockwise on screen (y down): the inverse turn maps the destination back.
      const double dx = x + 0.5 - dcx, dy = y + 0.5 - dcy;
      // Pixel centres lie at +0.5, so the offset is added before turning about the centre and
      // removed afterwards to get back to sample indices. Near 90° sx follows -dy, so the top of
      // the result reads the right side of the source.
      const double sx = cs * dx - sn * dy + scx - 0.5, sy = sn * dx + cs * dy + scy - 0.5;
      if (antialias) {
        // floor rather than a plain cast, because positions left of or above the image are
        // negative: -0.3 must give index -1 and fraction 0.7, not index 0.
        const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
        double wx[4], wy[4];
        cubicWeights(sx - ix, wx);
        cubicWeights(sy - iy, wy);
        for (int c = 0; c < src.n; ++c) {
          double s = 0;
          for (int j = 0; j < 4; ++j) {
            double r = 0;
            // Weighs four samples along each of four rows, then the row results by wy. Coverage
            // passes through the same filter as the colours, so edges fade together.
            for (int i = 0; i < 4; ++i) r += wx[i] * src.At(c, ix - 1 + i, iy - 1 + j);
            s += wy[j] * r;
          }
          v[c] = float(s);
        }
      } else {
        const int ix = int(std::floor(sx + 0.5)), iy = int(std::floor(sy + 0.5));
        for (int c = 0; c < src.n; ++c) v[c] = src.At(c, ix, iy);
      }
      const double cover = std::clamp(double(v[nc]), 0.0, 1.0);
      // Colour planes already blend towards the border colour at the edges.
      if (grey) orow[x] = Clamp8(double(v[0]));
      else {
        TRGB& p = reinterpret_cast<TRGB*>(orow)[x];
        p.r = Clamp8(double(v[0]));
        p.g = Clamp8(double(v[1]));
        p.b = Clamp8(double(v[2]));
      }
      arow[x] = Clamp8(cover * 255.0);
      anyTransparent |= arow[x] != 255;
    }
  }
  // An image that came without alpha stays without it, and its corners show only the background
  // colour.
  const bool keepAlpha = alpha;
  // The pixels were copied to src and the result is complete in out, so the old image can be
  // released before bmp takes its new size.
  bmp.FreeImage(true);
  bmp.Allocate(nw, nh, out.PixelFormat());
  for (int y = 0; y < nh; ++y) std::memcpy(bmp.GetScanline(y), out.GetScanline(y), size_t(out.RowLen()));
  if (keepAlpha && anyTransparent) bmp.ReplaceAlphaChannel(std::move(outAlpha));
  bmp.Changed();
  return true;
}

TLXProcRect LXFindContent(TLXBitmap& bmp, int tolerance, TColor background, int threshold) {
  TLXProcRect r;
  if (bmp.IsEmpty()) return r;
  const int w = bmp.Width(), h = bmp.Height();
  const TRGB bg = LXColorToRGB(background);
  std::vector<int> colCount(w, 0), rowCount(h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGB p = bmp.GetPixelRGB(x, y);
      // The largest single channel difference decides. With a black background and tolerance 10,
      // (10, 10, 10) still counts as background while (11, 0, 0) is content.
      const int d = std::max({std::abs(p.r - bg.r), std::abs(p.g - bg.g), std::abs(p.b - bg.b)});
      if (d > tolerance) {
        ++colCount[x];
        ++rowCount[y];
      }
    }
  // Starts inside out so that the first matching column or row sets both ends, and no match leaves
  // x2 below x1.
  r = {w, h, -1, -1};
  for (int x = 0; x < w; ++x)
    if (colCount[x] > threshold) { r.x1 = std::min(r.x1, x); r.x2 = std::max(r.x2, x); }
  for (int y = 0; y < h; ++y)
    if (rowCount[y] > threshold) { r.y1 = std::min(r.y1, y); r.y2 = std::max(r.y2, y); }
  // Columns and rows are judged separately, so one may pass alone. With threshold 2, a tall
  // vertical line one pixel wide passes its column, but no row has enough pixels, and the result
  // is empty.
  if (r.x2 < r.x1 || r.y2 < r.y1) return TLXProcRect{};
  return r;
}

TLXProcRect LXAutoCrop(TLXBitmap& bmp, int tolerance, TColor background, bool crop, bool inner, int threshold) {
  TLXProcRect r = LXFindContent(bmp, tolerance, background, threshold);
  if (r.Empty()) return r;
  if (inner) {
    TLXBitmap part(bmp, r.x1, r.y1, r.x2, r.y2);
    const TLXProcRect in = LXFindContent(part, tolerance, LXRGBToColor(part.GetPixelRGB(0, 0)), threshold);
    // in is relative to part, so the outer corner is added: x1 = 10 with in.x1 = 5 gives 15. The
    // right side is built in full before r changes, so each sum uses the old corner. An empty in
    // means the rest is uniform, and the outer rectangle stays.
    if (!in.Empty()) r = {r.x1 + in.x1, r.y1 + in.y1, r.x1 + in.x2, r.y1 + in.y2};
  }
  // A rectangle that already covers the whole image skips the crop but is still returned.
  if (crop && (r.x1 > 0 || r.y1 > 0 || r.x2 < bmp.Width() - 1 || r.y2 < bmp.Height() - 1)) bmp.Crop(r.x1, r.y1, r.x2, r.y2);
  return r;
}

bool LXCanvasResize(TLXBitmap& bmp, int newWidth, int newHeight, TColor background, int fillAlpha) {
  if (bmp.IsEmpty() || newWidth < 1 || newHeight < 1) return false;
  const TColor bg = background == clNone ? clWhite : LXResolveColor(background);
  double value = bg;
  // value must be in the units of the pixel format: a grey level for lx8g, 0 or 1 for lx1g,
  // otherwise the colour itself. A background of luminance 127 therefore becomes 0 in lx1g, and
  // 128 becomes 1.
  if (bmp.PixelFormat() == lx8g) value = Luma(LXColorToRGB(bg));
  else if (bmp.PixelFormat() == lx1g) value = Luma(LXColorToRGB(bg)) >= 128 ? 1 : 0;
  else if (bmp.PixelFormat() != lx24RGB) To24(bmp);
  bmp.Resize(newWidth, newHeight, value, std::clamp(fillAlpha, 0, 255), lxhLeft, lxvTop);
  return true;
}
