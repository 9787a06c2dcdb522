#pragma once
// TLXBitmap: the raster image every part of the system works on.
// Rows are reached only through GetScanline (row 0 = top). In file storage the pointer
// returned stays valid until the next GetScanline/GetRow call on the same bitmap, so
// callers work one row at a time.
#include "model/lxdefs.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TIOParams;

// Abstract base taken by codecs and renderers.
class TLXBaseBitmap {
public:
  virtual ~TLXBaseBitmap() = default;
  virtual void* GetScanline(int row) = 0;
  virtual int BitCount() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TLXPixelFormat PixelFormat() const = 0;
  virtual int64_t RowLen() const = 0;
  virtual TRGB GetPalette(int index) const = 0;
  virtual void SetPalette(int index, TRGB value) = 0;
  virtual int GetPaletteLen() const = 0;
  TLXDataAccess Access() const { return fAccess; }
  void SetAccess(TLXDataAccess a) { fAccess = a; }
protected:
  TLXDataAccess fAccess = lxdRead | lxdWrite;
};

class TLXBitmap : public TLXBaseBitmap {
public:
  TLXBitmap();
  TLXBitmap(int width, int height, TLXPixelFormat pf);
  ~TLXBitmap() override;
  TLXBitmap(const TLXBitmap&) = delete;
  TLXBitmap& operator=(const TLXBitmap&) = delete;

  // Allocation. fillValue -1 leaves pixels as allocated (zero); alpha < 255 creates and fills the alpha channel.
  bool Allocate(int width, int height, TLXPixelFormat pf, double fillValue = -1, int alpha = 255);
  void FreeImage(bool freeAlpha = true);
  bool IsEmpty() const { return fWidth == 0 || fHeight == 0 || fPixelFormat == lxNull; }

  // Geometry
  int Width() const override { return fWidth; }
  int Height() const override { return fHeight; }
  void SetWidth(int w);
  void SetHeight(int h);
  int BitCount() const override { return fBitCount; }
  int ChannelCount() const { return fChannelCount; }
  int64_t RowLen() const override { return fRowLen; }
  TLXPixelFormat PixelFormat() const override { return fPixelFormat; }
  // Converts the pixels in place (conversion rules in model/convert.h).
  void SetPixelFormat(TLXPixelFormat pf);
  int BitAlignment() const { return fBitAlignment; }
  void SetBitAlignment(int bits);
  TLXBitmapOrigin Origin() const { return fOrigin; }
  void SetOrigin(TLXBitmapOrigin o);
  TLXLocation Location() const { return fLocation; }
  void SetLocation(TLXLocation l);
  int64_t MinFileSize() const { return fMinFileSize; }
  void SetMinFileSize(int64_t v) { fMinFileSize = v; }

  // Rows
  void* GetScanline(int row) override;
  const void* GetScanlineRO(int row) const { return const_cast<TLXBitmap*>(this)->GetScanline(row); }
  void* GetSegment(int row, int col, int width);

  // Palette (256 entries for lx8p; writes outside are ignored)
  TRGB GetPalette(int index) const override;
  void SetPalette(int index, TRGB value) override;
  int GetPaletteLen() const override { return (int)fRGBPalette.size(); }
  TRGB* PaletteBuffer() { return fRGBPalette.empty() ? nullptr : fRGBPalette.data(); }
  int PaletteUsed() const { return fPaletteUsed; }
  void SetPaletteUsed(int n) { fPaletteUsed = n; }
  void CopyPaletteTo(TLXBitmap& dest) const { dest.fRGBPalette = fRGBPalette; }

  // Alpha: a second lx8g bitmap, 255 = opaque
  TLXBitmap* AlphaChannel();                          // creates it (filled 255) on demand
  TLXBitmap* AlphaChannelOpt() const { return fAlphaChannel.get(); }
  bool HasAlphaChannel(bool validate = false);       // validate: a full channel is removed and reported as none
  void RemoveAlphaChannel(bool merge = false, TColor background = clWhite);
  void ReplaceAlphaChannel(std::unique_ptr<TLXBitmap> alpha);
  std::unique_ptr<TLXBitmap> DetachAlphaChannel();
  bool IsAlpha() const { return fIsAlpha; }
  bool Full() const { return fFull; }
  void SetFull(bool f) { fFull = f; }
  void SyncFull();

  // Pixels
  void Fill(double value);
  TRGB GetPixelRGB(int x, int y);  // any format, as 24-bit colour

  // Copying
  void Assign(const TLXBitmap& src) { AssignEx(src, true); }
  void AssignEx(const TLXBitmap& src, bool assignParams);
  void AssignImage(const TLXBitmap& src);
  bool Equals(const TLXBitmap& other) const;
  void SwitchTo(TLXBitmap& dest);   // moves the image into dest, leaving this empty

  // I/O parameters carried with the bitmap (created on demand)
  TIOParams& Params();
  bool HasParams() const { return fIOParams != nullptr; }

  // Display and conversion settings
  TLXDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
  void SetDefaultDitherMethod(TLXDitherMethod m) { fDefaultDitherMethod = m; }
  double BlackValue() const { return fBlackValue; }
  double WhiteValue() const { return fWhiteValue; }
  void SetBlackValue(double v) { fBlackValue = v; }
  void SetWhiteValue(double v) { fWhiteValue = v; }

  std::function<void(TLXBitmap*)> OnChanged;
  void Changed() { fModified = true; if (OnChanged) OnChanged(this); }
  bool Modified() const { return fModified; }
  void SetModified(bool m) { fModified = m; }

protected:
  void ComputeGeometry();
  bool AllocateMemory();

  std::vector<TRGB> fRGBPalette;
  int fPaletteUsed = 256;
  std::unique_ptr<TLXBitmap> fAlphaChannel;
  uint8_t* fMemory = nullptr;
  void* fRealMemory = nullptr;
  size_t fRealSize = 0;
  TLXBitmapOrigin fOrigin = lxboBOTTOMLEFT;
  int fWidth = 0, fHeight = 0, fBitCount = 0, fChannelCount = 0;
  int64_t fRowLen = 0;
  TLXPixelFormat fPixelFormat = lxNull;
  bool fIsAlpha = false;
  TLXLocation fLocation = lxFile;
  bool fFull = false;
  int64_t fMinFileSize = -1;
  TLXDitherMethod fDefaultDitherMethod = lxThreshold;
  double fBlackValue = 0, fWhiteValue = 0;
  int fBitAlignment = 32;
  TLXMemoryAllocator fMemoryAllocator = lxmaAuto;
  bool fFullReallocate = true;
  bool fModified = false;
  std::unique_ptr<TIOParams> fIOParams;
};
