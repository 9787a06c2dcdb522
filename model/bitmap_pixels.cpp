// TLXBitmap: pixels, palette, alpha channel, fill and in-place geometry changes.
#include "model/bitmap.h"
#include "model/bitmap_rows.h"
#include "model/convert.h"
#include "model/external_raster.h"
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

// ---- palette ---------------------------------------------------------------------------

TRGB TLXBitmap::GetPalette(int index) const {
  // An index outside the palette gives a default TRGB instead of an error, so SyncFull can look up
  // pixel values beyond the end of a short palette.
  if (index < 0 || index >= (int)fRGBPalette.size()) return TRGB{};
  return fRGBPalette[index];
}

void TLXBitmap::SetPalette(int index, TRGB value) {
  if (index < 0 || index >= (int)fRGBPalette.size()) return;
  fRGBPalette[index] = value;
  // The toolkit raster has a colour table of its own, which must follow each change or the raster
  // would keep showing the old colour.
  if (fLocation == lxTBitmap && fRaster && fPixelFormat == lx8p) fRaster->SetColorTable(fRGBPalette);
}

bool TLXBitmap::IsPaletteNull() const {
  // An empty palette counts as null too, because all_of is true for an empty range.
  return std::all_of(fRGBPalette.begin(), fRGBPalette.end(), [](TRGB c) { return c.r == 0 && c.g == 0 && c.b == 0; });
}

// ---- fill ------------------------------------------------------------------------------

