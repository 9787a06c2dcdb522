#include "pack/imageformats/lx_imageio_handler.h"
#include "io/lumivex_io.h"
#include "pack/qimage_convert.h"
#include <QImage>
#include <QSize>
#include <QVariant>

namespace {

// The magic numbers of the formats handed to the engine. Content detection proper checks offsets
// against the whole stream (a TIFF's first directory may sit at its end), which a peek at the
// device's first bytes cannot give; the decoder validates everything anyway.
TIOFileType magicFormat(const unsigned char* b, qint64 n) {
  // First: a DICOM preamble may itself hold a TIFF header (files that are both).
  if (n >= 132 && b[128] == 'D' && b[129] == 'I' && b[130] == 'C' && b[131] == 'M') return fmtDICOM;
  if (n >= 4 && b[0] == 0xB1 && b[1] == 0x68 && b[2] == 0xDE && b[3] == 0x3A) return fmtDCX;
  if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
    return fmtTIFF;
  if (n >= 128 && b[0] == 0x0A && b[1] <= 5 && b[1] != 1 && b[2] <= 1 &&
      (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8))
    return fmtPCX;
  return fmtUnknown;
}

}  // namespace

TIOFileType LXImageIOHandler::Sniff(QIODevice* device) {
  if (!device || !device->isReadable()) return fmtUnknown;
  const QByteArray head = device->peek(132);
  return magicFormat(reinterpret_cast<const unsigned char*>(head.constData()), head.size());
}

bool LXImageIOHandler::canRead() const {
  if (fLoaded) return fType != fmtUnknown && fIndex < imageCount();
  return Sniff(device()) != fmtUnknown;
}

bool LXImageIOHandler::load() const {
  if (fLoaded) return fType != fmtUnknown;
  fLoaded = true;
  QIODevice* d = device();
  if (!d || !d->isReadable()) return false;
  fType = Sniff(d);
  if (fType == fmtUnknown) return false;
  const QByteArray all = d->readAll();
  fData.assign(all.begin(), all.end());
  return true;
}

int LXImageIOHandler::imageCount() const {
  if (!load()) return 0;
  if (fCount < 0) {
    const TLXCodec* c = LXFindCodec(fType);
    TLXMemoryStream s(fData.data(), (int64_t)fData.size());
    fCount = c && c->Count ? std::max(0, c->Count(s)) : 1;
  }
  return fCount;
}

bool LXImageIOHandler::read(QImage* image) {
  if (!load() || fIndex >= imageCount()) return false;
  TLumivexIO io;
  io.Params().SetImageIndex(fIndex);
  if (!io.LoadFromBuffer(fData.data(), (int64_t)fData.size(), fType)) return false;
  QImage img = LXBitmapToQImage(io.Bitmap(), true);
  if (img.isNull()) return false;
  // Written only on success, as Qt's own handlers do.
  *image = std::move(img);
  return true;
}

bool LXImageIOHandler::jumpToNextImage() { return jumpToImage(fIndex + 1); }

bool LXImageIOHandler::jumpToImage(int imageNumber) {
  if (imageNumber < 0 || imageNumber >= imageCount()) return false;
  fIndex = imageNumber;
  return true;
}

bool LXImageIOHandler::write(const QImage& image) {
  if (fWriteFormat == fmtUnknown || !device() || !device()->isWritable()) return false;
  TLumivexIO io;
  if (!LXQImageToBitmap(image, io.Bitmap())) return false;
  TLXMemoryStream out;
  if (!io.SaveToStream(out, fWriteFormat)) return false;
  const auto& bytes = out.Bytes();
  return device()->write(reinterpret_cast<const char*>(bytes.data()), (qint64)bytes.size()) == (qint64)bytes.size();
}

bool LXImageIOHandler::supportsOption(ImageOption option) const { return option == Size; }

QVariant LXImageIOHandler::option(ImageOption option) const {
  if (option != Size || !load()) return {};
  TLumivexIO io;
  io.Params().SetImageIndex(fIndex);
  if (!io.ParamsFromBuffer(fData.data(), (int64_t)fData.size(), fType)) return {};
  return QSize(io.Params().Width, io.Params().Height);
}
