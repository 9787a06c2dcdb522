#pragma once
// Row converters behind the conversion dispatcher (internal to model/).
#include "model/convert_cms.h"
#include "model/lxdefs.h"
#include <memory>
#include <vector>

class TLXBitmap;

// Everything a row converter needs beside the two rows, prepared once per conversion.
struct TLXRowContext {
  const TRGB* palette = nullptr;      // 256 entries, for lx8p sources
  int grayR[256], grayG[256], grayB[256];  // v × coefficient
  // Display window of gray sources converted to colour (empty = replicate the value).
  std::vector<uint8_t> window8, window16;
  std::shared_ptr<const TLXCMYKTransforms> cms;  // null = formulas

  // Loads the gray weights and the CMYK transform; the window stays empty.
  TLXRowContext();
  // Builds the window table of an lx8g or lx16g source (nothing when black = white).
  void SetWindow(TLXPixelFormat source, double black, double white);
  inline uint8_t Gray8(int r, int g, int b) const {
    int v = (grayR[r] + grayG[g] + grayB[b]) / 100;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
  }
};

using TLXRowFn = void (*)(const uint8_t* src, uint8_t* dst, int width, const TLXRowContext& ctx);

// The converter of a direct rule, or null when the pair goes through lx24RGB
// (or needs the whole image: any -> lx1g, colour -> lx8p).
TLXRowFn LXDirectRow(TLXPixelFormat from, TLXPixelFormat to);
// Any format to lx24RGB (gray formats through the display window of the context).
TLXRowFn LXRowToRGB24(TLXPixelFormat from);
// Bytes of pixel data in one row (without padding).
int64_t LXRowBytes(int width, TLXPixelFormat pf);

// Temporarily narrows a bitmap's access (read-only source, write-only destination),
// restoring it on scope exit.
class TLXAccessScope {
public:
  TLXAccessScope(const TLXBitmap& b, int access);
  ~TLXAccessScope();
  TLXAccessScope(const TLXAccessScope&) = delete;
  TLXAccessScope& operator=(const TLXAccessScope&) = delete;
private:
  TLXBitmap& fBmp;
  int fSaved;
};

// Conversion of any source to lx1g by the given method (dest allocated, same size).
// ctx must carry no display window: dithering reads pixels as Pixels[x, y] does.
void LXDitherTo1g(const TLXBitmap& src, TLXBitmap& dest, TLXDitherMethod method, const TLXRowContext& ctx);
// One row of any format as gray8 (the way Pixels[x, y] reads it); tmp24 holds 3 × width bytes.
void LXGrayRow(TLXPixelFormat pf, const uint8_t* src, uint8_t* gray, int width, const TLXRowContext& ctx,
               uint8_t* tmp24);