// One pixel of `pf` for a Fill value; `full` tells whether it is the format's maximum.
static void encodeFillValue(TLXPixelFormat pf, double value, uint8_t* out, bool& full) {
  full = false;
  // What the value means depends on the format: a sample for the gray and float formats, an index
  // for lx8p, and a TColor number for the colour formats. The same 255 is therefore white in lx8g
  // but a colour code in lx24RGB.
  const TColor color = (TColor)(int64_t)value;
  switch (pf) {
    case lx1g: out[0] = value != 0 ? 1 : 0; full = value != 0; break;
    case lx8p:
    // The fraction is dropped and the rest cut to a byte, so 127.9 gives 127 and 300 wraps to 44.
    case lx8g: out[0] = (uint8_t)(int64_t)std::trunc(value); full = out[0] == 255; break;
    case lx16g: { uint16_t v = (uint16_t)(int64_t)std::trunc(value); std::memcpy(out, &v, 2); full = v == 65535; break; }
    case lx32f: { float v = (float)value; std::memcpy(out, &v, 4); full = v == 1.0f; break; }
    case lx24RGB: {
      TRGB c = LXColorToRGB(color);
      out[0] = c.b; out[1] = c.g; out[2] = c.r;
      full = c.r == 255 && c.g == 255 && c.b == 255;
      break;
    }
    case lx32RGB: {
      TRGB c = LXColorToRGB(color);
      out[0] = c.b; out[1] = c.g; out[2] = c.r; out[3] = 255;
      full = c.r == 255 && c.g == 255 && c.b == 255;
      break;
    }
    case lx48RGB: {
      TRGB c = LXColorToRGB(color);
      // Multiplying by 257 spreads 8 bits over 16 so that the ends meet: 0 stays 0, 128 becomes
      // 32896 and 255 becomes 65535.
      uint16_t v[3] = {uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
      std::memcpy(out, v, 6);
      full = c.r == 255 && c.g == 255 && c.b == 255;
      break;
    }
    // For lxCMYK and lxCIELab the flag stays false even for white; SyncFull can find that out by
    // scanning.
    case lxCMYK: { TCMYK k = LXColorToCMYK(LXColorToRGB(color)); std::memcpy(out, &k, 4); break; }
    case lxCIELab: { TCIELab l = LXColorToLab(LXColorToRGB(color)); std::memcpy(out, &l, 3); break; }
    default: break;
  }
}

// Writes pixels x1..x2 (inclusive) of a row with one encoded pixel.
static void putRun(uint8_t* row, TLXPixelFormat pf, int bytesPerPixel, int x1, int x2, const uint8_t* px) {
  // For 1-bit rows px[0] is a flag and not a byte to copy, and bytesPerPixel is not used.
  if (pf == lx1g) {
    LXSetBitRun(row, x1, x2 - x1 + 1, px[0] != 0);
    return;
  }
  uint8_t* p = row + (int64_t)x1 * bytesPerPixel;
  const int64_t n = (int64_t)(x2 - x1 + 1) * bytesPerPixel;
  if (bytesPerPixel == 1) {
    std::memset(p, px[0], (size_t)n);
    return;
  }
  std::memcpy(p, px, (size_t)bytesPerPixel);
  // Each pass copies the part already filled, so source and target cannot overlap. Five 3-byte
  // pixels make 15 bytes: the filled length goes 3, 6, 12, and the last pass adds only 3.
  for (int64_t done = bytesPerPixel; done < n;) {  // doubling copies
    int64_t k = std::min(done, n - done);
    std::memcpy(p + done, p, (size_t)k);
    done += k;
  }
}

void TLXBitmap::Fill(double value) {
  if (IsEmpty()) return;
  // Eight bytes are enough for the largest pixel, the 6 bytes of lx48RGB.
  uint8_t px[8] = {};
  bool full = false;
  encodeFillValue(fPixelFormat, value, px, full);
  // One template row (padding zero), copied into rows mapped write-only.
  std::vector<uint8_t> tmpl((size_t)fRowLen, 0);
  // For lx1g the division gives 0 bytes per pixel, which putRun does not use in its bit branch.
  putRun(tmpl.data(), fPixelFormat, fBitCount / 8, 0, fWidth - 1, px);
  for (int y = 0; y < fHeight; ++y)
    if (uint8_t* p = WriteRow(y)) std::memcpy(p, tmpl.data(), tmpl.size());
  // All pixels are now equal, so the verdict on one holds for the whole image.
  fFull = full;
  Changed();
}

void TLXBitmap::Fill(TRGBA value) {
  if (IsEmpty()) return;
  if (fPixelFormat == lx32RGB) {
    // In lx32RGB the alpha goes into the fourth byte of the pixel itself. The overload for double
    // would set that byte to 255, so this format needs its own fill.
    const uint8_t px[4] = {value.b, value.g, value.r, value.a};
    std::vector<uint8_t> tmpl((size_t)fRowLen, 0);
    putRun(tmpl.data(), fPixelFormat, 4, 0, fWidth - 1, px);
    for (int y = 0; y < fHeight; ++y)
      if (uint8_t* p = WriteRow(y)) std::memcpy(p, tmpl.data(), tmpl.size());
    fFull = value.r == 255 && value.g == 255 && value.b == 255;
    Changed();
    return;
  }
  Fill((double)LXRGBToColor(TRGB{value.b, value.g, value.r}));
  // An opaque value needs no new channel, but an existing one must be overwritten or its old
  // transparency would remain.
  if (value.a != 255 || fAlphaChannel) AlphaFill(value.a);
}

void TLXBitmap::FillRect(int x1, int y1, int x2, int y2, double value) {
  if (IsEmpty()) return;
  // The corners are inclusive and may come in any order. They are sorted before clipping, so x
  // from 9 to -4 becomes -4 to 9 and then 0 to 9.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, fWidth - 1);
  y2 = std::min(y2, fHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  // A rectangle over the whole image goes to Fill, which can set the full flag to true; the
  // partial path below can only keep or clear it.
  if (x1 == 0 && y1 == 0 && x2 == fWidth - 1 && y2 == fHeight - 1) {
    Fill(value);
    return;
  }
  uint8_t px[8] = {};
  bool full = false;
  encodeFillValue(fPixelFormat, value, px, full);
  // Rows are mapped for reading as well, unlike in Fill, because the pixels beside the run must
  // survive the write-back.
  for (int y = y1; y <= y2; ++y)
    if (uint8_t* row = MapRow(y, lxdRead | lxdWrite, false)) putRun(row, fPixelFormat, fBitCount / 8, x1, x2, px);
  // A maximum fill says nothing about the pixels outside the rectangle, so the image is full only
  // if it was already.
  fFull = fFull && full;
  Changed();
}

void TLXBitmap::SyncFull() {
  if (IsEmpty()) { fFull = false; return; }
  bool full = true;
  // Counts only the bytes that hold pixels. Padding at the row end may be zero and would make a
  // full image look otherwise.
  const int64_t bytes = LXPackedRowBytesOf(fWidth, fBitCount);
  for (int y = 0; y < fHeight && full; ++y) {
    const uint8_t* p = ReadRow(y);
    if (!p) { full = false; break; }
    switch (fPixelFormat) {
      case lx1g:
        // The highest bit is the leftmost pixel: x = 10 is in byte 1 under the mask 0x80 >> 2 =
        // 0x20. Testing pixel by pixel leaves out the unused bits of the last byte.
        for (int x = 0; x < fWidth && full; ++x) full = (p[x >> 3] & (0x80 >> (x & 7))) != 0;
        break;
      case lx8p:
        // The colour behind the index decides, so index 255 is not full unless its palette entry
        // is white.
        for (int x = 0; x < fWidth && full; ++x) { TRGB c = GetPalette(p[x]); full = c.r == 255 && c.g == 255 && c.b == 255; }
        break;
      case lx32f:
        // Samples above 1.0 count as full too.
        for (int x = 0; x < fWidth && full; ++x) { float f; std::memcpy(&f, p + x * 4, 4); full = f >= 1.0f; }
        break;
      case lx32RGB:
        // The fourth byte is left out: fullness is about colour here, and a transparent white
        // image is still full.
        for (int x = 0; x < fWidth && full; ++x) full = p[x * 4] == 255 && p[x * 4 + 1] == 255 && p[x * 4 + 2] == 255;
        break;
      case lxCIELab:
        // White in this format is the greatest L with a and b at zero, so the byte test of the
        // default case would not fit.
        for (int x = 0; x < fWidth && full; ++x) full = p[x * 3] == 255 && p[x * 3 + 1] == 0 && p[x * 3 + 2] == 0;
        break;
      default:  // gray, RGB, inverted CMYK: every byte at its maximum
        for (int64_t i = 0; i < bytes && full; ++i) full = p[i] == 0xFF;
        break;
    }
  }
  fFull = full;
}

// ---- generic and typed pixel access ------------------------------------------------------

TRGB TLXBitmap::GetPixelRGB(int x, int y) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight || IsEmpty()) return TRGB{};
  return LXPixelToRGB(*this, ReadRow(y), x);
}

