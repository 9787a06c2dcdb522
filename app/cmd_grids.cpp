// The grid renderings: every image of the view drawn into one bitmap, as a grid in the preview
// or as a column in the second view.
#include "app/commands.h"
#include "app/unit1.h"

#include "model/bitmap.h"
#include "mview/qt/qt_mview.h"
#include "pack/colorbox.h"
#include "pack/imageview.h"
#include "pack/proc.h"

#include <QApplication>
#include <typeinfo>

namespace {

// Above this a grid is refused rather than allocated (a few hundred MB of pixels).
constexpr int64_t kMaxGridPixels = int64_t(100) * 1000 * 1000;

bool TooLarge(TForm1& f, int64_t w, int64_t h) {
  if (w > 0 && h > 0 && w <= 65535 && h <= 1000000 && w * h <= kMaxGridPixels) return false;
  f.Warn(QString("The grid would be %1 x %2 pixels, too large to make.").arg(w).arg(h));
  return true;
}

// The full-resolution image idx as 24-bit RGB; false when the entry holds no pixels.
bool ImageCopy(TForm1& f, int idx, TLXBitmap& out) {
  TLumivexMView& m = f.MView();
  TLXBitmap* b = m.GetTLXBitmap(idx, true);
  const bool ok = b && !b->IsEmpty();
  if (ok) out.Assign(*b);
  if (b) m.ReleaseBitmap(idx, false);
  if (ok && out.PixelFormat() != lx24RGB) out.SetPixelFormat(lx24RGB);
  return ok && !out.IsEmpty();
}

void ReportException(TForm1& f, const std::exception& e) {
  f.Info("Exception class name = " + QString::fromUtf8(typeid(e).name()));
  f.Info("Exception message = " + QString::fromUtf8(e.what()));
}

void ThumbnailGrid1Click(TForm1& f) {
  TLumivexMView& m = f.MView();
  int s = 5;
  const std::optional<QString> text = f.Prompts().InputQuery("Spacing", "Enter Grid Spacing", "5");
  if (!text) return;
  bool ok = false;
  const int v = text->trimmed().toInt(&ok);
  if (ok) s = std::clamp(v, 0, 1000);
  TLXWaitCursor wait;
  const int cols = std::max(1, m.CalcGridWidth()), rows = std::max(1, m.CalcGridHeight());
  const int64_t cellW = int64_t(m.ThumbWidth()) + m.HorizBorder(), cellH = int64_t(m.ThumbHeight()) + m.VertBorder();
  const int64_t W = s + cols * cellW, H = s + rows * cellH;
  if (TooLarge(f, W, H)) return;
  f.BlankPreview();
  const uint32_t c = f.ColorBox1->Selected();
  const uint32_t rgb = f.ThumbView->ResolveColor(c);
  TLXBitmap& grid = f.LumivexView1->IEBitmap();
  if (!grid.AllocateColor(int(W), int(H), rgb)) {
    f.Warn("The grid could not be allocated.");
    return;
  }
  // Each thumbnail fitted into its cell at the running position; entries without pixels are
  // skipped.
  int64_t x = s, y = s;
  for (int i = 0; i < m.ImageCount(); ++i) {
    if (y + cellH > H) break;
    TLXBitmap img, thumb;
    if (ImageCopy(f, i, img)) {
      img.AssignTo(thumb, m.ThumbWidth(), m.ThumbHeight(), rfFastLinear);
      if (thumb.PixelFormat() != lx24RGB) thumb.SetPixelFormat(lx24RGB);
      const int dx = int(x + (m.ThumbWidth() - thumb.Width()) / 2), dy = int(y + (m.ThumbHeight() - thumb.Height()) / 2);
      thumb.CopyRectTo(grid, 0, 0, dx, dy, thumb.Width(), thumb.Height());
    }
    x += cellW;
    if (x + cellW > W) {
      x = s;
      y += cellH;
    }
  }
  f.LumivexView1->Update();
}

// One column of images in the second view, each drawn at (0, y); thumbnails framed first.
void ColumnGrid(TForm1& f, bool framed) {
  TLumivexMView& m = f.MView();
  if (m.ImageCount() == 0) return;
  TLXWaitCursor wait;
  try {
    const int gap = 25;
    const int64_t w0 = m.ImageOriginalWidth(0) > 0 ? m.ImageOriginalWidth(0) : m.ImageWidth(0);
    const int64_t h0 = m.ImageOriginalHeight(0) > 0 ? m.ImageOriginalHeight(0) : m.ImageHeight(0);
    const int64_t cellW = framed ? w0 / 3 : w0, cellH = framed ? h0 / 3 : h0;
    const int64_t total = (cellH + gap) * m.ImageCount();
    if (TooLarge(f, cellW, total)) return;
    TLXBitmap& dest = f.LumivexView2->IEBitmap();
    if (!dest.AllocateColor(int(cellW), int(total), clWhite)) {
      f.Warn("The grid could not be allocated.");
      return;
    }
    int64_t y = 0;
    for (int i = 0; i < m.ImageCount() && y < total; ++i) {
      TLXBitmap img;
      if (!ImageCopy(f, i, img)) continue;
      if (framed) {
        // Room for the shadow: max(radius, offset) x 2 + radius x 5 in each direction.
        const int room = 4 * 2 + 4 * 5;
        TLXBitmap fitted;
        img.AssignTo(fitted, std::max<int64_t>(1, cellW - room), std::max<int64_t>(1, cellH - room), rfLanczos3);
        if (fitted.PixelFormat() != lx24RGB) fitted.SetPixelFormat(lx24RGB);
        const int fw = fitted.Width(), fh = fitted.Height();
        fitted.FillRect(0, 0, fw - 1, 0, double(clWhite));
        fitted.FillRect(0, fh - 1, fw - 1, fh - 1, double(clWhite));
        fitted.FillRect(0, 0, 0, fh - 1, double(clWhite));
        fitted.FillRect(fw - 1, 0, fw - 1, fh - 1, double(clWhite));
        TLumivexProc proc(&fitted);
        proc.AutoUndo = false;
        proc.Background = clWhite;
        proc.AddSoftShadow(4, 4, 100, 128);
        proc.FlattenAlpha(clWhite);
        img.Assign(fitted);
        if (img.PixelFormat() != lx24RGB) img.SetPixelFormat(lx24RGB);
      }
      const int hh = int(std::min<int64_t>(img.Height(), total - y));
      img.CopyRectTo(dest, 0, 0, 0, int(y), std::min<int>(img.Width(), int(cellW)), hh);
      y += (framed ? cellH : img.Height()) + gap;
    }
    f.LumivexView2->Update();
  } catch (const std::exception& e) {
    ReportException(f, e);
  }
}

}  // namespace

TLXCommandTable GridCommands() {
  return {
      {3, "Thumbnail Grid", "", ThumbnailGrid1Click},
      {6, "Vertical Grid", "", [](TForm1& f) { ColumnGrid(f, false); }},
      {6, "Thumbnail Vertical Grid", "", [](TForm1& f) { ColumnGrid(f, true); }},
  };
}
