#pragma once
// A QImageIOHandler over the engine: any Qt program reads (and, where the engine writes, writes)
// DCX, PCX, DICOM and multi-page TIFF through QImageReader/QImageWriter.
#include "codecs/codec_api.h"
#include <QImageIOHandler>
#include <vector>

// The formats the plug-in serves: those Qt's own plug-ins lack.
inline constexpr TIOFileType kLXServedFormats[] = {fmtDCX, fmtPCX, fmtDICOM, fmtTIFF};

class LXImageIOHandler : public QImageIOHandler {
public:
  explicit LXImageIOHandler(TIOFileType writeFormat) : fWriteFormat(writeFormat) {}
  bool canRead() const override;
  bool read(QImage* image) override;
  bool write(const QImage& image) override;
  int imageCount() const override;
  bool jumpToNextImage() override;
  bool jumpToImage(int imageNumber) override;
  int currentImageNumber() const override { return fIndex; }
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;

  // The served format the engine's detection finds at the device's position (0 for none).
  static TIOFileType Sniff(QIODevice* device);

private:
  // The whole input, read once: frames are found by seeking in it.
  bool load() const;

  TIOFileType fWriteFormat;
  mutable std::vector<uint8_t> fData;
  mutable bool fLoaded = false;
  mutable TIOFileType fType = fmtUnknown;
  mutable int fCount = -1;
  int fIndex = 0;
};