static uint8_t nearestPaletteIndex(const std::vector<TRGB>& pal, TRGB c) {
  int best = 0, bestD = INT32_MAX;
  // Stops at 256 entries because the result must fit a byte. Ties go to the lower index, an exact
  // match ends the search, and an empty palette gives 0.
  for (int i = 0; i < (int)pal.size() && i < 256; ++i) {
    int dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
    // The largest possible sum is 3 * 255 * 255 = 195075, far within int.
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) { bestD = d; best = i; if (d == 0) break; }
  }
  return (uint8_t)best;
}

void TLXBitmap::SetPixels(int x, int y, TRGB c) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight || IsEmpty()) return;
  uint8_t* row = MapRow(y, lxdRead | lxdWrite, false);
  if (!row) return;
  switch (fPixelFormat) {
    // Same threshold as in Resample: gray 127 becomes black and 128 white.
    case lx1g: LXSetBitRun(row, x, 1, LXRGBToGray(c) >= 128); break;
    case lx8p: row[x] = nearestPaletteIndex(fRGBPalette, c); break;
    case lx8g: row[x] = LXRGBToGray(c); break;
    case lx16g: { uint16_t v = uint16_t(LXRGBToGray(c) * 257); std::memcpy(row + x * 2, &v, 2); break; }
    case lx24RGB: row[x * 3] = c.b; row[x * 3 + 1] = c.g; row[x * 3 + 2] = c.r; break;
    case lx32RGB: row[x * 4] = c.b; row[x * 4 + 1] = c.g; row[x * 4 + 2] = c.r; break;  // alpha kept
    case lx32f: { float f = LXRGBToGray(c) / 255.0f; std::memcpy(row + x * 4, &f, 4); break; }
    case lx48RGB: { uint16_t v[3] = {uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)}; std::memcpy(row + x * 6, v, 6); break; }
    case lxCMYK: { TCMYK k = LXColorToCMYK(c); std::memcpy(row + x * 4, &k, 4); break; }
    case lxCIELab: { TCIELab l = LXColorToLab(c); std::memcpy(row + x * 3, &l, 3); break; }
    default: break;
  }
  // Cleared without looking at the colour, even for white. Changed is not called here either, so a
  // caller that writes many pixels can report once at the end, as CopyRectTo does.
  fFull = false;
}

