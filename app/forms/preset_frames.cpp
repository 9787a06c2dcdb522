/*
 * Paints a set of thumbnail frames in code, keeps them as PNG data, and puts a chosen one on a
 * view. The table is built on first use; LXApplyPresetFrame decodes an entry, makes one tinted
 * copy for selected and one for unselected thumbnails, and sizes the cells to the picture.
 * LXResetPresetFrame goes the other way and restores a frameless layout. Each painter receives the
 * same rectangle that is later given to the view, so the transparent window and the image area
 * coincide.
 */
#include "app/forms/preset_frames.h"

#include "app/forms/view_extras.h"
#include "io/lumivex_io.h"
#include "mview/qt/qt_mview.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>

namespace {

// Every picture is light (mostly white and greys) so that a tint shows; the window inside the
// frame rectangle is fully transparent.
void ClearWindow(QPainter& p, const TLXRect& r, int radius = 0) {
  // Clear mode sets the covered pixels to transparent whatever the brush colour, where normal
  // blending with a transparent colour would change nothing. The painters call this last, so that
  // anything drawn across the window is cut away.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  const QRect q(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  if (radius > 0) p.drawRoundedRect(q, radius, radius);
  else p.fillRect(q, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QImage RoundedFrame(int w, int h, const TLXRect& r) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(255, 255, 255));
  g.setColorAt(1, QColor(200, 200, 200));
  p.setPen(QPen(QColor(150, 150, 150), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 22, 22);
  p.setPen(QPen(QColor(170, 170, 170), 1));
  p.setBrush(Qt::NoBrush);
  // The outline stands 3.5 pixels outside the window, beyond the reach of the clearing. With Left
  // = 18 it runs at x = 14.5, the centre of a pixel, which keeps the one-pixel line crisp.
  p.drawRoundedRect(QRectF(r.Left - 3.5, r.Top - 3.5, r.Right - r.Left + 7, r.Bottom - r.Top + 7), 8, 8);
  ClearWindow(p, r, 6);
  return img;
}

QImage FilmStrip(int w, int h, const TLXRect& r) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(QColor(235, 235, 235));
  QPainter p(&img);
  p.setPen(QColor(160, 160, 160));
  p.drawRect(0, 0, w - 1, h - 1);
  // Sprocket holes down both edges.
  p.setPen(Qt::NoPen);
  // The bound keeps whole holes inside the strip: for a height of 100 they start at 4, 15 and so
  // on up to 92, nine on each side.
  for (int y = 4; y + 6 <= h - 2; y += 11) {
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(3, y, 6, 6);
    p.drawRect(w - 9, y, 6, 6);
  }
  ClearWindow(p, r);
  return img;
}

QImage SpiralNotebook(int w, int h, const TLXRect& r) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(170, 170, 170), 1));
  p.setBrush(QColor(250, 250, 250));
  p.drawRect(QRectF(14.5, 2.5, w - 17, h - 5));
  // Ruled lines on the margin the picture leaves free.
  p.setPen(QPen(QColor(205, 205, 230), 1));
  // The lines run the full width; the part under the window disappears in ClearWindow.
  for (int y = 10; y < h - 4; y += 8) p.drawLine(18, y, w - 5, y);
  // The spiral: rings over the left edge.
  p.setBrush(Qt::NoBrush);
  for (int y = 6; y + 8 <= h - 4; y += 10) {
    p.setPen(QPen(QColor(120, 120, 120), 2));
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
    p.drawArc(QRectF(4, y, 18, 7), 0, 180 * 16);
    p.setBrush(QColor(230, 230, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(19, y + 2, 4, 4));
    p.setBrush(Qt::NoBrush);
  }
  ClearWindow(p, r);
  return img;
}

QImage PictureFrame(int w, int h, const TLXRect& r) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Bevelled moulding: lighter at the top and left, darker at the bottom and right.
  for (int i = 0; i < r.Left; ++i) {
    // Each pass draws a complete outline one pixel further in and three grey levels darker: 255 at
    // the rim, 207 at i = 16 for a Left of 17.
    const int shade = 255 - i * 3;
    p.setPen(QColor(shade, shade, shade));
    p.drawRect(i, i, w - 1 - 2 * i, h - 1 - 2 * i);
  }
  p.setPen(QColor(140, 140, 140));
  p.drawRect(0, 0, w - 1, h - 1);
  // A drawn outline reaches one pixel past its width, so this one lies just outside the window and
  // survives the clearing.
  p.drawRect(r.Left - 1, r.Top - 1, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
  ClearWindow(p, r);
  return img;
}

// PNG is lossless and stores alpha, so the transparent window survives the encoding.
std::vector<uint8_t> ToPng(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<TLXPresetFrame> Build() {
  std::vector<TLXPresetFrame> t = {
      {"Rounded Frame", 162, 159, {18, 29, 140, 119}, {}},
      {"FilmStrip", 112, 100, {13, 1, 95, 98}, {}},
      {"Spiral Notebook", 163, 108, {30, 14, 147, 92}, {}},
      {"Picture Frame", 150, 150, {17, 17, 131, 131}, {}},
  };
  // Painters are matched to the table rows by position, so a new frame needs a row and a function
  // at the same index.
  QImage (*painters[])(int, int, const TLXRect&) = {RoundedFrame, FilmStrip, SpiralNotebook, PictureFrame};
  for (size_t i = 0; i < t.size(); ++i) t[i].Png = ToPng(painters[i](t[i].Width, t[i].Height, t[i].FrameRect));
  return t;
}

// The sum is formed as int and clamped before narrowing; 100 with -150 gives 0 instead of wrapping
// round.
uint8_t Add(uint8_t v, int d) { return uint8_t(std::clamp(int(v) + d, 0, 255)); }

// Client width less twice the border, as one checked 64-bit computation; 0 when out of range.
int SquareSide(TLumivexMView& v) {
  // A client width of 154 with a border of 4 gives 146; a width of 6 would give -2 and so returns
  // 0, meaning no usable side.
  const int64_t side = int64_t(v.Host().ClientWidth()) - 2 * int64_t(v.HorizBorder());
  return side > 0 && side <= INT_MAX ? int(side) : 0;
}

}  // namespace

