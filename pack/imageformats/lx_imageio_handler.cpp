#include "pack/imageformats/lx_imageio_handler.h"
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "pack/qimage_convert.h"
#include <QImage>
#include <QSize>
#include <QVariant>
#include <algorithm>

namespace {

bool served(TIOFileType t) { return std::find(std::begin(kLXServedFormats), std::end(kLXServedFormats), t) != std::end(kLXServedFormats); }

// A random-access device seen as a stream from its current position, without moving it for good:
// the engine's detection can then follow offsets anywhere in the data (a TIFF whose directory
// sits at its end), as it does for files.
class TDeviceStream : public TLXStream {
public:
  explicit TDeviceStream(QIODevice& d) : fD(d), fOrigin(d.pos()) {}
  int64_t Read(void* buf, int64_t count) override {
    const qint64 n = fD.read(static_cast<char*>(buf), count);
    return n < 0 ? 0 : n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TLXSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? fD.pos() - fOrigin : Size();
    const int64_t to = std::clamp<int64_t>(base + offset, 0, Size());
    fD.seek(fOrigin + to);
    return fD.pos() - fOrigin;
  }
  int64_t Size() override { return std::max<qint64>(0, fD.size() - fOrigin); }
  bool SetSize(int64_t) override { return false; }

private:
  QIODevice& fD;
  qint64 fOrigin;
};

// The engine's own content detection, kept to the served formats.
TIOFileType detect(TLXStream& s) {
  const TIOFileType t = DetectStreamFormat(s);
  return served(t) ? t : fmtUnknown;
}

}  // namespace

TIOFileType LXImageIOHandler::Sniff(QIODevice* device) {
  if (!device || !device->isReadable()) return fmtUnknown;
  if (!device->isSequential()) {
    const qint64 at = device->pos();
    TDeviceStream s(*device);
    const TIOFileType t = detect(s);
    device->seek(at);
    return t;
  }
  // A pipe or socket shows only what it has buffered: detection over those first bytes.
  const QByteArray head = device->peek(kLXSniffPrefix);
  TLXMemoryStream s(head.constData(), head.size());
  return detect(s);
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
  const QByteArray all = d->readAll();
  fData.assign(all.begin(), all.end());
  // Detection over the whole data: a sequential device's first bytes may not tell.
  TLXMemoryStream s(fData.data(), (int64_t)fData.size());
  fType = detect(s);
  return fType != fmtUnknown;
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

// The size is offered before decoding only where the format's header read is cheap.
bool LXImageIOHandler::supportsOption(ImageOption option) const {
  return option == Size && load() && LXHasHeaderOnlyRead(fType);
}

QVariant LXImageIOHandler::option(ImageOption option) const {
  if (!supportsOption(option)) return {};
  TLumivexIO io;
  io.Params().SetImageIndex(fIndex);
  if (!io.ParamsFromBuffer(fData.data(), (int64_t)fData.size(), fType)) return {};
  return QSize(io.Params().Width, io.Params().Height);
}