uint8_t* TLXBitmap::PixelAddress(int x, int y, int bytesPerPixel) {
  // Keeping the coordinates in range is the caller's duty; the assert is gone in builds with
  // NDEBUG.
  assert(x >= 0 && y >= 0 && x < fWidth && y < fHeight);
  // The row is mapped as the working row, so with file storage the address holds only until
  // another working row is requested.
  uint8_t* row = MapRow(y, lxdRead | lxdWrite, false);
  return row ? row + (int64_t)x * bytesPerPixel : nullptr;
}

bool TLXBitmap::Pixels_lx1g(int x, int y) {
  assert(fPixelFormat == lx1g);
  const uint8_t* row = MapRow(y, lxdRead | lxdWrite, false);
  // A row that cannot be mapped reads as black.
  return row && (row[x >> 3] & (0x80 >> (x & 7)));
}
void TLXBitmap::SetPixels_lx1g(int x, int y, bool white) {
  assert(fPixelFormat == lx1g && x >= 0 && x < fWidth);
  if (uint8_t* row = MapRow(y, lxdRead | lxdWrite, false)) LXSetBitRun(row, x, 1, white);
}
// This and the accessors below take the format on trust: each works out the address from its own
// pixel size, so the caller must pick the one that matches fPixelFormat.
uint8_t TLXBitmap::Pixels_lx8(int x, int y) { return *PixelAddress(x, y, 1); }
void TLXBitmap::SetPixels_lx8(int x, int y, uint8_t v) { *PixelAddress(x, y, 1) = v; }
// The value goes through memcpy because a row is plain bytes, and reading it through a uint16_t
// pointer would depend on alignment and aliasing rules.
uint16_t TLXBitmap::Pixels_lx16g(int x, int y) { uint16_t v; std::memcpy(&v, PixelAddress(x, y, 2), 2); return v; }
void TLXBitmap::SetPixels_lx16g(int x, int y, uint16_t v) { std::memcpy(PixelAddress(x, y, 2), &v, 2); }
float TLXBitmap::Pixels_lx32f(int x, int y) { float v; std::memcpy(&v, PixelAddress(x, y, 4), 4); return v; }
void TLXBitmap::SetPixels_lx32f(int x, int y, float v) { std::memcpy(PixelAddress(x, y, 4), &v, 4); }
TCMYK TLXBitmap::Pixels_lxCMYK(int x, int y) { TCMYK v; std::memcpy(&v, PixelAddress(x, y, 4), 4); return v; }
void TLXBitmap::SetPixels_lxCMYK(int x, int y, TCMYK v) { std::memcpy(PixelAddress(x, y, 4), &v, 4); }
TCIELab TLXBitmap::Pixels_lxCIELab(int x, int y) { TCIELab v; std::memcpy(&v, PixelAddress(x, y, 3), 3); return v; }
void TLXBitmap::SetPixels_lxCIELab(int x, int y, TCIELab v) { std::memcpy(PixelAddress(x, y, 3), &v, 3); }
// Returns the pixel itself and not a copy, so writes go straight into the mapped row. The result
// is null if the row cannot be mapped.
TRGB* TLXBitmap::PPixels_lx24RGB(int x, int y) { return reinterpret_cast<TRGB*>(PixelAddress(x, y, 3)); }
TRGBA* TLXBitmap::PPixels_lx32RGB(int x, int y) { return reinterpret_cast<TRGBA*>(PixelAddress(x, y, 4)); }
TRGB48* TLXBitmap::PPixels_lx48RGB(int x, int y) { return reinterpret_cast<TRGB48*>(PixelAddress(x, y, 6)); }

