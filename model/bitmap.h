#pragma once
// TLXBitmap: the raster image every part of the system works on.
// Rows are reached only through GetScanline (row 0 = top). In file storage the pointer
// returned stays valid until the next GetScanline call on the same bitmap, so callers
// work one row at a time (GetRow/FreeRow keep several rows).
#include "model/lxdefs.h"
#include "model/progress.h"
#include "platform/memory.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TIOParams;
class TLXFileBuffer;
class TLXExternalRaster;
class TLXMask;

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

enum TFlipDir { fdHorizontal = 0, fdVertical = 1 };

class TLXBitmap : public TLXBaseBitmap {
public:
  TLXBitmap();
  TLXBitmap(int width, int height, TLXPixelFormat pf, double fillValue = -1, int alpha = 255);
  // A copy of the rectangle (x1, y1)-(x2, y2), corners included, of image, alpha included.
  // The rectangle is clamped to the image; nothing left gives an empty bitmap.
  TLXBitmap(const TLXBitmap& image, int x1, int y1, int x2, int y2);
  // An lx8g bitmap filled with 255 and marked as an alpha channel (lxTBitmap becomes lxMemory).
  static std::unique_ptr<TLXBitmap> CreateAsAlphaChannel(int width, int height, TLXLocation location);
  ~TLXBitmap() override;
  TLXBitmap(const TLXBitmap&) = delete;
  TLXBitmap& operator=(const TLXBitmap&) = delete;

  // Allocation. fillValue -1 leaves pixels zero (or, with unchanged geometry, as they were);
  // LX_FILL_TRANSPARENT gives white with a transparent alpha channel; alpha < 255 creates
  // and fills the alpha channel. False (and an empty bitmap) when the size is invalid,
  // overflows, or no storage can be had.
  bool Allocate(int width, int height, TLXPixelFormat pf, double fillValue = -1, int alpha = 255);
  // lx24RGB filled with a colour (the colour form of Allocate; a separate name keeps
  // Allocate(w, h, pf, 255) unambiguous).
  bool AllocateColor(int width, int height, TColor fillColor, int alpha = 255);
  void FreeImage(bool freeAlpha = true);
  void Clear() { FreeImage(true); Changed(); }
  bool IsEmpty() const { return fWidth == 0 || fHeight == 0 || fPixelFormat == lxNull || fRowLen == 0 || fBitCount == 0; }

  // Geometry
  int Width() const override { return fWidth; }
  int Height() const override { return fHeight; }
  // Keep the content from the top-left corner; new pixels are zero.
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
  // Moves the pixels. lxTBitmap refuses lx32f, lxCMYK, lx48RGB and lxCIELab with ELXException
  // and turns lx16g into lx8g; lxMemory and lxFile are re-decided by MinFileSize.
  void SetLocation(TLXLocation l);
  int64_t MinFileSize() const { return fMinFileSize; }
  void SetMinFileSize(int64_t v) { fMinFileSize = v; }
  TLXMemoryAllocator MemoryAllocator() const { return fMemoryAllocator; }
  void SetMemoryAllocator(TLXMemoryAllocator a);  // frees the image when changed
  int FragmentsCount() const { return fFragmentsCount; }
  int RowsPerFragment() const { return fRowsPerFragment; }
  // The one memory block (nullptr in fragments, file or external storage).
  uint8_t* Memory() const { return fMemory; }
  bool IsVirtual() const { return false; }
  // Path of the temporary file in file storage, else empty.
  std::string TempFileName() const;

  // Rows
  void* GetScanline(int row) override;
  const void* GetScanlineRO(int row) const { return const_cast<TLXBitmap*>(this)->GetScanline(row); }
  void* GetSegment(int row, int col, int width);
  // Like GetScanline, but in file storage the row stays valid until FreeRow(row).
  void* GetRow(int row);
  void FreeRow(int row);
  // Writes back every row handed out in file storage (they stay valid) and releases
  // the GetRow rows when `release`. False when a write-back failed.
  bool FlushRows(bool release = false);
  // A write-back or read of the temporary file failed: pixels may be lost.
  bool HasStorageError() const;
  std::string StorageErrorText() const;
  void ClearStorageError();

  // Palette (256 entries for lx8p; writes outside are ignored)
  TRGB GetPalette(int index) const override;
  void SetPalette(int index, TRGB value) override;
  int GetPaletteLen() const override { return (int)fRGBPalette.size(); }
  int PaletteLen() const { return (int)fRGBPalette.size(); }
  TRGB* PaletteBuffer() { return fRGBPalette.empty() ? nullptr : fRGBPalette.data(); }
  int PaletteUsed() const { return fPaletteUsed; }
  void SetPaletteUsed(int n) { fPaletteUsed = n; }
  void CopyPaletteTo(TLXBitmap& dest) const { dest.fRGBPalette = fRGBPalette; }
  bool IsPaletteNull() const;  // no entries, or all black

