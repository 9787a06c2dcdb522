// TLXBitmap: assignment, copies, comparison, hash, saved states and CheckFormat.
#include "model/bitmap.h"
#include "model/bitmap_filebuffer.h"
#include "model/bitmap_rows.h"
#include "model/convert.h"
#include "model/ioparams.h"
#include "platform/hash.h"
#include <algorithm>
#include <cstring>

namespace {
// Upper limit, 1 MiB, for the buffer that AssignEx uses to copy one temporary file to another; a
// smaller file gets a buffer of its own size.
constexpr int64_t kFileCopyBlock = 1048576;
}

// The corners may come in either order. For a source 10 pixels wide, x1 = -5 and x2 = 3 clamp to
// columns 0 to 3, a copy 4 pixels wide. The const_cast is needed because reading a row goes
// through the non-const row mapping, even though the source pixels are not altered.
TLXBitmap::TLXBitmap(const TLXBitmap& image, int x1, int y1, int x2, int y2) : TLXBitmap() {
  auto& src = const_cast<TLXBitmap&>(image);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Only the part inside the source can be copied.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.fWidth - 1);
  y2 = std::min(y2, image.fHeight - 1);
  if (image.IsEmpty() || x1 > x2 || y1 > y2) return;
  src.FlushRows(false);
  fOrigin = image.fOrigin;
  if (!Allocate(x2 - x1 + 1, y2 - y1 + 1, image.fPixelFormat)) return;
  const int bpp = fBitCount;
  for (int y = 0; y < fHeight; ++y) {
    const uint8_t* s = src.ReadRow(y1 + y);
    uint8_t* d = WriteRow(y);
    if (!s || !d) continue;
    // At 1 bit per pixel x1 can fall inside a byte, so the bits have to be shifted into place. In
    // the other formats the start is a whole byte: x1 = 3 at 24 bits gives offset 9.
    if (bpp == 1) LXCopyBits(d, 0, s, x1, fWidth);
    else std::memcpy(d, s + (int64_t)x1 * bpp / 8, (size_t)((int64_t)fWidth * bpp / 8));
  }
  fRGBPalette = image.fRGBPalette;
  if (image.fAlphaChannel && !image.fAlphaChannel->IsEmpty()) {
    // The same constructor cuts the already clamped rectangle out of the alpha bitmap, so colour
    // and alpha stay lined up. The result is then moved to a heap object that this bitmap can own.
    TLXBitmap a(*image.fAlphaChannel, x1, y1, x2, y2);
    auto alpha = std::make_unique<TLXBitmap>();
    a.SwitchTo(*alpha);
    ReplaceAlphaChannel(std::move(alpha));
  }
  fAlphaLocation = image.fAlphaLocation;
  fModified = false;
}

