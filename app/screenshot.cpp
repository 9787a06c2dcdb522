/*
 * Grabs a window's contents, paints its caption in a strip above them and writes the picture as
 * PNG, replacing the target file only once everything has been written.
 */
#include "app/screenshot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

QImage LXWindowShot(QWidget* window) {
  const QPixmap body = window->grab();
  QFont f = window->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.1);
  // Room above and below the text: a font height of 20 gives a strip of 32.
  const int strip = QFontMetrics(f).height() + 12;
  QImage img(body.width(), body.height() + strip, QImage::Format_RGB32);
  img.setDevicePixelRatio(body.devicePixelRatio());
  img.fill(QColor(0x2B, 0x3A, 0x55));
  QPainter p(&img);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(10, 0, img.width() - 20, strip), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(window->windowTitle(), Qt::ElideRight, img.width() - 20));
  p.drawPixmap(0, strip, body);
  return img;
}

bool LXSaveWindowShot(QWidget* window, const QString& fileName, QString* error) {
  const QImage img = LXWindowShot(window);
  QSaveFile out(fileName);
  if (!out.open(QIODevice::WriteOnly)) {
    if (error) *error = out.errorString();
    return false;
  }
  if (!img.save(&out, "PNG")) {
    // Drops the temporary file, so a picture already stored under fileName survives a failed
    // encoding. The early returns leave error untouched when it is null.
    out.cancelWriting();
    if (error) *error = "cannot encode the image as PNG";
    return false;
  }
  if (!out.commit()) {
    if (error) *error = out.errorString();
    return false;
  }
  return true;
}
