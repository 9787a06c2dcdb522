/*
 * Lays images out in a grid and draws one page at a time onto a canvas. LXPrintGridPage picks the
 * page's slice of the indexes, gets each cell from LXPrintGridCell, takes the text lines off it
 * and fits the picture into the rest with LXFitRect. Geometry stays in the caller's units until
 * TLXBitmapPrintCanvas rounds it to whole pixels. Text on bitmaps goes through one shared
 * renderer, which must be installed before drawing or the text is left out.
 */
#include "io/print_grid.h"
#include "model/proc/image_proc.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
std::mutex gTextLock;
TLXPrintTextRenderer gText;
}  // namespace

void LXSetPrintTextRenderer(TLXPrintTextRenderer r) {
  std::lock_guard l(gTextLock);
  gText = std::move(r);
}

int LXPrintGridPageCount(int images, int columns, int rows) {
  if (images <= 0 || columns <= 0 || rows <= 0) return 0;
  const int64_t per = int64_t(columns) * rows;
  // Rounds up in 64 bits, so a large grid cannot overflow: 50 images at 6 × 4 give (50 + 23) / 24
  // = 3 pages.
  return int((images + per - 1) / per);
}

namespace {
double headingHeight(const TLXPrintGridOptions& o) { return o.Heading.empty() ? 0 : std::max(0.0, o.HeadingHeight); }
}  // namespace

// Shares out what margins, heading and gaps leave. With the default options, a 14.5 × 9.5 page has
// cells of 2 × 2, and k = 7 is column 1, row 1, at (2.5, 2.5). Margins too large for the page give
// a size of 0, not a negative one.
TLXPrintRect LXPrintGridCell(const TLXPrintGridOptions& o, double pw, double ph, int k) {
  const int cols = std::max(1, o.Columns), rows = std::max(1, o.Rows);
  const double hs = std::max(0.0, o.HorizSpace), vs = std::max(0.0, o.VertSpace);
  const double cw = (pw - o.LeftMargin - o.RightMargin - (cols - 1) * hs) / cols;
  const double ch = (ph - o.TopMargin - o.BottomMargin - headingHeight(o) - (rows - 1) * vs) / rows;
  const int col = k % cols, row = (k / cols) % rows;
  return {o.LeftMargin + col * (cw + hs), o.TopMargin + headingHeight(o) + row * (ch + vs), std::max(0.0, cw),
          std::max(0.0, ch)};
}

// The smaller of the two ratios wins, and small images are enlarged too. 400 × 200 in a 2 × 2 box
// becomes 2 × 1, moved down by 0.5.
TLXPrintRect LXFitRect(const TLXPrintRect& box, int w, int h) {
  if (w <= 0 || h <= 0 || box.w <= 0 || box.h <= 0) return {box.x, box.y, 0, 0};
  const double f = std::min(box.w / w, box.h / h);
  const double fw = w * f, fh = h * f;
  return {box.x + (box.w - fw) / 2, box.y + (box.h - fh) / 2, fw, fh};
}

