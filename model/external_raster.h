#pragma once
// TLXExternalRaster: pixels owned by a display toolkit (the lxTBitmap location).
// The core sees only this interface; the Qt adapter supplies QImage rasters, and
// TLXMemoryRaster is a plain in-memory one (the default, and what tests use).
#include "model/lxdefs.h"
#include <functional>
#include <memory>
#include <vector>

// Raster layouts a toolkit image offers. Rows are top-down.
enum TLXRasterFormat {
  lxrfMono,      // 1 bit, most significant bit first
  lxrfIndexed8,  // 8-bit palette index
  lxrfGray8,     // 8-bit gray
  lxrfBGR24,     // bytes blue, green, red
  lxrfBGRA32     // bytes blue, green, red, alpha
};

class TLXExternalRaster {
public:
  virtual ~TLXExternalRaster() = default;
  // Gives the raster a new size and layout; pixels are zero afterwards. False when it cannot.
  virtual bool Allocate(int width, int height, TLXRasterFormat format) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TLXRasterFormat Format() const = 0;
  virtual int64_t BytesPerLine() const = 0;
  // Row 0 is the top row; nullptr outside the raster.
  virtual uint8_t* Scanline(int row) = 0;
  // Colour table of lxrfMono and lxrfIndexed8 rasters (ignored by the others).
  virtual void SetColorTable(const std::vector<TRGB>& colors) = 0;
  virtual std::vector<TRGB> ColorTable() const = 0;
};

// A raster in one heap block, rows aligned to 32 bits.
class TLXMemoryRaster : public TLXExternalRaster {
public:
  bool Allocate(int width, int height, TLXRasterFormat format) override;
  int Width() const override { return fWidth; }
  int Height() const override { return fHeight; }
  TLXRasterFormat Format() const override { return fFormat; }
  int64_t BytesPerLine() const override { return fBytesPerLine; }
  uint8_t* Scanline(int row) override;
  void SetColorTable(const std::vector<TRGB>& colors) override { fColors = colors; }
  std::vector<TRGB> ColorTable() const override { return fColors; }

private:
  std::vector<uint8_t> fBits;
  std::vector<TRGB> fColors;
  int fWidth = 0, fHeight = 0;
  int64_t fBytesPerLine = 0;
  TLXRasterFormat fFormat = lxrfBGR24;
};

// Bits per pixel of a raster layout.
int LXRasterFormatBits(TLXRasterFormat f);

// Makes the rasters that bitmaps entering lxTBitmap get. The default makes TLXMemoryRaster;
// the GUI installs a factory of toolkit images. An empty function restores the default.
using TLXExternalRasterFactory = std::function<std::unique_ptr<TLXExternalRaster>()>;
void LXSetExternalRasterFactory(TLXExternalRasterFactory factory);
std::unique_ptr<TLXExternalRaster> LXCreateExternalRaster();