// Copies pixels, palette, alpha and display settings, but not the file name, the file type or the
// saved states. OnChanged fires at the end, even when only settings were taken over.
void TLXBitmap::AssignEx(const TLXBitmap& source, bool assignParams) {
  if (&source == this) return;
  auto& src = const_cast<TLXBitmap&>(source);
  src.FlushRows(false);  // a caller's last row write must be in the file before it is copied
  // A toolkit bitmap that is assigned an empty source keeps its pixels and alpha; only the
  // settings further down are copied.
  if (!(fLocation == lxTBitmap && src.IsEmpty())) {
    if (fBitAlignment != src.fBitAlignment) {
      fBitAlignment = src.fBitAlignment;
      // Row length depends on the alignment, so storage laid out for the old one must not be
      // reused, even if size and format stay the same.
      fFullReallocate = true;
    }
    fOrigin = src.fOrigin;
    if (src.IsEmpty()) {
      FreeImage(true);
    } else if (Allocate(src.fWidth, src.fHeight, src.fPixelFormat)) {
      if (fPixelFormat != src.fPixelFormat) {
        // lxTBitmap holds lx16g as lx8g.
        TLXBitmap t;
        LXConvertTo(src, t, fPixelFormat, fDefaultDitherMethod);
        CopyRowsFrom(t);
      } else if (fLocation == lxFile && src.fLocation == lxFile && fRowLen == src.fRowLen && fMemMap && src.fMemMap) {
        fMemMap->ReleaseAll();
        std::vector<uint8_t> block((size_t)std::min<int64_t>(kFileCopyBlock, src.fMemMap->Size()));
        // A file of 2,500,000 bytes goes over in blocks of 1,048,576, 1,048,576 and 402,848 bytes.
        for (int64_t off = 0, total = src.fMemMap->Size(); off < total;) {
          int64_t n = std::min<int64_t>((int64_t)block.size(), total - off);
          if (!src.fMemMap->ReadAt(off, block.data(), n) || !fMemMap->WriteAt(off, block.data(), n)) break;
          off += n;
        }
      } else {
        CopyRowsFrom(src);
      }
      fRGBPalette = src.fRGBPalette;
      // The vector already holds the entries; the calls to SetPalette are for the toolkit raster,
      // which the plain vector copy does not reach.
      if (fLocation == lxTBitmap) {
        for (int i = 0; i < (int)fRGBPalette.size(); ++i) SetPalette(i, fRGBPalette[i]);
      }
    }
    fFull = src.fFull;
    fAlphaLocation = src.fAlphaLocation;
    if (src.fAlphaChannel) {
      // AlphaChannel() creates the channel if there is none, and the nested call copies into it.
      // I/O parameters belong to the main image, hence false.
      AlphaChannel()->AssignEx(*src.fAlphaChannel, false);
    } else if (!fIsAlpha) {
      fAlphaChannel.reset();
    }
  }
  fPaletteUsed = src.fPaletteUsed;
  fDefaultDitherMethod = src.fDefaultDitherMethod;
  fBlackValue = src.fBlackValue;
  fWhiteValue = src.fWhiteValue;
  std::copy(std::begin(src.fChannelOffset), std::end(src.fChannelOffset), fChannelOffset);
  fEnableChannelOffset = src.fEnableChannelOffset;
  fContrast = src.fContrast;
  fColorMap = src.fColorMap;
  // Parameters are created here only if the source has some; otherwise those already present stay
  // as they are.
  if (assignParams && src.fIOParams) Params().Assign(*src.fIOParams);
  Changed();
}

void TLXBitmap::AssignImage(const TLXBitmap& source) {
  if (source.IsEmpty() || &source == this) return;
  auto& src = const_cast<TLXBitmap&>(source);
  src.FlushRows(false);
  // Taken out before Allocate so that reallocating the image cannot touch it, and put back
  // afterwards whether or not the allocation succeeded.
  auto alpha = std::move(fAlphaChannel);  // kept, not copied
  fOrigin = src.fOrigin;
  if (Allocate(src.fWidth, src.fHeight, src.fPixelFormat)) {
    if (fPixelFormat != src.fPixelFormat) {
      TLXBitmap t;
      LXConvertTo(src, t, fPixelFormat, fDefaultDitherMethod);
      CopyRowsFrom(t);
    } else {
      CopyRowsFrom(src);
    }
    fRGBPalette = src.fRGBPalette;
    fFull = src.fFull;
  }
  fAlphaChannel = std::move(alpha);
  if (fAlphaChannel) {
    // The kept alpha is cropped or extended, not scaled. Going from 100 to 120 columns adds 20
    // columns of zero, which are fully transparent.
    fAlphaChannel->SetWidth(fWidth);
    fAlphaChannel->SetHeight(fHeight);
  }
  fAlphaLocation = iaAlphaChannel;
  Changed();
}

bool TLXBitmap::CopyFromMemory(const void* srcBuffer, int srcWidth, int srcHeight, TLXPixelFormat srcFormat,
                               TLXBitmapOrigin srcOrigin, int64_t srcRowLen) {
  if (!srcBuffer || srcWidth <= 0 || srcHeight <= 0 || srcFormat <= lxNull || srcFormat >= LX_PIXELFORMAT_COUNT)
    return false;
  const int64_t need = LXPackedRowBytesOf(srcWidth, LXPixelFormatBits[srcFormat]);
  // A longer source row is fine: the extra bytes are padding and are stepped over. This test also
  // turns away negative row lengths.
  if (srcRowLen < need) return false;
  if (!Allocate(srcWidth, srcHeight, srcFormat)) return false;
  const auto* base = static_cast<const uint8_t*>(srcBuffer);
  const size_t n = (size_t)std::min(need, fRowLen);
  for (int y = 0; y < fHeight; ++y) {
    // Row 0 of the bitmap is the top, so with 4 bottom-up rows y = 0 reads source row 3.
    const int64_t r = srcOrigin == lxboTOPLEFT ? y : srcHeight - 1 - y;
    if (uint8_t* d = WriteRow(y)) std::memcpy(d, base + r * srcRowLen, n);
  }
  Changed();
  return true;
}

