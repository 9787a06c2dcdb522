#include "model/bitmap.h"
#include "model/convert.h"
#include "model/ioparams.h"
#include <cstdlib>
#include <cstring>
#include <limits>

TLXBitmap::TLXBitmap() = default;

TLXBitmap::TLXBitmap(int width, int height, TLXPixelFormat pf) { Allocate(width, height, pf); }

TLXBitmap::~TLXBitmap() { FreeImage(true); }

void TLXBitmap::FreeImage(bool freeAlpha) {
  std::free(fRealMemory);
  fRealMemory = nullptr;
  fMemory = nullptr;
  fRealSize = 0;
  fWidth = fHeight = 0;
  fRowLen = 0;
  fPixelFormat = lxNull;
  fBitCount = fChannelCount = 0;
  if (freeAlpha) fAlphaChannel.reset();
  fFullReallocate = true;
}

void TLXBitmap::ComputeGeometry() {
  fBitCount = LXPixelFormatBits[fPixelFormat];
  fChannelCount = LXPixelFormatChannels[fPixelFormat];
  const int64_t a = fBitAlignment > 0 ? fBitAlignment : 32;
  fRowLen = ((int64_t)fWidth * fBitCount + a - 1) / a * (a / 8 > 0 ? a / 8 : 1);
}

bool TLXBitmap::AllocateMemory() {
  // Checked: RowLen × Height must fit in memory addressing.
  if (fRowLen <= 0 || fHeight <= 0) return false;
  if (fRowLen > std::numeric_limits<int64_t>::max() / fHeight) return false;
  int64_t size = fRowLen * fHeight;
  if ((uint64_t)size > (uint64_t)std::numeric_limits<size_t>::max() - 128) return false;
  void* p = std::calloc(1, (size_t)size + 128);
  if (!p) return false;
  fRealMemory = p;
  fRealSize = (size_t)size + 128;
  uintptr_t u = reinterpret_cast<uintptr_t>(p);
  fMemory = reinterpret_cast<uint8_t*>((u + 63) & ~uintptr_t(63));
  fLocation = lxMemory;
  return true;
}

bool TLXBitmap::Allocate(int width, int height, TLXPixelFormat pf, double fillValue, int alpha) {
  if (width <= 0 || height <= 0 || pf <= lxNull || pf >= LX_PIXELFORMAT_COUNT) {
    FreeImage(true);
    return false;
  }
  bool same = !fFullReallocate && fMemory && width == fWidth && height == fHeight && pf == fPixelFormat;
  if (!same) {
    FreeImage(false);
    fWidth = width;
    fHeight = height;
    fPixelFormat = pf;
    ComputeGeometry();
    // Width × BitCount must not overflow the row length arithmetic.
    if ((int64_t)width * fBitCount / fBitCount != width || !AllocateMemory()) {
      FreeImage(true);
      return false;
    }
  }
  if (pf == lx8p) fRGBPalette.resize(256);
  if (fAlphaChannel && (fAlphaChannel->Width() != width || fAlphaChannel->Height() != height))
    fAlphaChannel->Allocate(width, height, lx8g, 255);
  if (fillValue == LX_FILL_TRANSPARENT) {
    Fill(clWhite);
    AlphaChannel()->Fill(0);
  } else if (fillValue != -1) {
    Fill(fillValue);
  }
  if (alpha < 255) AlphaChannel()->Fill(alpha);
  fFullReallocate = false;
  Changed();
  return true;
}

void TLXBitmap::SetWidth(int w) {
  if (w == fWidth) return;
  if (fPixelFormat == lxNull || fHeight <= 0) { fWidth = w; return; }
  TLXBitmap old;
  SwitchTo(old);
  if (!Allocate(w, old.fHeight, old.fPixelFormat, 0)) return;
  int64_t n = std::min(fRowLen, old.fRowLen);
  for (int r = 0; r < fHeight; ++r) std::memcpy(GetScanline(r), old.GetScanline(r), (size_t)n);
  fRGBPalette = old.fRGBPalette;
  if (old.fAlphaChannel) { old.fAlphaChannel->SetWidth(w); fAlphaChannel = std::move(old.fAlphaChannel); }
  fFull = false;
}

