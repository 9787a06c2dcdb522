/*
 * Reads and writes a bitmap through two template helpers, one for each direction, to which the
 * public overloads pass a lambda holding the load or save call that sets them apart. The read
 * helper hands the caller's parameters to the load and gives them back as the load left them. The
 * write helper takes them as const and, when there are none, derives the sample layout from the
 * pixel format. Both report an aborted operation as a failure.
 */
#include "io/bitmap_io.h"

namespace {

template <class F>
bool readWith(TLXBitmap& bmp, TIOParams* params, F&& load) {
  TLumivexIO io(bmp);
  io.AutoAdjustDPI = LXGlobalSettings().AutoAdjustDPI;
  if (params) io.Params().Assign(*params);
  const bool ok = load(io);
  // Runs after a failed load too, so the caller's parameters then hold whatever the attempt left
  // in them.
  if (params) params->Assign(io.Params());
  bmp.Changed();
  return ok && !io.Aborting();
}

template <class F>
bool writeWith(TLXBitmap& bmp, const TIOParams* params, F&& save) {
  TLumivexIO io(bmp);
  if (params) {
    io.Params().Assign(*params);
  } else {
    TIOParams& p = io.Params();
    switch (bmp.PixelFormat()) {
      case lx1g: p.BitsPerSample = 1; p.SamplesPerPixel = 1; break;
      case lx8p: case lx8g: p.BitsPerSample = 8; p.SamplesPerPixel = 1; break;
      case lx16g: p.BitsPerSample = 16; p.SamplesPerPixel = 1; break;
      case lx32f: p.BitsPerSample = 32; p.SamplesPerPixel = 1; break;
      case lx32RGB: p.BitsPerSample = 8; p.SamplesPerPixel = 4; break;
      default: p.BitsPerSample = 8; p.SamplesPerPixel = 3; break;
    }
    // lx8g and lx8p share one sample layout, 8 bits and one sample, so only this setting sets gray
    // apart from palette.
    if (bmp.PixelFormat() == lx8g) p.JPEG_ColorSpace = ioJPEG_GRAYLEV;
  }
  const bool ok = save(io);
  return ok && !io.Aborting();
}

}  // namespace

bool LXBitmapRead(TLXBitmap& bmp, const std::string& fileName, TIOParams* params, bool checkUnknown) {
  return readWith(bmp, params, [&](TLumivexIO& io) { return io.LoadFromFile(fileName, checkUnknown); });
}

bool LXBitmapRead(TLXBitmap& bmp, TLXStream& s, TIOFileType fileType, TIOParams* params) {
  return readWith(bmp, params, [&](TLumivexIO& io) {
    // IsResource belongs to the caller, so its value is put back after the load, before the helper
    // copies the parameters out.
    const bool wasResource = io.Params().IsResource;
    const bool ok = io.LoadFromStream(s, fileType);
    io.Params().IsResource = wasResource;
    return ok;
  });
}

bool LXBitmapRead(TLXBitmap& bmp, const void* buffer, int64_t size, TIOFileType fileType, TIOParams* params) {
  return readWith(bmp, params, [&](TLumivexIO& io) { return io.LoadFromBuffer(buffer, size, fileType); });
}

bool LXBitmapWrite(TLXBitmap& bmp, const std::string& fileName, TIOFileType fileType, const TIOParams* params) {
  // Folds the default of -1 and other values below 1 into 0.
  return writeWith(bmp, params, [&](TLumivexIO& io) { return io.SaveToFile(fileName, fileType < 1 ? 0 : fileType); });
}

bool LXBitmapWrite(TLXBitmap& bmp, TLXStream& s, TIOFileType fileType, const TIOParams* params) {
  return writeWith(bmp, params, [&](TLumivexIO& io) { return io.SaveToStream(s, fileType); });
}