// Alpha channels and display settings are not compared, and the palette counts only for lx8p. A
// row that cannot be read makes the result false.
bool TLXBitmap::Equals(const TLXBitmap& o) const {
  if (fWidth != o.fWidth || fHeight != o.fHeight || fPixelFormat != o.fPixelFormat) return false;
  if (fPixelFormat == lx8p && fRGBPalette != o.fRGBPalette) {
    const size_t n = std::min(fRGBPalette.size(), o.fRGBPalette.size());
    if (fRGBPalette.size() != o.fRGBPalette.size() || std::memcmp(fRGBPalette.data(), o.fRGBPalette.data(), n * 3))
      return false;
  }
  auto& a = const_cast<TLXBitmap&>(*this);
  auto& b = const_cast<TLXBitmap&>(o);
  const int64_t bytes = LXPackedRowBytesOf(fWidth, fBitCount);
  const int tail = int(((int64_t)fWidth * fBitCount) & 7);
  std::vector<uint8_t> row((size_t)bytes);
  for (int r = 0; r < fHeight; ++r) {
    const uint8_t* p = a.ReadRow(r);
    if (!p) return false;
    std::memcpy(row.data(), p, row.size());  // the other row may be in the same kind of store
    const uint8_t* q = b.ReadRow(r);
    if (!q) return false;
    if (tail) {
      if (bytes > 1 && std::memcmp(row.data(), q, (size_t)bytes - 1)) return false;
      // Only the leading bits of the last byte are pixels. A 1-bit row 10 pixels wide takes 2
      // bytes with tail = 2, so the mask is 0xC0 and the 6 padding bits are ignored.
      uint8_t m = uint8_t(0xFF << (8 - tail));
      if ((row[bytes - 1] & m) != (q[bytes - 1] & m)) return false;
    } else if (std::memcmp(row.data(), q, (size_t)bytes)) {
      return false;
    }
  }
  return true;
}

std::string TLXBitmap::Hash() const {
  auto& self = const_cast<TLXBitmap&>(*this);
  self.FlushRows(false);
  TLXHasher h(TLXHashKind::MD5);
  // Writes the low byte first, so the hash does not depend on the machine's byte order.
  auto put32 = [&](int32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    h.Update(b, 4);
  };
  put32(fWidth);
  put32(fHeight);
  put32((int32_t)fPixelFormat);
  if (fPixelFormat == lx8p) {
    // Works on a copy brought to exactly 256 entries, so the amount of data hashed is fixed and
    // the bitmap's own palette keeps its length.
    std::vector<TRGB> pal = fRGBPalette;
    pal.resize(256);
    h.Update(pal.data(), pal.size() * sizeof(TRGB));
  }
  auto hashRows = [&](TLXBitmap& b) {
    const int64_t bytes = LXPackedRowBytesOf(b.fWidth, b.fBitCount);
    const int tail = int(((int64_t)b.fWidth * b.fBitCount) & 7);
    std::vector<uint8_t> row((size_t)bytes);
    for (int r = 0; r < b.fHeight; ++r) {
      const uint8_t* p = b.ReadRow(r);
      if (!p) continue;
      std::memcpy(row.data(), p, row.size());
      if (tail) row[bytes - 1] &= uint8_t(0xFF << (8 - tail));  // padding bits are not pixels
      h.Update(row.data(), row.size());
    }
  };
  if (!IsEmpty()) hashRows(self);
  if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
    // Full is recomputed first because the flag may be out of date. An image whose alpha is 255
    // everywhere thus hashes the same as one without alpha.
    fAlphaChannel->SyncFull();
    if (!fAlphaChannel->Full()) hashRows(*fAlphaChannel);
  }
  return h.FinalHex();
}