// ---- alpha channel -----------------------------------------------------------------------

TLXBitmap* TLXBitmap::AlphaChannel() {
  // An alpha bitmap has no alpha of its own; callers that use the result unchecked must rule this
  // case out first.
  if (fIsAlpha) return nullptr;
  if (!fAlphaChannel) {
    auto a = std::make_unique<TLXBitmap>();
    a->fIsAlpha = true;
    // The channel of a toolkit raster lives in ordinary memory; otherwise it is stored where the
    // image is.
    a->fLocation = fLocation == lxTBitmap ? lxMemory : fLocation;
    a->fMinFileSize = fMinFileSize;  // the parent's memory/file rule
    a->fOrigin = fOrigin;
    a->Allocate(fWidth, fHeight, lx8g, 255);
    // A new channel is opaque everywhere and alters nothing visible, so it does not count as
    // modified.
    a->fModified = false;
    fAlphaChannel = std::move(a);
  }
  return fAlphaChannel.get();
}

bool TLXBitmap::HasAlphaChannel(bool validate) {
  if (!fAlphaChannel) return false;
  if (validate) {
    // Validation scans the pixels again instead of relying on the flag. A channel that is opaque
    // throughout is then deleted, which ends any pointer obtained from AlphaChannel.
    fAlphaChannel->SyncFull();
    if (fAlphaChannel->Full()) {
      fAlphaChannel.reset();
      return false;
    }
  }
  return true;
}

// Makes the alpha channel the image's size, keeping what overlaps (new area opaque).
static void fitAlpha(TLXBitmap& alpha, int w, int h) {
  if (alpha.Width() == w && alpha.Height() == h && alpha.PixelFormat() == lx8g) return;
  if (alpha.PixelFormat() != lx8g && !alpha.IsEmpty()) alpha.SetPixelFormat(lx8g);
  if (alpha.IsEmpty()) {
    alpha.Allocate(w, h, lx8g, 255);
    return;
  }
  const int ow = alpha.Width(), oh = alpha.Height();
  alpha.SetWidth(w);
  alpha.SetHeight(h);
  // Resizing leaves the new pixels at zero, which would be transparent, so they are set to 255.
  // Going from 4x4 to 6x5 fills columns 4 and 5 over all rows, then row 4 over all columns.
  if (w > ow) alpha.FillRect(ow, 0, w - 1, h - 1, 255);
  if (h > oh) alpha.FillRect(0, oh, w - 1, h - 1, 255);
}

void TLXBitmap::RemoveAlphaChannel(bool merge, TColor background) {
  if (fIsAlpha || !fAlphaChannel) return;
  // Blending is done for lx24RGB only; in other formats the channel is dropped and the pixels stay
  // as they are.
  if (merge && fPixelFormat == lx24RGB && !IsEmpty()) {
    fitAlpha(*fAlphaChannel, fWidth, fHeight);
    const TRGB bgc = LXColorToRGB(background);
    // Ordered blue, green, red like the bytes of a pixel, so that c can index both.
    const int bg[3] = {bgc.b, bgc.g, bgc.r};
    for (int y = 0; y < fHeight; ++y) {
      uint8_t* px = MapRow(y, lxdRead | lxdWrite, false);
      const uint8_t* a = fAlphaChannel->ReadRow(y);
      if (!px || !a) continue;
      for (int x = 0; x < fWidth; ++x)
        for (int c = 0; c < 3; ++c) px[x * 3 + c] = LXBlendOver(px[x * 3 + c], bg[c], a[x]);
    }
    Changed();
  }
  fAlphaChannel.reset();
}

// Takes ownership of the bitmap and drops any alpha nested in it. Null removes the current
// channel.
void TLXBitmap::ReplaceAlphaChannel(std::unique_ptr<TLXBitmap> alpha) {
  if (fIsAlpha) return;
  fAlphaChannel = std::move(alpha);
  if (fAlphaChannel) {
    fAlphaChannel->fIsAlpha = true;
    fAlphaChannel->fAlphaChannel.reset();
  }
}