bool LXPrintGridPage(TLXPrintCanvas& canvas, TLXPrintSource& source, const std::vector<int>& indexes,
                     const TLXPrintGridOptions& o, double pw, double ph, int page, TProgressRec* progress) {
  const int per = std::max(1, o.Columns) * std::max(1, o.Rows);
  const int first = page * per;
  const int last = std::min<int>(int(indexes.size()), first + per);
  if (!o.Heading.empty()) {
    canvas.DrawText(o.Heading, {o.LeftMargin, o.TopMargin, pw - o.LeftMargin - o.RightMargin, headingHeight(o)}, 0,
                    o.HeadingColor);
  }
  const double px = canvas.DevicePixel(), line = canvas.TextLineHeight();
  for (int i = first; i < last; ++i) {
    // Reports the position in indexes, not on the page. Stopping leaves the cells drawn so far on
    // the canvas.
    if (progress && !progress->Report(i)) return false;
    const int idx = indexes[size_t(i)];
    const TLXPrintRect cell = LXPrintGridCell(o, pw, ph, i - first);
    if (o.CellBorder) canvas.FrameRect({cell.x - px, cell.y - px, cell.w + 2 * px, cell.h + 2 * px}, o.BorderColor);
    TLXPrintRect area = cell;
    if (o.ShowText) {
      const std::string top = source.TopText(idx), info = source.InfoText(idx), bottom = source.BottomText(idx);
      if (!top.empty()) {
        canvas.DrawText(top, {cell.x, cell.y, cell.w, line}, 0, clBlack);
        area.y += line;
        area.h -= line;
      }
      // Counts the text height from the cell's lower edge upwards: the bottom text takes the
      // lowest line, the info text the one above it, or the lowest if there is no bottom text.
      double below = 0;
      if (!bottom.empty()) {
        below += line;
        canvas.DrawText(bottom, {cell.x, cell.y + cell.h - below, cell.w, line}, 0, clBlack);
      }
      if (!info.empty()) {
        below += line;
        canvas.DrawText(info, {cell.x, cell.y + cell.h - below, cell.w, line}, 0, clBlack);
      }
      area.h -= below;
    }
    if (area.w <= 0 || area.h <= 0) continue;
    TLXBitmap img;
    if (!source.GetImage(idx, img) || img.IsEmpty()) continue;
    TLXPrintRect fit = LXFitRect(area, img.Width(), img.Height());
    if (o.DropShadow) {
      // The shadow is made at about the drawn size, so that it shows whatever the image's
      // resolution; its transparent part takes the page's colour.
      const int radius = 4, offset = 4;
      // Keeps 8 device pixels free at the right and below for the shadow; fit grows by the same 8
      // after the shadow is made. The minimum of one pixel stops LXFitRect from returning an empty
      // rectangle.
      const TLXPrintRect room = {area.x, area.y, std::max(px, area.w - (radius + offset) * px),
                                 std::max(px, area.h - (radius + offset) * px)};
      fit = LXFitRect(room, img.Width(), img.Height());
      const int dw = std::max(1, int(std::lround(fit.w / px))), dh = std::max(1, int(std::lround(fit.h / px)));
      if (dw < img.Width() || dh < img.Height()) {
        img.SetPixelFormat(lx24RGB);
        img.Resample(dw, dh, o.Filter);
      }
      LXSoftShadow(img, radius, offset, 100, 128);
      LXFlattenAlpha(img, o.BackgroundColor);
      fit.w += (radius + offset) * px;
      fit.h += (radius + offset) * px;
    }
    canvas.DrawBitmap(img, fit, o.Filter);
    if (o.ImageBorder) canvas.FrameRect({fit.x - px, fit.y - px, fit.w + 2 * px, fit.h + 2 * px}, o.BorderColor);
  }
  return true;
}

// --- bitmap canvas -------------------------------------------------------------------------

namespace {
int ipx(double v) { return int(std::lround(v)); }
}  // namespace

void TLXBitmapPrintCanvas::FillRect(const TLXPrintRect& r, TColor c) {
  if (r.w <= 0 || r.h <= 0) return;
  // The far corner is inclusive, hence the - 1. Edges are rounded, not widths, so rectangles that
  // touch neither overlap nor leave a gap.
  fDest.FillRect(ipx(r.x), ipx(r.y), ipx(r.x + r.w) - 1, ipx(r.y + r.h) - 1, double(LXResolveColor(c)));
}

void TLXBitmapPrintCanvas::FrameRect(const TLXPrintRect& r, TColor c) {
  LXDrawRectOutline(fDest, ipx(r.x), ipx(r.y), ipx(r.x + r.w) - 1, ipx(r.y + r.h) - 1, c, 1);
}

void TLXBitmapPrintCanvas::DrawBitmap(TLXBitmap& bmp, const TLXPrintRect& r, TResampleFilter filter) {
  const int w = ipx(r.w), h = ipx(r.h);
  if (w <= 0 || h <= 0 || bmp.IsEmpty()) return;
  if (w == bmp.Width() && h == bmp.Height()) {
    LXDrawBitmapAt(fDest, bmp, ipx(r.x), ipx(r.y));
    return;
  }
  TLXBitmap scaled;
  bmp.AssignTo(scaled, -w, -h, filter);
  LXDrawBitmapAt(fDest, scaled, ipx(r.x), ipx(r.y));
}

void TLXBitmapPrintCanvas::DrawText(const std::string& utf8, const TLXPrintRect& r, int align, TColor c) {
  TLXPrintTextRenderer fn;
  {
    std::lock_guard l(gTextLock);
    // Copied under the lock and called after its release, so a slow renderer blocks nobody and may
    // itself install another one.
    fn = gText;
  }
  if (fn && !utf8.empty() && r.w >= 1 && r.h >= 1) fn(fDest, ipx(r.x), ipx(r.y), ipx(r.w), ipx(r.h), utf8, align, c);
}