  // Alpha: a second lx8g bitmap, 255 = opaque
  TLXBitmap* AlphaChannel();                          // creates it (filled 255) on demand
  TLXBitmap* AlphaChannelOpt() const { return fAlphaChannel.get(); }
  bool HasAlphaChannel(bool validate = false);       // validate: a full channel is removed and reported as none
  // merge (lx24RGB only): each pixel becomes the colour over `background`.
  void RemoveAlphaChannel(bool merge = false, TColor background = clWhite);
  void ReplaceAlphaChannel(std::unique_ptr<TLXBitmap> alpha);
  std::unique_ptr<TLXBitmap> DetachAlphaChannel(bool createIfNotExists = false);
  bool IsAlpha() const { return fIsAlpha; }
  bool Full() const { return fFull; }
  void SetFull(bool f) { fFull = f; }
  void SyncFull();
  // Brings the alpha channel to lx8g at the image's size (resampled with rfBicubic when
  // antiAlias) and recomputes Full; creates it when missing unless clearHiddenContent, which
  // turns fully transparent pixels black.
  void SyncAlphaChannel(bool antiAlias = false, bool clearHiddenContent = false);
  TLXAlphaLocation AlphaLocation() const { return fPixelFormat == lx32RGB ? fAlphaLocation : iaAlphaChannel; }
  void SetAlphaLocation(TLXAlphaLocation l);
  // Alpha of one pixel (255 without an alpha channel; writes create it).
  int GetAlpha(int x, int y);
  void SetAlpha(int x, int y, int value);
  void AlphaFill(int value);
  void AlphaFillRect(int x1, int y1, int x2, int y2, int value);

  // Pixels
  void Fill(double value);
  void Fill(TRGBA value);  // lx32RGB takes all four bytes; other formats the colour and the alpha channel
  // The rectangle (x1, y1)-(x2, y2), corners included and clamped, with a value as Fill takes it.
  void FillRect(int x1, int y1, int x2, int y2, double value);
  TRGB GetPixelRGB(int x, int y);  // any format, as 24-bit colour
  // Checked generic access: reads outside give black, writes outside are ignored.
  TRGB GetPixels(int x, int y) { return GetPixelRGB(x, y); }
  void SetPixels(int x, int y, TRGB value);
  // Typed fast paths: (x, y) must lie inside the image and the format must match.
  bool Pixels_lx1g(int x, int y);
  void SetPixels_lx1g(int x, int y, bool white);
  uint8_t Pixels_lx8(int x, int y);
  void SetPixels_lx8(int x, int y, uint8_t v);
  uint16_t Pixels_lx16g(int x, int y);
  void SetPixels_lx16g(int x, int y, uint16_t v);
  TRGB Pixels_lx24RGB(int x, int y) { return *PPixels_lx24RGB(x, y); }
  void SetPixels_lx24RGB(int x, int y, TRGB v) { *PPixels_lx24RGB(x, y) = v; }
  TRGBA Pixels_lx32RGB(int x, int y) { return *PPixels_lx32RGB(x, y); }
  void SetPixels_lx32RGB(int x, int y, TRGBA v) { *PPixels_lx32RGB(x, y) = v; }
  float Pixels_lx32f(int x, int y);
  void SetPixels_lx32f(int x, int y, float v);
  TCMYK Pixels_lxCMYK(int x, int y);
  void SetPixels_lxCMYK(int x, int y, TCMYK v);
  TCIELab Pixels_lxCIELab(int x, int y);
  void SetPixels_lxCIELab(int x, int y, TCIELab v);
  TRGB48 Pixels_lx48RGB(int x, int y) { return *PPixels_lx48RGB(x, y); }
  void SetPixels_lx48RGB(int x, int y, TRGB48 v) { *PPixels_lx48RGB(x, y) = v; }
  TRGB* PPixels_lx24RGB(int x, int y);
  TRGBA* PPixels_lx32RGB(int x, int y);
  TRGB48* PPixels_lx48RGB(int x, int y);