std::unique_ptr<TLXBitmap> TLXBitmap::DetachAlphaChannel(bool createIfNotExists) {
  // On an alpha bitmap nothing is created, so the result is null even when creation was asked for.
  if (!fAlphaChannel && createIfNotExists) AlphaChannel();
  return std::move(fAlphaChannel);
}

void TLXBitmap::SyncAlphaChannel(bool antiAlias, bool clearHiddenContent) {
  if (fIsAlpha) return;
  if (!fAlphaChannel) {
    // Without a channel no pixel is hidden, so a clearing call has nothing to do and creates none.
    if (!clearHiddenContent) AlphaChannel();
    return;
  }
  TLXBitmap& a = *fAlphaChannel;
  if (a.fPixelFormat != lx8g && !a.IsEmpty()) a.SetPixelFormat(lx8g);
  // A channel of another size is stretched to the image here, whereas fitAlpha keeps its pixels in
  // place and cuts or extends the edges.
  if (a.IsEmpty()) a.Allocate(fWidth, fHeight, lx8g, 255);
  else if (a.fWidth != fWidth || a.fHeight != fHeight) a.Resample(fWidth, fHeight, antiAlias ? rfBicubic : rfNone);
  a.SyncFull();
  if (clearHiddenContent && !IsEmpty()) {
    // Fully transparent pixels become black so that nothing hidden survives in the colour.
    const int bpp = fBitCount / 8;
    for (int y = 0; y < fHeight; ++y) {
      const uint8_t* al = a.ReadRow(y);
      if (!al) continue;
      bool any = false;
      // Looks for a transparent pixel first, so that rows without one are not mapped for writing.
      for (int x = 0; x < fWidth && !any; ++x) any = al[x] == 0;
      if (!any) continue;
      uint8_t* p = MapRow(y, lxdRead | lxdWrite, false);
      if (!p) continue;
      for (int x = 0; x < fWidth; ++x)
        if (al[x] == 0) {
          // Black is not zero bytes in every format: lxCMYK is stored inverted, so 255, 255, 255,
          // 0 means no colour ink and full black.
          if (fPixelFormat == lx1g) LXSetBitRun(p, x, 1, false);
          else if (fPixelFormat == lxCMYK) { p[x * 4] = p[x * 4 + 1] = p[x * 4 + 2] = 255; p[x * 4 + 3] = 0; }
          else if (fPixelFormat == lxCIELab) { p[x * 3] = 0; p[x * 3 + 1] = p[x * 3 + 2] = 0; }
          else std::memset(p + (int64_t)x * bpp, 0, (size_t)bpp);
        }
    }
    fFull = false;
    Changed();
  }
}

void TLXBitmap::SetAlphaLocation(TLXAlphaLocation l) {
  if (l == iaRGBA) {
    // Only lx32RGB has a fourth byte for the alpha, so the image is converted first. If it is
    // empty or the conversion did not succeed, just the location is recorded.
    if (fPixelFormat != lx32RGB && !IsEmpty()) SetPixelFormat(lx32RGB);
    if (fPixelFormat != lx32RGB) { fAlphaLocation = iaRGBA; return; }
    // Validation removes a channel that is opaque throughout; the fourth bytes are then simply set
    // to 255.
    const bool useChannel = HasAlphaChannel(true);
    if (useChannel) fitAlpha(*fAlphaChannel, fWidth, fHeight);
    for (int y = 0; y < fHeight; ++y) {
      uint8_t* p = MapRow(y, lxdRead | lxdWrite, false);
      const uint8_t* a = useChannel ? fAlphaChannel->ReadRow(y) : nullptr;
      if (!p) continue;
      for (int x = 0; x < fWidth; ++x) p[x * 4 + 3] = a ? a[x] : 255;
    }
    fAlphaChannel.reset();  // the fourth bytes are the alpha now
    fAlphaLocation = iaRGBA;
    Changed();
    return;
  }
  // The way back: the alpha is copied out of the pixels only if it was kept there. The image stays
  // lx32RGB.
  if (fPixelFormat == lx32RGB && fAlphaLocation == iaRGBA && !IsEmpty()) {
    TLXBitmap* alpha = AlphaChannel();
    fitAlpha(*alpha, fWidth, fHeight);
    for (int y = 0; y < fHeight; ++y) {
      const uint8_t* p = ReadRow(y);
      uint8_t* a = alpha->WriteRow(y);
      if (p && a)
        for (int x = 0; x < fWidth; ++x) a[x] = p[x * 4 + 3];
    }
    // Rows written directly do not update the flag, so it is worked out from the copied values.
    alpha->SyncFull();
  }
  fAlphaLocation = iaAlphaChannel;
}