void TLXBitmap::SetHeight(int h) {
  if (h == fHeight) return;
  if (fPixelFormat == lxNull || fWidth <= 0) { fHeight = h; return; }
  TLXBitmap old;
  SwitchTo(old);
  if (!Allocate(old.fWidth, h, old.fPixelFormat, 0)) return;
  int rows = std::min(h, old.fHeight);
  for (int r = 0; r < rows; ++r) std::memcpy(GetScanline(r), old.GetScanline(r), (size_t)fRowLen);
  fRGBPalette = old.fRGBPalette;
  if (old.fAlphaChannel) { old.fAlphaChannel->SetHeight(h); fAlphaChannel = std::move(old.fAlphaChannel); }
  fFull = false;
}

void TLXBitmap::SetPixelFormat(TLXPixelFormat pf) {
  if (pf == fPixelFormat) return;
  if (IsEmpty()) { fPixelFormat = pf; return; }
  LXConvertPixelFormat(*this, pf, fDefaultDitherMethod);
}

void TLXBitmap::SetBitAlignment(int bits) {
  if (bits == fBitAlignment || bits <= 0 || bits % 8) return;
  if (IsEmpty()) { fBitAlignment = bits; return; }
  TLXBitmap old;
  SwitchTo(old);
  fBitAlignment = bits;
  Allocate(old.fWidth, old.fHeight, old.fPixelFormat);
  int64_t n = std::min(fRowLen, old.fRowLen);
  for (int r = 0; r < fHeight; ++r) std::memcpy(GetScanline(r), old.GetScanline(r), (size_t)n);
  fRGBPalette = old.fRGBPalette;
  fAlphaChannel = std::move(old.fAlphaChannel);
}

void TLXBitmap::SetOrigin(TLXBitmapOrigin o) { fOrigin = o; }

void TLXBitmap::SetLocation(TLXLocation l) {
  // Only memory storage exists in this build; other locations are stored as a request.
  (void)l;
}

void* TLXBitmap::GetScanline(int row) {
  if (!fMemory || row < 0 || row >= fHeight) return nullptr;
  int r = fOrigin == lxboBOTTOMLEFT ? row : fHeight - 1 - row;
  return fMemory + (int64_t)(fHeight - 1 - r) * fRowLen;
}

void* TLXBitmap::GetSegment(int row, int col, int width) {
  auto* p = static_cast<uint8_t*>(GetScanline(row));
  if (!p) return nullptr;
  return p + (int64_t)col * fBitCount / 8;
}

TRGB TLXBitmap::GetPalette(int index) const {
  if (index < 0 || index >= (int)fRGBPalette.size()) return TRGB{};
  return fRGBPalette[index];
}

void TLXBitmap::SetPalette(int index, TRGB value) {
  if (index < 0 || index >= (int)fRGBPalette.size()) return;
  fRGBPalette[index] = value;
}

TLXBitmap* TLXBitmap::AlphaChannel() {
  if (fIsAlpha) return nullptr;
  if (!fAlphaChannel) {
    fAlphaChannel = std::make_unique<TLXBitmap>();
    fAlphaChannel->fIsAlpha = true;
    if (fWidth > 0 && fHeight > 0) fAlphaChannel->Allocate(fWidth, fHeight, lx8g, 255);
    fAlphaChannel->fFull = true;
  }
  return fAlphaChannel.get();
}

bool TLXBitmap::HasAlphaChannel(bool validate) {
  if (!fAlphaChannel) return false;
  if (validate) {
    fAlphaChannel->SyncFull();
    if (fAlphaChannel->Full()) { fAlphaChannel.reset(); return false; }
  }
  return true;
}