  // Copying
  void Assign(const TLXBitmap& src) { AssignEx(src, true); }
  void AssignEx(const TLXBitmap& src, bool assignParams);
  // Pixels, palette only: the alpha channel stays, AlphaLocation becomes iaAlphaChannel.
  void AssignImage(const TLXBitmap& src);
  // Allocates and copies rows from a buffer of srcRowLen bytes per row, stored top-down
  // (lxboTOPLEFT) or bottom-up (lxboBOTTOMLEFT). False for a null buffer or a row length
  // shorter than the pixels of one row.
  bool CopyFromMemory(const void* srcBuffer, int srcWidth, int srcHeight, TLXPixelFormat srcFormat,
                      TLXBitmapOrigin srcOrigin, int64_t srcRowLen);
  // Uses outside memory without copying; it is never freed by the bitmap.
  bool EncapsulateMemory(void* mem, int width, int height, TLXPixelFormat pf, bool doFreeImage = true,
                         TLXBitmapOrigin origin = lxboBOTTOMLEFT);
  bool EncapsulateFragmentedMemory(int fragmentsCount, int rowsPerFragment, uint8_t* const* fragments, int width,
                                   int height, TLXPixelFormat pf, bool doFreeImage = true);
  // Uses an outside raster (location lxTBitmap). own: the bitmap deletes it when done.
  bool EncapsulateExternalRaster(TLXExternalRaster* raster, bool own = false);
  // Switches to lxTBitmap and returns the raster (nullptr when the format cannot go there).
  TLXExternalRaster* ExternalRaster();
  bool Equals(const TLXBitmap& other) const;
  bool IsSize(int width, int height, TLXPixelFormat pf) const {
    return fWidth == width && fHeight == height && fPixelFormat == pf;
  }
  // MD5 (lower-case hex) of size, format, palette (lx8p), the pixels of each row top-down
  // without padding, then the alpha rows when there is a non-full alpha channel.
  std::string Hash() const;
  void SwitchTo(TLXBitmap& dest);   // moves the image into dest, leaving this empty
  void Swap(TLXBitmap& other);
  void SaveState();
  bool RestoreState();
  int SavedStatesCount() const { return (int)fSavedBitmaps.size(); }

  // Copies a rectangle (corners included, clamped to src) of src with its alpha channel.
  void AssignRect(const TLXBitmap& src, int x1, int y1, int x2, int y2, bool assignParams = true);
  // Copies width × height pixels from (srcX, srcY) to (dstX, dstY) of dest, clipped to both
  // images; formats that differ go through colour. copyAlpha also copies the alpha values.
  void CopyRectTo(TLXBitmap& dest, int srcX, int srcY, int dstX, int dstY, int width, int height,
                  bool copyAlpha = false);
  // nullptr fills the image with 255; a 1-bit mask gives lx1g, an 8-bit one lx8g.
  void CopyFromTLXMask(const TLXMask* mask);

  // Geometry operations
  // Resamples to a new size: -1 follows the other side's proportion, 0 keeps the current
  // value, other negatives count as positive; maintainAspectRatio fits inside the box;
  // shrinkOnly resamples only when both sides get smaller. Returns false when stopped.
  bool Resample(int newWidth, int newHeight, TResampleFilter filter = rfFastLinear,
                bool maintainAspectRatio = false, bool shrinkOnly = false);
  // Scales both sides (rounded to nearest, halves to even); 0 does nothing.
  bool Resample(double scaleBy, TResampleFilter filter = rfFastLinear);
  // Changes the canvas size without scaling, placing the old content by the alignments; the
  // new area gets backgroundValue (as Fill takes it) and alpha fillAlpha. LX_FILL_TRANSPARENT
  // means a transparent background. Negative sizes raise "Invalid size".
  void Resize(int newWidth, int newHeight, double backgroundValue = 0, int fillAlpha = 255,
              TLXHAlign hAlign = lxhLeft, TLXVAlign vAlign = lxvTop);
  // Grows (or, with negative amounts, crops) each side.
  void ResizeBy(int addLeft, int addTop, int addRight, int addBottom, double backgroundValue = 0, int fillAlpha = 255);
  // Copies into dest at a size fitted into maxWidth × maxHeight (both negative: exactly
  // |maxWidth| × |maxHeight|; either below 1: the image's own size).
  void AssignTo(TLXBitmap& dest, int maxWidth, int maxHeight, TResampleFilter filter = rfFastLinear);
  void AssignTo(TLXBitmap& dest, double scale, TResampleFilter filter = rfFastLinear);
  void Flip(TFlipDir dir);
  // Lossless turn by a multiple of 90 degrees; positive angles turn counter-clockwise.
  // False for other angles (nothing changes).
  bool Rotate(double angle);
  // Keeps the rectangle (corners included, clamped); nothing left empties the image.
  void Crop(int x1, int y1, int x2, int y2);

  // Chooses a pixel format among `allowed` (empty: all). With autoConvert the image is
  // converted to the nearest allowed format; false when it is not (or cannot be) allowed.
  bool CheckFormat(TLXPixelFormats allowed, bool autoConvert);

  // I/O parameters carried with the bitmap (created on demand)
  TIOParams& Params();
  bool HasParams() const { return fIOParams != nullptr; }
  void SetParamsEnabled(bool enabled);
  const std::string& Filename() const { return fFilename; }
  void SetFilename(const std::string& f) { fFilename = f; }
  int32_t FileType() const { return fFileType; }
  void SetFileType(int32_t t) { fFileType = t; }