// Pushes a complete copy, parameters included, onto a stack. Each call needs storage for another
// whole image until RestoreState takes it off.
void TLXBitmap::SaveState() {
  auto copy = std::make_unique<TLXBitmap>();
  copy->AssignEx(*this, true);
  fSavedBitmaps.push_back(std::move(copy));
}

// Takes back the most recent SaveState and uses it up, so nested saves unwind in reverse order.
// Returns false, changing nothing, when none is left.
bool TLXBitmap::RestoreState() {
  if (fSavedBitmaps.empty()) return false;
  auto saved = std::move(fSavedBitmaps.back());
  fSavedBitmaps.pop_back();
  const TLXLocation loc = fLocation;
  if (loc == lxTBitmap) {
    AssignEx(*saved, true);  // stays in the toolkit raster
    return true;
  }
  // Moves the image over instead of copying it; the settings are then taken from the saved object,
  // which lives until the method returns.
  saved->SwitchTo(*this);
  fPaletteUsed = saved->fPaletteUsed;
  fDefaultDitherMethod = saved->fDefaultDitherMethod;
  fBlackValue = saved->fBlackValue;
  fWhiteValue = saved->fWhiteValue;
  std::copy(std::begin(saved->fChannelOffset), std::end(saved->fChannelOffset), fChannelOffset);
  fEnableChannelOffset = saved->fEnableChannelOffset;
  fContrast = saved->fContrast;
  fColorMap = saved->fColorMap;
  if (saved->fIOParams) fIOParams = std::move(saved->fIOParams);
  Changed();
  return true;
}

bool TLXBitmap::CheckFormat(TLXPixelFormats allowed, bool autoConvert) {
  if (allowed.Empty() || allowed.Contains(fPixelFormat)) return true;
  if (!autoConvert) return false;
  // Indexed by the current format, so the rows must follow the order of the enum. The first
  // allowed entry wins: lx8p with lx8g and lxCMYK allowed becomes lxCMYK. Unused places hold
  // lxNull and are skipped.
  static const TLXPixelFormat prefs[LX_PIXELFORMAT_COUNT][6] = {
      /* lxNull   */ {},
      /* lx1g     */ {lx8g, lx16g, lx32f, lx24RGB},
      /* lx8p     */ {lx24RGB, lxCMYK, lx48RGB, lxCIELab},
      /* lx8g     */ {lx16g, lx32f, lx24RGB, lxCMYK, lx48RGB},
      /* lx16g    */ {lx32f, lx8g, lx48RGB, lx24RGB, lxCMYK},
      /* lx24RGB  */ {lxCMYK, lxCIELab, lx48RGB, lx8p, lx16g, lx8g},
      /* lx32f    */ {lx16g, lx8g, lx24RGB, lx48RGB, lxCIELab},
      /* lxCMYK   */ {lx24RGB, lx48RGB, lxCIELab, lx8g},
      /* lx48RGB  */ {lx24RGB, lxCMYK, lxCIELab, lx16g},
      /* lxCIELab */ {lx24RGB, lxCMYK, lx48RGB, lx8g},
      /* lx32RGB  */ {lx24RGB, lxCMYK, lx48RGB, lx8g},
  };
  // The format is checked afterwards because the conversion may not end in the one requested. Only
  // one candidate is tried; a failure does not move on to the next.
  auto convert = [&](TLXPixelFormat pf) {
    SetPixelFormat(pf);
    return fPixelFormat == pf;
  };
  if (fPixelFormat > lxNull && fPixelFormat < LX_PIXELFORMAT_COUNT)
    for (TLXPixelFormat pf : prefs[fPixelFormat])
      if (pf != lxNull && allowed.Contains(pf)) return convert(pf);
  // Nothing preferred is allowed: the richest allowed format, never lxNull (that would
  // throw the image away).
  for (int pf = lx32RGB; pf >= lx1g; --pf)
    if (allowed.Contains((TLXPixelFormat)pf)) return convert((TLXPixelFormat)pf);
  // Reached when the set names no real pixel format, for example lxNull alone; the image is left
  // unconverted.
  return false;
}
