/*
 * Implements the printing grid's drawing calls on a QPainter and lends the same text drawing to
 * plain bitmaps. Rectangles arrive in grid units and Device scales them to device pixels, with
 * inches for printer pages and pixels for bitmaps. LXInstallQtPrintText registers a callback that
 * draws text through a canvas of scale 1 onto a transparent layer, then blends that layer into the
 * target bitmap.
 */
#include "pack/print_canvas.h"
#include "model/bitmap.h"
#include "pack/qimage_convert.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace {
QColor qcolor(TColor c) {
  const TRGB v = LXColorToRGB(c);
  return QColor(v.r, v.g, v.b);
}
}  // namespace

// The lower bound keeps fScale above zero, since TextLineHeight and DevicePixel divide by it.
TLXQtPrintCanvas::TLXQtPrintCanvas(QPainter& p, double devicePerUnit) : fP(p), fScale(std::max(1e-6, devicePerUnit)) {
  Font = QFont(QStringLiteral("DejaVu Sans"));
  Font.setPointSizeF(8);
}

QRectF TLXQtPrintCanvas::Device(const TLXPrintRect& r) const {
  return QRectF(r.x * fScale, r.y * fScale, r.w * fScale, r.h * fScale);
}

double TLXQtPrintCanvas::TextLineHeight() const {
  // A point is 1/72 inch; the device's resolution turns it into device pixels.
  const double dpi = fP.device() ? fP.device()->logicalDpiY() : 96;
  // The factor 1.5 adds line spacing. With the 8 point font at 300 dpi and a scale of 300, a line
  // is 8 * 1.5 / 72, about 0.167 inch.
  return Font.pointSizeF() * 1.5 / 72.0 * dpi / fScale;
}

void TLXQtPrintCanvas::FillRect(const TLXPrintRect& r, TColor c) { fP.fillRect(Device(r), qcolor(c)); }

void TLXQtPrintCanvas::FrameRect(const TLXPrintRect& r, TColor c) {
  fP.save();
  fP.setPen(QPen(qcolor(c), 0));  // cosmetic: one device pixel
  fP.setBrush(Qt::NoBrush);
  fP.drawRect(Device(r));
  fP.restore();
}

void TLXQtPrintCanvas::DrawBitmap(TLXBitmap& bmp, const TLXPrintRect& r, TResampleFilter filter) {
  const QImage img = LXBitmapToQImage(bmp, true);
  if (img.isNull()) return;
  fP.save();
  // The filter merely chooses between smooth and plain scaling here; the painter does the scaling
  // itself.
  fP.setRenderHint(QPainter::SmoothPixmapTransform, filter != rfNone && filter != rfNearest);
  fP.drawImage(Device(r), img);
  fP.restore();
}

void TLXQtPrintCanvas::DrawText(const std::string& utf8, const TLXPrintRect& r, int align, TColor c) {
  const QRectF d = Device(r);
  if (d.width() < 1 || d.height() < 1) return;
  fP.save();
  QFont f = Font;
  // The font fills about two thirds of the line whatever the device.
  f.setPixelSize(std::max(1, int(std::lround(d.height() * 0.66))));
  fP.setFont(f);
  fP.setPen(qcolor(c));
  // The text is measured with the final pixel size on the painter's own device, so the ellipsis
  // falls where the drawn text would overrun.
  const QString text = QFontMetricsF(f, fP.device()).elidedText(QString::fromStdString(utf8), Qt::ElideRight, d.width());
  fP.setClipRect(d);
  fP.drawText(d, (align == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text);
  fP.restore();
}

void LXInstallQtPrintText() {
  LXSetPrintTextRenderer([](TLXBitmap& dest, int x, int y, int w, int h, const std::string& utf8, int align, TColor c) {
    // Fonts need a QGuiApplication; in a console program the text is left out.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      // The inner block ends the painter before the layer's pixels are read.
      QPainter p(&layer);
      p.setRenderHint(QPainter::TextAntialiasing);
      TLXQtPrintCanvas canvas(p, 1);
      canvas.DrawText(utf8, {0, 0, double(w), double(h)}, align, c);
    }
    const TRGB col = LXColorToRGB(c);
    for (int j = 0; j < h; ++j) {
      const int dy = y + j;
      if (dy < 0 || dy >= dest.Height()) continue;
      const QRgb* row = reinterpret_cast<const QRgb*>(layer.constScanLine(j));
      for (int i = 0; i < w; ++i) {
        const int dx = x + i, a = qAlpha(row[i]);
        if (a == 0 || dx < 0 || dx >= dest.Width()) continue;
        const TRGB d = dest.GetPixelRGB(dx, dy);
        // Weighted average by alpha, with 127 added for rounding: black text at alpha 128 over 200
        // gives (200 * 127 + 127) / 255 = 100. Only the layer's alpha is used, as the colour comes
        // from c.
        auto mix = [a](int s, int t) { return uint8_t((s * a + t * (255 - a) + 127) / 255); };
        dest.SetPixels(dx, dy, TRGB{mix(col.b, d.b), mix(col.g, d.g), mix(col.r, d.r)});
      }
    }
  });
}