  // Display and conversion settings
  TLXDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
  void SetDefaultDitherMethod(TLXDitherMethod m) { fDefaultDitherMethod = m; }
  double BlackValue() const { return fBlackValue; }
  double WhiteValue() const { return fWhiteValue; }
  void SetBlackValue(double v) { fBlackValue = v; }
  void SetWhiteValue(double v) { fWhiteValue = v; }
  int ChannelOffset(int channel) const { return channel >= 0 && channel < 3 ? fChannelOffset[channel] : 0; }
  void SetChannelOffset(int channel, int v) { if (channel >= 0 && channel < 3) fChannelOffset[channel] = v; }
  bool EnableChannelOffset() const { return fEnableChannelOffset; }
  void SetEnableChannelOffset(bool e) { fEnableChannelOffset = e; }
  int Contrast() const { return fContrast; }
  void SetContrast(int c) { fContrast = c; }
  const std::vector<TRGB>& ColorMap() const { return fColorMap; }
  void SetColorMap(std::vector<TRGB> m) { fColorMap = std::move(m); }
  int CanvasCurrentAlpha() const { return fCanvasCurrentAlpha; }
  void SetCanvasCurrentAlpha(int a) { fCanvasCurrentAlpha = a; }

  std::function<void(TLXBitmap*)> OnChanged;
  TLXProgressEvent OnProgress;
  void Changed() { fModified = true; if (OnChanged) OnChanged(this); }
  bool Modified() const { return fModified; }
  void SetModified(bool m) { fModified = m; }

protected:
  void ComputeGeometry();
  bool AllocateMemory();
  bool AllocateFragments();
  bool AllocateFile();
  bool AllocateExternal();
  void FreeStorage();
  void ChangeSize(int w, int h);
  // Frees the image and takes outside memory's geometry; false when it is invalid.
  bool BeginEncapsulation(int width, int height, TLXPixelFormat pf);
  // Makes `result` this image, keeping this bitmap's alpha location and toolkit location.
  void AdoptResult(TLXBitmap& result, std::unique_ptr<TLXBitmap> alpha);
  // Row r of the image with an explicit access (file storage); keep: like GetRow.
  uint8_t* MapRow(int row, TLXDataAccess access, bool keep);
  uint8_t* ReadRow(int row) { return MapRow(row, lxdRead, false); }
  uint8_t* WriteRow(int row) { return MapRow(row, lxdWrite, false); }
  void CopyRowsFrom(const TLXBitmap& src);
  void TakeStorage(TLXBitmap& from);
  uint8_t* PixelAddress(int x, int y, int bytesPerPixel);

  std::vector<TRGB> fRGBPalette;
  int fPaletteUsed = 256;
  std::unique_ptr<TLXBitmap> fAlphaChannel;
  uint8_t* fMemory = nullptr;
  TLXBlock fBlock;                       // fMemory's block when owned
  std::vector<TLXBlock> fFragmentBlocks;  // owned fragments
  std::vector<uint8_t*> fFragments;       // fragment starts (owned or outside)
  int fFragmentsCount = 0, fRowsPerFragment = 0;
  std::unique_ptr<TLXFileBuffer> fMemMap;
  TLXExternalRaster* fRaster = nullptr;
  std::unique_ptr<TLXExternalRaster> fOwnedRaster;
  bool fEncapsulatedFromTBitmap = false, fEncapsulatedFromMemory = false;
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
  int fChannelOffset[3] = {0, 0, 0};
  bool fEnableChannelOffset = false;
  int fContrast = 0;
  std::vector<TRGB> fColorMap;
  int fBitAlignment = 32;
  TLXMemoryAllocator fMemoryAllocator = lxmaAuto;
  TLXAlphaLocation fAlphaLocation = iaAlphaChannel;
  bool fFullReallocate = true;
  int fCanvasCurrentAlpha = -1;
  bool fModified = false;
  std::string fFilename;
  int32_t fFileType = 0;
  std::vector<std::unique_ptr<TLXBitmap>> fSavedBitmaps;
  std::unique_ptr<TIOParams> fIOParams;
};

// Holds one row of a bitmap from GetRow until it goes out of scope.
class TLXRowLease {
public:
  TLXRowLease(TLXBitmap& bmp, int row) : fBmp(&bmp), fRow(row), fPtr(static_cast<uint8_t*>(bmp.GetRow(row))) {}
  ~TLXRowLease() { if (fPtr) fBmp->FreeRow(fRow); }
  TLXRowLease(const TLXRowLease&) = delete;
  TLXRowLease& operator=(const TLXRowLease&) = delete;
  uint8_t* data() const { return fPtr; }
  explicit operator bool() const { return fPtr != nullptr; }
private:
  TLXBitmap* fBmp;
  int fRow;
  uint8_t* fPtr;
};
