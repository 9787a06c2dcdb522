// Drawing on a bitmap through the canvas (annotations on a copy of an image): the pixels go
// through a QImage and come back.
#include "mview/qt/qt_canvas.h"
#include "mview/qt/qt_mview.h"
#include <QImage>
#include <QPainter>

bool TLXQtMView::DrawOnBitmap(TLXBitmap& bmp, const std::function<void(Canvas&)>& draw) {
  if (bmp.PixelFormat() != lx24RGB || bmp.IsEmpty()) return false;
  const int w = bmp.Width(), h = bmp.Height();
  QImage img(w, h, QImage::Format_RGB32);
  if (img.isNull()) return false;
  for (int y = 0; y < h; ++y) {
    const auto* s = (const uint8_t*)bmp.GetScanline(y);
    auto* d = (QRgb*)img.scanLine(y);
    for (int x = 0; x < w; ++x, s += 3) d[x] = qRgb(s[2], s[1], s[0]);
  }
  {
    QPainter p(&img);
    QtCanvas c(p, this, font());
    draw(c);
  }
  for (int y = 0; y < h; ++y) {
    auto* d = (uint8_t*)bmp.GetScanline(y);
    const auto* s = (const QRgb*)img.constScanLine(y);
    for (int x = 0; x < w; ++x, d += 3) d[0] = uint8_t(qBlue(s[x])), d[1] = uint8_t(qGreen(s[x])), d[2] = uint8_t(qRed(s[x]));
  }
  return true;
}