void TLXBitmap::RemoveAlphaChannel(bool merge, TColor background) {
  if (fIsAlpha || !fAlphaChannel) return;
  if (merge && fPixelFormat == lx24RGB) {
    TRGB bg = LXColorToRGB(background);
    for (int y = 0; y < fHeight; ++y) {
      auto* px = static_cast<uint8_t*>(GetScanline(y));
      auto* a = static_cast<uint8_t*>(fAlphaChannel->GetScanline(y));
      for (int x = 0; x < fWidth; ++x) {
        const uint8_t bgc[3] = {bg.b, bg.g, bg.r};
        for (int c = 0; c < 3; ++c) {
          int v = px[x * 3 + c];
          // Rounded division by 255 keeps fully opaque pixels exact.
          px[x * 3 + c] = uint8_t(bgc[c] + ((v - bgc[c]) * a[x] + (v >= bgc[c] ? 127 : -127)) / 255);
        }
      }
    }
  }
  fAlphaChannel.reset();
}

void TLXBitmap::ReplaceAlphaChannel(std::unique_ptr<TLXBitmap> alpha) {
  fAlphaChannel = std::move(alpha);
  if (fAlphaChannel) fAlphaChannel->fIsAlpha = true;
}

std::unique_ptr<TLXBitmap> TLXBitmap::DetachAlphaChannel() { return std::move(fAlphaChannel); }

void TLXBitmap::SyncFull() {
  if (IsEmpty()) { fFull = false; return; }
  bool full = true;
  for (int y = 0; y < fHeight && full; ++y) {
    auto* p = static_cast<const uint8_t*>(GetScanline(y));
    int64_t bytes = ((int64_t)fWidth * fBitCount + 7) / 8;
    if (fPixelFormat == lx1g) {
      for (int x = 0; x < fWidth; ++x) if (!(p[x >> 3] & (0x80 >> (x & 7)))) { full = false; break; }
    } else if (fPixelFormat == lx8g || fPixelFormat == lx24RGB || fPixelFormat == lx16g || fPixelFormat == lx48RGB) {
      for (int64_t i = 0; i < bytes; ++i) if (p[i] != 0xFF) { full = false; break; }
    } else {
      full = false;
    }
  }
  fFull = full;
}

void TLXBitmap::Fill(double value) {
  if (IsEmpty()) return;
  for (int y = 0; y < fHeight; ++y) {
    auto* p = static_cast<uint8_t*>(GetScanline(y));
    switch (fPixelFormat) {
      case lx1g: std::memset(p, value != 0 ? 0xFF : 0, (size_t)fRowLen); fFull = value != 0; break;
      case lx8p:
      case lx8g: std::memset(p, (uint8_t)(int)value, (size_t)fRowLen); fFull = (int)value == 255; break;
      case lx16g: {
        auto v = (uint16_t)(int)value;
        for (int x = 0; x < fWidth; ++x) std::memcpy(p + x * 2, &v, 2);
        fFull = v == 65535;
        break;
      }
      case lx32f: {
        float v = (float)value;
        for (int x = 0; x < fWidth; ++x) std::memcpy(p + x * 4, &v, 4);
        fFull = v == 1.0f;
        break;
      }
      case lx24RGB: {
        TRGB c = LXColorToRGB((TColor)value);
        for (int x = 0; x < fWidth; ++x) { p[x * 3] = c.b; p[x * 3 + 1] = c.g; p[x * 3 + 2] = c.r; }
        fFull = c.r == 255 && c.g == 255 && c.b == 255;
        break;
      }
      case lx32RGB: {
        TRGB c = LXColorToRGB((TColor)value);
        for (int x = 0; x < fWidth; ++x) { p[x * 4] = c.b; p[x * 4 + 1] = c.g; p[x * 4 + 2] = c.r; p[x * 4 + 3] = 255; }
        fFull = c.r == 255 && c.g == 255 && c.b == 255;
        break;
      }
      case lx48RGB: {
        TRGB c = LXColorToRGB((TColor)value);
        uint16_t v[3] = {uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
        for (int x = 0; x < fWidth; ++x) std::memcpy(p + x * 6, v, 6);
        fFull = c.r == 255 && c.g == 255 && c.b == 255;
        break;
      }
      case lxCMYK: {
        TCMYK k = LXColorToCMYK(LXColorToRGB((TColor)value));
        for (int x = 0; x < fWidth; ++x) std::memcpy(p + x * 4, &k, 4);
        fFull = false;
        break;
      }
      case lxCIELab: {
        TCIELab l = LXColorToLab(LXColorToRGB((TColor)value));
        for (int x = 0; x < fWidth; ++x) std::memcpy(p + x * 3, &l, 3);
        fFull = false;
        break;
      }
      default: break;
    }
  }
  Changed();
}

TRGB TLXBitmap::GetPixelRGB(int x, int y) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return TRGB{};
  return LXPixelToRGB(*this, static_cast<const uint8_t*>(GetScanline(y)), x);
}