const std::vector<TLXPresetFrame>& LXPresetFrames() {
  // Built once, on the first call; the returned reference stays valid afterwards.
  static const std::vector<TLXPresetFrame> table = Build();
  return table;
}

void LXTintBitmap(TLXBitmap& bmp, TColor color) {
  if (bmp.IsEmpty()) return;
  // The loop below treats each row as TRGB triples, so the bitmap must be 24-bit first. This
  // happens even for white, which then changes no pixel.
  if (bmp.PixelFormat() != lx24RGB) bmp.SetPixelFormat(lx24RGB);
  const TRGB c = LXColorToRGB(color);
  // The shift is the colour's distance from white, so white pixels become the colour itself and
  // greys a darker shade of it. For (192, 220, 192) the shifts are -63, -35, -63, and a grey of
  // 200 turns into (137, 165, 137).
  const int dr = c.r - 255, dg = c.g - 255, db = c.b - 255;
  if (!dr && !dg && !db) return;
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = static_cast<TRGB*>(bmp.GetScanline(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      row[x].r = Add(row[x].r, dr);
      row[x].g = Add(row[x].g, dg);
      row[x].b = Add(row[x].b, db);
    }
  }
}

bool LXApplyPresetFrame(TLXQtMView& w, int n, TColor selectedColor, TColor unselectedColor) {
  TLumivexMView& v = w.MView();
  v.LockUpdate();
  // The destructor releases the update lock on each way out, including the early returns.
  struct Unlock {
    TLumivexMView& v;
    ~Unlock() { v.UnlockUpdate(); }
  } unlock{v};
  // Old frames go first, so an index outside the table simply leaves the view without frames and
  // counts as success. After a failed decode the old frames are gone as well, and the result is
  // false.
  LXSetThumbnailFrames(w, nullptr, nullptr);
  if (n < 0 || n >= kLXPresetFrameCount) return true;
  const TLXPresetFrame& p = LXPresetFrames()[n];
  auto normal = std::make_unique<TLXBitmap>();
  {
    // The inner block ends the reader's life before the bitmap it refers to is tinted and moved.
    TLumivexIO io(*normal);
    if (!io.LoadFromBuffer(p.Png.data(), int64_t(p.Png.size())) || normal->IsEmpty()) return false;
  }
  v.EnableAlphaChannel = true;
  v.FillThumbnail = false;
  v.SelectionWidth = 0;
  v.ShowText = false;
  v.SetStyle(lxmsFlat);
  v.SetThumbnailOptionsEx(v.ThumbnailOptionsEx() & ~TLXMThumbnailOptionsEx(lxtxFillWithImgBackground));
  auto selected = std::make_unique<TLXBitmap>();
  // The copy has to be taken before tinting, which works in place; otherwise the selected frame
  // would carry both colours.
  selected->Assign(*normal);
  // The selected frame shows the selected colour, the normal frame the unselected one.
  LXTintBitmap(*selected, selectedColor);
  LXTintBitmap(*normal, unselectedColor);
  // The size is read now because the pointer is null once it has been moved into
  // LXSetThumbnailFrames.
  const int fw = normal->Width(), fh = normal->Height();
  v.SetThumbnailFrameRect(p.FrameRect);
  LXSetThumbnailFrames(w, std::move(normal), std::move(selected));
  // The cell takes the picture's own size, 162 x 159 for the rounded frame, since FrameRect is
  // given in picture pixels.
  v.SetThumbWidth(fw);
  v.SetThumbHeight(fh);
  return true;
}

void LXResetPresetFrame(TLXQtMView& w) {
  TLumivexMView& v = w.MView();
  v.LockUpdate();
  LXSetThumbnailFrames(w, nullptr, nullptr);
  v.ThumbnailsBackground = clWindow;
  v.ThumbnailsBackgroundStyle = lxbsSolid;
  v.ThumbnailsInternalBorder = false;
  v.ThumbnailsInternalBorderColor = clWindow;
  v.BackgroundStyle = lxbsSolid;
  v.Background = clWindow;
  v.SelectionColor = 16752800;
  v.SelectionWidth = 2;
  v.SetStyle(lxmsFlat);
  // This size remains in force only when no square side can be computed below.
  v.SetThumbHeight(75);
  v.SetThumbWidth(125);
  v.SetBottomGap(10);
  v.SetUpperGap(10);
  v.SetVertBorder(10);
  v.UnlockUpdate();
  // The square side is measured after the layout above has settled the client width.
  if (const int side = SquareSide(v); side > 0) {
    v.SetThumbWidth(side);
    v.SetThumbHeight(side);
  }
  v.Update();
  // The index is negative when no image is selected, and then there is nothing to bring back into
  // view.
  if (v.SelectedImage() >= 0) v.DisplayImageAt(v.SelectedImage(), 0, v.SelectedImage());
}
