// The Qt image-format plug-in: registers the engine's formats that Qt lacks.
#include "pack/imageformats/lx_imageio_handler.h"
#include <QImageIOPlugin>

namespace {

// The format a key writes; 0 for keys only read.
TIOFileType writeFormatOf(const QByteArray& key) {
  const std::string k = key.toUpper().toStdString();
  // Keys are the extensions of the served formats' codec entries.
  for (TIOFileType t : kLXServedFormats) {
    const TLXCodec* c = LXFindCodec(t);
    if (!c || !c->Write) continue;
    const std::string exts = ";" + c->Extensions + ";";
    if (!k.empty() && exts.find(";" + k + ";") != std::string::npos) return t;
  }
  return fmtUnknown;
}

}  // namespace

class LXImageIOPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "lumivex.json")
public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
    Capabilities caps;
    const bool known = writeFormatOf(format) != fmtUnknown;
    if (known) caps |= CanWrite;
    if (known && !device) caps |= CanRead;
    if (device && device->isReadable() && LXImageIOHandler::Sniff(device) != fmtUnknown) caps |= CanRead;
    if (device && !device->isOpen()) return caps & ~Capabilities(CanWrite);
    return caps;
  }
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
    auto* h = new LXImageIOHandler(writeFormatOf(format));
    h->setDevice(device);
    h->setFormat(format);
    return h;
  }
};

#include "lx_imageio_plugin.moc"