void TLXBitmap::AssignEx(const TLXBitmap& src, bool assignParams) {
  if (&src == this) return;
  fBitAlignment = src.fBitAlignment;
  fOrigin = src.fOrigin;
  if (src.IsEmpty()) {
    FreeImage(true);
  } else if (Allocate(src.fWidth, src.fHeight, src.fPixelFormat)) {
    int64_t n = std::min(fRowLen, src.fRowLen);
    for (int r = 0; r < fHeight; ++r) std::memcpy(GetScanline(r), src.GetScanlineRO(r), (size_t)n);
  }
  fFull = src.fFull;
  if (src.fAlphaChannel) {
    AlphaChannel()->AssignEx(*src.fAlphaChannel, false);
    fAlphaChannel->fIsAlpha = true;
  } else if (!fIsAlpha) {
    fAlphaChannel.reset();
  }
  fRGBPalette = src.fRGBPalette;
  fPaletteUsed = src.fPaletteUsed;
  fDefaultDitherMethod = src.fDefaultDitherMethod;
  fBlackValue = src.fBlackValue;
  fWhiteValue = src.fWhiteValue;
  if (assignParams && src.fIOParams) Params().Assign(*src.fIOParams);
}

void TLXBitmap::AssignImage(const TLXBitmap& src) {
  if (src.IsEmpty() || &src == this) return;
  if (Allocate(src.fWidth, src.fHeight, src.fPixelFormat)) {
    int64_t n = std::min(fRowLen, src.fRowLen);
    for (int r = 0; r < fHeight; ++r) std::memcpy(GetScanline(r), src.GetScanlineRO(r), (size_t)n);
  }
  fRGBPalette = src.fRGBPalette;
}

bool TLXBitmap::Equals(const TLXBitmap& o) const {
  if (fWidth != o.fWidth || fHeight != o.fHeight || fPixelFormat != o.fPixelFormat) return false;
  int64_t bytes = ((int64_t)fWidth * fBitCount + 7) / 8;
  for (int r = 0; r < fHeight; ++r)
    if (std::memcmp(GetScanlineRO(r), o.GetScanlineRO(r), (size_t)bytes) != 0) return false;
  if (fPixelFormat == lx8p && fRGBPalette.size() == o.fRGBPalette.size() &&
      std::memcmp(fRGBPalette.data(), o.fRGBPalette.data(), fRGBPalette.size() * sizeof(TRGB)) != 0)
    return false;
  return true;
}

void TLXBitmap::SwitchTo(TLXBitmap& d) {
  d.FreeImage(true);
  std::swap(d.fRealMemory, fRealMemory);
  std::swap(d.fMemory, fMemory);
  std::swap(d.fRealSize, fRealSize);
  std::swap(d.fWidth, fWidth);
  std::swap(d.fHeight, fHeight);
  std::swap(d.fBitCount, fBitCount);
  std::swap(d.fChannelCount, fChannelCount);
  std::swap(d.fRowLen, fRowLen);
  std::swap(d.fPixelFormat, fPixelFormat);
  std::swap(d.fLocation, fLocation);
  std::swap(d.fOrigin, fOrigin);
  std::swap(d.fBitAlignment, fBitAlignment);
  std::swap(d.fFull, fFull);
  d.fRGBPalette = std::move(fRGBPalette);
  fRGBPalette.clear();
  d.fAlphaChannel = std::move(fAlphaChannel);
  fFullReallocate = true;
}

TIOParams& TLXBitmap::Params() {
  if (!fIOParams) fIOParams = std::make_unique<TIOParams>();
  return *fIOParams;
}