int TLXBitmap::GetAlpha(int x, int y) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 255;
  if (AlphaLocation() == iaRGBA) {
    const uint8_t* p = ReadRow(y);
    return p ? p[x * 4 + 3] : 255;
  }
  // The channel may be smaller than the image; pixels it does not reach count as opaque. Reading
  // does not create a channel.
  if (!fAlphaChannel || x >= fAlphaChannel->fWidth || y >= fAlphaChannel->fHeight) return 255;
  const uint8_t* a = fAlphaChannel->ReadRow(y);
  return a ? a[x] : 255;
}

void TLXBitmap::SetAlpha(int x, int y, int value) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight || fIsAlpha) return;
  const uint8_t v = (uint8_t)std::clamp(value, 0, 255);
  if (AlphaLocation() == iaRGBA) {
    if (uint8_t* p = MapRow(y, lxdRead | lxdWrite, false)) p[x * 4 + 3] = v;
    return;
  }
  TLXBitmap* a = AlphaChannel();
  // The channel must cover the whole image before the pixel is written, since (x, y) was checked
  // against the image only.
  fitAlpha(*a, fWidth, fHeight);
  if (uint8_t* p = a->MapRow(y, lxdRead | lxdWrite, false)) p[x] = v;
  // Writing 255 cannot make a full channel less full, so the flag is cleared only for other
  // values.
  if (v != 255) a->fFull = false;
}

void TLXBitmap::AlphaFill(int value) {
  if (fIsAlpha || IsEmpty()) return;
  const uint8_t v = (uint8_t)std::clamp(value, 0, 255);
  if (AlphaLocation() == iaRGBA) {
    for (int y = 0; y < fHeight; ++y)
      if (uint8_t* p = MapRow(y, lxdRead | lxdWrite, false))
        for (int x = 0; x < fWidth; ++x) p[x * 4 + 3] = v;
    return;
  }
  TLXBitmap* a = AlphaChannel();
  // Every pixel is about to be overwritten, so a channel of the wrong size is allocated anew
  // instead of being fitted.
  if (a->fWidth != fWidth || a->fHeight != fHeight) a->Allocate(fWidth, fHeight, lx8g);
  a->Fill(v);
}

void TLXBitmap::AlphaFillRect(int x1, int y1, int x2, int y2, int value) {
  if (fIsAlpha || IsEmpty()) return;
  const uint8_t v = (uint8_t)std::clamp(value, 0, 255);
  if (AlphaLocation() == iaRGBA) {
    x1 = std::max(std::min(x1, x2), 0);
    x2 = std::min(std::max(x1, x2), fWidth - 1);
    for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), fHeight - 1); ++y)
      if (uint8_t* p = MapRow(y, lxdRead | lxdWrite, false))
        for (int x = x1; x <= x2; ++x) p[x * 4 + 3] = v;
    return;
  }
  TLXBitmap* a = AlphaChannel();
  fitAlpha(*a, fWidth, fHeight);
  // FillRect sorts and clips the corners itself, so they are passed on as they came.
  a->FillRect(x1, y1, x2, y2, v);
  if (v != 255) a->fFull = false;
}

// ---- in-place geometry -------------------------------------------------------------------

void TLXBitmap::SetOrigin(TLXBitmapOrigin o) { fOrigin = o; }

