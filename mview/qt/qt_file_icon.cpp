// File-type icons from the desktop's icon theme, for entries that have no picture of their own.
#include "mview/qt/qt_mview.h"
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QThread>
#include <QCoreApplication>

// Chooses by the folder flag or the name's extension alone, so the entry need not exist on disk.
// On success out holds 24-bit pixels with a separate alpha channel.
bool TLXQtMView::FileIcon(const std::string& displayName, const std::string& path, bool isFolder, int size,
                          TLXBitmap& out) {
  // Icons are GUI objects: never made off the GUI thread.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
  QIcon icon;
  if (isFolder) {
    icon = QIcon::fromTheme("folder");
  } else {
    static QMimeDatabase db;
    // Matching by extension never opens the file.
    const QMimeType mt = db.mimeTypeForFile(QString::fromStdString(displayName), QMimeDatabase::MatchExtension);
    // The type's own icon is tried first, then its family's: for a PNG name that is image-png,
    // then image-x-generic.
    icon = QIcon::fromTheme(mt.iconName(), QIcon::fromTheme(mt.genericIconName()));
    if (icon.isNull()) icon = QIcon::fromTheme("text-x-generic");
  }
  if (icon.isNull()) {
    static QFileIconProvider provider;
    icon = provider.icon(isFolder ? QFileIconProvider::Folder : QFileIconProvider::File);
  }
  if (icon.isNull()) return false;
  // The pixmap may differ from the requested size, so out takes its dimensions from the image.
  // ARGB32 is not premultiplied, which keeps the colours independent of the alpha stored beside
  // them.
  const QImage img = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
  if (img.isNull() || img.width() < 1) return false;
  if (!out.Allocate(img.width(), img.height(), lx24RGB)) return false;
  TLXBitmap* alpha = out.AlphaChannel();
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* d = static_cast<uint8_t*>(out.GetScanline(y));
    for (int x = 0; x < img.width(); ++x) {
      d[3 * x] = (uint8_t)qBlue(s[x]);
      d[3 * x + 1] = (uint8_t)qGreen(s[x]);
      d[3 * x + 2] = (uint8_t)qRed(s[x]);
    }
    uint8_t* a = static_cast<uint8_t*>(alpha->GetScanline(y));
    for (int x = 0; x < img.width(); ++x) a[x] = (uint8_t)qAlpha(s[x]);
  }
  (void)path;
  return true;
}
