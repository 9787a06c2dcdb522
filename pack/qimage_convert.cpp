/*
 * Copies pictures pixel by pixel between TLXBitmap and QImage. Towards QImage, the colour rows are
 * written first and a second pass merges in the alpha. The other way, the source format picks one
 * of three branches: one-bit, 8-bit grey, or 24-bit colour with any alpha kept in a separate
 * bitmap.
 */
#include "pack/qimage_convert.h"

#include "model/bitmap.h"
#include "model/convert.h"

#include <cstring>

QImage LXBitmapToQImage(TLXBitmap& bmp, bool useAlpha) {
  if (bmp.IsEmpty()) return {};
  const int w = bmp.Width(), h = bmp.Height();
  TLXBitmap* alpha = useAlpha ? bmp.AlphaChannelOpt() : nullptr;
  // Alpha of another size cannot be matched pixel by pixel, so it is dropped and the result is an
  // opaque Format_RGB32.
  if (alpha && (alpha->Width() != w || alpha->Height() != h)) alpha = nullptr;
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) return {};
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    const auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
    if (!row) {
      std::memset(out, 0, size_t(w) * 4);
      continue;
    }
    switch (bmp.PixelFormat()) {
      case lx24RGB:
        // Bytes lie blue, green, red: 10 20 30 in memory becomes red 30, green 20, blue 10.
        for (int x = 0; x < w; ++x) out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        break;
      case lx32RGB:
        for (int x = 0; x < w; ++x) out[x] = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
        break;
      case lx8g:
        for (int x = 0; x < w; ++x) out[x] = qRgb(row[x], row[x], row[x]);
        break;
      default:
        for (int x = 0; x < w; ++x) {
          TRGB c = LXPixelToRGB(bmp, row, x);
          out[x] = qRgb(c.r, c.g, c.b);
        }
        break;
    }
  }
  // The alpha rows are read after the colour rows: in file storage only one row of a
  // bitmap is valid at a time.
  if (alpha) {
    for (int y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
      const auto* a = static_cast<const uint8_t*>(alpha->GetScanline(y));
      // Just the top byte changes: 0xFF102030 with alpha 0x80 becomes 0x80102030. A missing alpha
      // row counts as opaque.
      for (int x = 0; x < w; ++x) out[x] = (out[x] & 0x00FFFFFFu) | (QRgb(a ? a[x] : 255) << 24);
    }
  }
  return img;
}

bool LXQImageToBitmap(const QImage& src, TLXBitmap& dest) {
  if (src.isNull()) return false;
  const int w = src.width(), h = src.height();
  if (src.format() == QImage::Format_Mono || src.format() == QImage::Format_MonoLSB) {
    // Going through Grayscale8 lets Qt resolve the colour table and bit order, so both mono
    // formats share the loop below.
    QImage m = src.convertToFormat(QImage::Format_Grayscale8);
    if (!dest.Allocate(w, h, lx1g, 0)) return false;
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(dest.GetScanline(y));
      const uchar* in = m.constScanLine(y);
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Bits are set but not
      // cleared, so the rows must start at zero.
      for (int x = 0; x < w; ++x)
        if (in[x] >= 128) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    dest.RemoveAlphaChannel();
    return true;
  }
  if (src.format() == QImage::Format_Grayscale8 && !src.hasAlphaChannel()) {
    if (!dest.Allocate(w, h, lx8g)) return false;
    // Copied row by row because QImage pads rows to four bytes: 5 grey pixels take 8.
    for (int y = 0; y < h; ++y) std::memcpy(dest.GetScanline(y), src.constScanLine(y), size_t(w));
    dest.RemoveAlphaChannel();
    return true;
  }
  const bool hasAlpha = src.hasAlphaChannel();
  QImage img = src.convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (!dest.Allocate(w, h, lx24RGB)) return false;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(dest.GetScanline(y));
    const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      row[x * 3] = uint8_t(qBlue(in[x]));
      row[x * 3 + 1] = uint8_t(qGreen(in[x]));
      row[x * 3 + 2] = uint8_t(qRed(in[x]));
    }
  }
  if (!hasAlpha) {
    dest.RemoveAlphaChannel();
    return true;
  }
  TLXBitmap* a = dest.AlphaChannel();
  if (!a || a->Width() != w || a->Height() != h) return false;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(a->GetScanline(y));
    const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) row[x] = uint8_t(qAlpha(in[x]));
  }
  a->SyncFull();
  return true;
}