void TLXBitmap::SetPixelFormat(TLXPixelFormat pf) {
  if (pf == fPixelFormat) return;
  if (IsEmpty()) { fPixelFormat = pf; return; }
  const TLXLocation loc = fLocation;
  // The new format is checked while the image is still untouched.
  if (loc == lxTBitmap) LXCheckExternalFormat(pf);
  FlushRows(false);
  LXConvertPixelFormat(*this, pf, fDefaultDitherMethod);
  // The conversion builds the new image in a fresh bitmap; a toolkit raster stays one.
  if (loc == lxTBitmap && fLocation != lxTBitmap) SetLocation(lxTBitmap);
}

// Moves the image aside, reallocates it with the new width, height or alignment and copies
// the overlapping part from the top-left; uncovered pixels stay zero.
static void reshape(TLXBitmap& bmp, int w, int h, int alignment, TLXBitmap& old) {
  // The pixels move to old, so the caller must keep that bitmap until the copy is done.
  bmp.SwitchTo(old);
  bmp.SetBitAlignment(alignment);  // empty now: only records it
  bmp.SetOrigin(old.Origin());
  if (!bmp.Allocate(w, h, old.PixelFormat())) return;
  const int rows = std::min(h, old.Height());
  const int cols = std::min(w, old.Width());
  for (int r = 0; r < rows; ++r) {
    const uint8_t* s = static_cast<const uint8_t*>(old.GetScanlineRO(r));
    auto* d = static_cast<uint8_t*>(bmp.GetScanline(r));
    if (s && d) LXCopyPixels(d, s, cols, bmp.BitCount());
  }
  // SetPalette replaces existing entries only, so this has to come after Allocate.
  for (int i = 0; i < old.GetPaletteLen(); ++i) bmp.SetPalette(i, old.GetPalette(i));
}

// Width or height change: applied to the alpha channel first; content kept from the top-left.
void TLXBitmap::ChangeSize(int w, int h) {
  if (w == fWidth && h == fHeight) return;
  if (fAlphaChannel) fAlphaChannel->ChangeSize(w, h);
  // Without pixels only the numbers are recorded. SetWidth(0) frees the image but keeps the
  // height, so a later SetWidth can build on it.
  if (IsEmpty() || w <= 0 || h <= 0) {
    if ((w <= 0 || h <= 0) && !IsEmpty()) FreeImage(false);
    fWidth = std::max(w, 0);
    fHeight = std::max(h, 0);
    return;
  }
  TLXBitmap old;
  // The channel already has its new size. It is held aside while this bitmap is emptied and
  // rebuilt, then put back together with its location.
  auto alpha = std::move(fAlphaChannel);
  const TLXAlphaLocation al = fAlphaLocation;
  reshape(*this, w, h, fBitAlignment, old);
  fAlphaChannel = std::move(alpha);
  fAlphaLocation = al;
  fFull = false;
  Changed();
}

void TLXBitmap::SetWidth(int w) {
  if (w != fWidth) ChangeSize(w, fHeight);
}

void TLXBitmap::SetHeight(int h) {
  if (h != fHeight) ChangeSize(fWidth, h);
}

void TLXBitmap::SetBitAlignment(int bits) {
  // Only positive multiples of 8 are accepted, because rows start on whole bytes; other values are
  // ignored without an error.
  if (bits == fBitAlignment || bits <= 0 || bits % 8) return;
  if (IsEmpty() || fLocation == lxTBitmap) {  // a toolkit raster has its own row alignment
    if (fLocation != lxTBitmap) fBitAlignment = bits;
    return;
  }
  TLXBitmap old;
  auto alpha = std::move(fAlphaChannel);
  const bool full = fFull;
  const TLXAlphaLocation al = fAlphaLocation;
  SwitchTo(old);
  fBitAlignment = bits;
  // The origin must be in place before the rows are allocated and copied.
  fOrigin = old.fOrigin;
  if (Allocate(old.fWidth, old.fHeight, old.fPixelFormat)) {
    CopyRowsFrom(old);
    fRGBPalette = old.fRGBPalette;
  }
  fAlphaChannel = std::move(alpha);
  fAlphaLocation = al;
  // Only the padding of the rows changed, not the pixels, so unlike in ChangeSize the flag is
  // kept.
  fFull = full;
  Changed();
}
