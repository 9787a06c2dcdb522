// TLXBitmap: construction, allocation and the three storage locations.
#include "model/bitmap.h"
#include "model/bitmap_filebuffer.h"
#include "model/bitmap_fragments.h"
#include "model/bitmap_rows.h"
#include "model/convert.h"
#include "model/external_raster.h"
#include "model/ioparams.h"
#include "platform/checked.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cstring>

namespace {

// The static is initialised on the first call and reused afterwards.
uint64_t cachedPhysicalMemory() {
  static const uint64_t phys = LXTotalPhysicalMemory();
  return phys;
}

// A setting of 0 or more is used as it is. A negative one means physical memory divided by 1.1, so
// 11 GiB gives 10 GiB, or 32 MiB when the amount of memory is unknown.
int64_t automaticMinFileSize() {
  int64_t d = LXGlobalSettings().DefMinFileSize.load();
  if (d >= 0) return d;
  uint64_t phys = cachedPhysicalMemory();
  return phys ? int64_t(double(phys) / 1.1) : 33554432;
}

TLXAllocSource allocSource(TLXMemoryAllocator a) {
  switch (a) {
    case lxmaVCL: return TLXAllocSource::Heap;
    case lxmaSystem: return TLXAllocSource::System;
    default: return TLXAllocSource::Auto;
  }
}

}  // namespace

static TLXRasterFormat rasterFormatOf(TLXPixelFormat pf) {
  switch (pf) {
    case lx1g: return lxrfMono;
    case lx8p: return lxrfIndexed8;
    case lx8g: return lxrfGray8;
    case lx32RGB: return lxrfBGRA32;
    default: return lxrfBGR24;
  }
}

static std::vector<TRGB> grayRamp() {
  std::vector<TRGB> p(256);
  for (int i = 0; i < 256; ++i) p[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
  return p;
}

// The threshold is read here once; later changes of the global setting do not reach bitmaps that
// already exist.
TLXBitmap::TLXBitmap() : fMinFileSize(automaticMinFileSize()) {}

// A constructor cannot return the result of Allocate, so a failed allocation shows only as an
// empty bitmap.
TLXBitmap::TLXBitmap(int width, int height, TLXPixelFormat pf, double fillValue, int alpha) : TLXBitmap() {
  Allocate(width, height, pf, fillValue, alpha);
  fModified = false;
}

std::unique_ptr<TLXBitmap> TLXBitmap::CreateAsAlphaChannel(int width, int height, TLXLocation location) {
  auto b = std::make_unique<TLXBitmap>();
  b->fIsAlpha = true;
  // A mask is not placed in an external raster; it goes to memory instead.
  b->fLocation = location == lxTBitmap ? lxMemory : location;
  b->Allocate(width, height, lx8g, 255);
  b->fModified = false;
  return b;
}

TLXBitmap::~TLXBitmap() { FreeStorage(); }

std::string TLXBitmap::TempFileName() const {
  return fLocation == lxFile && fMemMap && fMemMap->IsOpen() ? fMemMap->Path() : std::string();
}

// Releases only what the bitmap owns. Encapsulated memory is reached through fMemory or fFragments
// while fBlock and fFragmentBlocks stay empty, so dropping the pointers is enough and the caller's
// memory is not freed.
void TLXBitmap::FreeStorage() {
  LXFreeBlock(fBlock);
  fMemory = nullptr;
  for (auto& b : fFragmentBlocks) LXFreeBlock(b);
  fFragmentBlocks.clear();
  fFragments.clear();
  fFragmentsCount = fRowsPerFragment = 0;
  fEncapsulatedFromMemory = false;
  if (fMemMap) fMemMap->Close();
  // An encapsulated raster belongs to its owner and stays attached.
  if (!fEncapsulatedFromTBitmap) {
    fOwnedRaster.reset();
    fRaster = nullptr;
  }
}

// Returns the bitmap to the empty state but keeps its location and palette. Setting
// fFullReallocate makes the next Allocate skip its shortcut.
void TLXBitmap::FreeImage(bool freeAlpha) {
  FreeStorage();
  fWidth = fHeight = 0;
  fRowLen = 0;
  fPixelFormat = lxNull;
  fBitCount = fChannelCount = 0;
  fFull = false;
  if (freeAlpha) fAlphaChannel.reset();
  fFullReallocate = true;
}

void TLXBitmap::ComputeGeometry() {
  fBitCount = LXPixelFormatBits[fPixelFormat];
  fChannelCount = LXPixelFormatChannels[fPixelFormat];
  // Rows are aligned to 32 bits unless fBitAlignment says otherwise. A result that is not positive
  // becomes 0, which Allocate and BeginEncapsulation reject.
  int64_t r = LXRowBytes(fWidth, fBitCount, fBitAlignment > 0 ? fBitAlignment : 32);
  fRowLen = r > 0 ? r : 0;
}

bool TLXBitmap::AllocateMemory() {
  int64_t size = LXImageBytes(fRowLen, fHeight);
  if (size <= 0 || (uint64_t)size > SIZE_MAX) return false;
  fBlock = LXAllocBlock((size_t)size, allocSource(fMemoryAllocator));
  fMemory = static_cast<uint8_t*>(fBlock.ptr);
  return fMemory != nullptr;
}

bool TLXBitmap::AllocateFragments() {
  TLXFragments f;
  if (!LXAllocateFragments(fRowLen, fHeight, f)) return false;
  fFragmentBlocks = std::move(f.blocks);
  // fFragmentBlocks owns the memory; fFragments holds plain pointers to it, so that MapRow treats
  // owned and encapsulated fragments alike.
  for (auto& b : fFragmentBlocks) fFragments.push_back(static_cast<uint8_t*>(b.ptr));
  fFragmentsCount = f.count;
  fRowsPerFragment = f.rowsPerFragment;
  return true;
}

bool TLXBitmap::AllocateFile() {
  if (!fMemMap) fMemMap = std::make_unique<TLXFileBuffer>();
  return fMemMap->Create(fRowLen, fHeight);
}

bool TLXBitmap::AllocateExternal() {
  int64_t size = LXImageBytes(fRowLen, fHeight);
  uint64_t phys = cachedPhysicalMemory();
  if (size < 0 || (phys && (uint64_t)size > phys)) return false;
  try {
    // An encapsulated raster survives FreeStorage and is allocated anew here; a raster is created
    // only when none is attached.
    if (!fRaster) {
      fOwnedRaster = LXCreateExternalRaster();
      fRaster = fOwnedRaster.get();
    }
    if (!fRaster || !fRaster->Allocate(fWidth, fHeight, rasterFormatOf(fPixelFormat))) return false;
    // The raster decides its own stride, which replaces the computed row length; rows would be
    // addressed wrongly with the old value.
    fRowLen = fRaster->BytesPerLine();
    if (fPixelFormat == lx8g) fRGBPalette = grayRamp();
    if (fPixelFormat == lx1g) fRaster->SetColorTable({TRGB{0, 0, 0}, TRGB{255, 255, 255}});
    if (fPixelFormat == lx8g || fPixelFormat == lx8p) fRaster->SetColorTable(fRGBPalette);
    return true;
  } catch (...) {
    return false;
  }
}

// Frees the old image, sets the geometry, then looks for storage: a file for large images, one
// memory block, fragments, and the disk as a last resort, the last two only if the global settings
// allow them. On failure after the old image is freed, the bitmap is left empty.
bool TLXBitmap::Allocate(int width, int height, TLXPixelFormat pf, double fillValue, int alpha) {
  // With the same size and format and no fill requested, the storage is reused and pixels and
  // alpha stay as they are. A fillValue of -1 means no fill, so callers must not expect cleared
  // pixels.
  if (!fFullReallocate && width == fWidth && height == fHeight && pf == fPixelFormat && fillValue == -1 &&
      alpha == 255 && !IsEmpty()) {
    Changed();
    return true;
  }
  if (fLocation == lxTBitmap) LXCheckExternalFormat(pf);  // misuse: raised before anything changes
  FreeImage(true);
  if (width <= 0 || height <= 0 || pf <= lxNull || pf >= LX_PIXELFORMAT_COUNT) return false;
  if (fLocation == lxTBitmap && pf == lx16g) pf = lx8g;
  fWidth = width;
  fHeight = height;
  fPixelFormat = pf;
  ComputeGeometry();
  int64_t size = LXImageBytes(fRowLen, fHeight);
  if (fRowLen <= 0 || size <= 0) {  // Width × BitCount or RowLen × Height does not fit
    FreeImage(true);
    return false;
  }
  if (pf == lx8p) fRGBPalette.resize(256);
  // A load may take only so much (nothing is charged outside a load).
  if (!LXChargeLoadBudget((uint64_t)size)) {
    FreeImage(true);
    return false;
  }

  bool ok = false;
  if (fLocation == lxTBitmap) {
    ok = AllocateExternal();
  } else {
    // The size overrides the requested location in both directions; an image exactly at the
    // threshold stays in memory. With a threshold of 33554432, a 4096 x 4096 image of 24 bits
    // takes 50331648 bytes and goes to a file, while one of 2048 x 2048 takes 12582912 and stays
    // in memory.
    if (fLocation == lxFile && size <= fMinFileSize) fLocation = lxMemory;
    else if (fLocation == lxMemory && size > fMinFileSize) fLocation = lxFile;
    // Remembers that the disk has already failed, so the last resort below does not try it again.
    bool triedFile = false;
    if (fLocation == lxFile) {
      ok = AllocateFile();
      triedFile = true;
      if (!ok) fLocation = lxMemory;
    }
    if (!ok) ok = AllocateMemory();
    if (!ok && LXGlobalSettings().AutoFragmentBitmap.load()) ok = AllocateFragments();
    if (!ok && !triedFile && LXGlobalSettings().AutoLocateOnDisk.load()) {
      fLocation = lxFile;
      ok = AllocateFile();
      if (!ok) fLocation = lxMemory;
    }
  }
  if (!ok) {
    FreeImage(true);
    return false;
  }

  if (fillValue == LX_FILL_TRANSPARENT) {
    Fill(clWhite);
    AlphaChannel()->Fill(0);
  } else if (fillValue != -1) {
    Fill(fillValue);
  }
  // A bitmap that is itself a mask gets no mask of its own.
  if (alpha < 255 && !fIsAlpha) AlphaChannel()->Fill(alpha);
  fFullReallocate = false;
  Changed();
  return true;
}

bool TLXBitmap::AllocateColor(int width, int height, TColor fillColor, int alpha) {
  return Allocate(width, height, lx24RGB, (double)fillColor, alpha);
}

// Changing the allocator discards the image instead of moving it, so it has to be set before the
// pixels are made.
void TLXBitmap::SetMemoryAllocator(TLXMemoryAllocator a) {
  if (a == fMemoryAllocator) return;
  FreeImage(true);
  fMemoryAllocator = a;
}

// Turns a row number, which depends on fOrigin, into r, the row counted in BOTTOMLEFT order, and
// finds its address in the current storage. Returns null for a row out of range or without
// storage.
uint8_t* TLXBitmap::MapRow(int row, TLXDataAccess access, bool keep) {
  if (row < 0 || row >= fHeight || fRowLen <= 0) return nullptr;
  const int r = fOrigin == lxboBOTTOMLEFT ? row : fHeight - 1 - row;
  switch (fLocation) {
    case lxMemory:
      // A single block holds r in descending order: with 4 rows, r = 0 lies at 3 * fRowLen and r =
      // 3 at offset 0.
      if (fMemory) return fMemory + (int64_t)(fHeight - 1 - r) * fRowLen;
      // Fragments hold r in ascending order, unlike the single block: with 100 rows per fragment,
      // r = 250 is row 50 of fragment 2.
      if (!fFragments.empty()) return fFragments[r / fRowsPerFragment] + (int64_t)(r % fRowsPerFragment) * fRowLen;
      return nullptr;
    case lxFile:
      return fMemMap ? fMemMap->Map(r, access, keep) : nullptr;
    case lxTBitmap:
      return fRaster ? fRaster->Scanline(r) : nullptr;
  }
  return nullptr;
}

void* TLXBitmap::GetScanline(int row) { return MapRow(row, fAccess, false); }

void* TLXBitmap::GetRow(int row) { return MapRow(row, fAccess, true); }

// Counterpart of GetRow, which maps with keep set. It must convert the row exactly as MapRow does,
// or another row would be unmapped. Outside file storage there is nothing to release.
void TLXBitmap::FreeRow(int row) {
  if (fLocation != lxFile || !fMemMap || row < 0 || row >= fHeight) return;
  fMemMap->Unmap(fOrigin == lxboBOTTOMLEFT ? row : fHeight - 1 - row);
}

void* TLXBitmap::GetSegment(int row, int col, int width) {
  auto* p = static_cast<uint8_t*>(GetScanline(row));
  if (!p || col < 0 || col >= fWidth) return nullptr;
  // Below 8 bits per pixel this is the byte that holds the pixel: column 10 of a 1-bit row gives
  // byte 1, and the caller picks the bit.
  return p + (int64_t)col * fBitCount / 8;
}

bool TLXBitmap::FlushRows(bool release) {
  bool ok = true;
  if (fLocation == lxFile && fMemMap) ok = release ? fMemMap->ReleaseAll() : fMemMap->Flush();
  // The call stands before "&& ok" so that the mask is flushed even when the pixels failed.
  if (fAlphaChannel) ok = fAlphaChannel->FlushRows(release) && ok;
  return ok;
}

bool TLXBitmap::HasStorageError() const {
  return (fMemMap && fMemMap->Failed()) || (fAlphaChannel && fAlphaChannel->HasStorageError());
}

std::string TLXBitmap::StorageErrorText() const {
  if (fMemMap && fMemMap->Failed()) return fMemMap->ErrorText();
  if (fAlphaChannel) return fAlphaChannel->StorageErrorText();
  return {};
}

void TLXBitmap::ClearStorageError() {
  if (fMemMap) fMemMap->ClearError();
  if (fAlphaChannel) fAlphaChannel->ClearStorageError();
}

// Moves storage, geometry, palette and alpha of `from` into this (whose own are freed).
void TLXBitmap::TakeStorage(TLXBitmap& from) {
  FreeStorage();
  // FreeStorage leaves an encapsulated raster attached, so it is detached here by hand, without
  // being deleted.
  fEncapsulatedFromTBitmap = false;
  fRaster = nullptr;
  fOwnedRaster.reset();
  fBlock = from.fBlock;
  // The block handle is copied, so the source's copy must be emptied; otherwise both bitmaps would
  // free the same memory.
  from.fBlock = TLXBlock{};
  fMemory = from.fMemory;
  fFragmentBlocks = std::move(from.fFragmentBlocks);
  fFragments = std::move(from.fFragments);
  fFragmentsCount = from.fFragmentsCount;
  fRowsPerFragment = from.fRowsPerFragment;
  std::swap(fMemMap, from.fMemMap);  // this one's closed buffer is reused by `from`
  fRaster = from.fRaster;
  fOwnedRaster = std::move(from.fOwnedRaster);
  fEncapsulatedFromTBitmap = from.fEncapsulatedFromTBitmap;
  fEncapsulatedFromMemory = from.fEncapsulatedFromMemory;
  fWidth = from.fWidth;
  fHeight = from.fHeight;
  fBitCount = from.fBitCount;
  fChannelCount = from.fChannelCount;
  fRowLen = from.fRowLen;
  fPixelFormat = from.fPixelFormat;
  fLocation = from.fLocation;
  fOrigin = from.fOrigin;
  fBitAlignment = from.fBitAlignment;
  fFull = from.fFull;
  fRGBPalette = std::move(from.fRGBPalette);
  fAlphaChannel = std::move(from.fAlphaChannel);
  fAlphaLocation = from.fAlphaLocation;
  fFullReallocate = false;

  // Leaves `from` as an empty bitmap that owns nothing, ready for a new Allocate. Its fLocation is
  // not touched.
  from.fMemory = nullptr;
  from.fFragmentBlocks.clear();
  from.fFragments.clear();
  from.fFragmentsCount = from.fRowsPerFragment = 0;
  from.fRaster = nullptr;
  from.fEncapsulatedFromTBitmap = from.fEncapsulatedFromMemory = false;
  from.fWidth = from.fHeight = from.fBitCount = from.fChannelCount = 0;
  from.fRowLen = 0;
  from.fPixelFormat = lxNull;
  from.fFull = false;
  from.fRGBPalette.clear();
  from.fAlphaLocation = iaAlphaChannel;
  from.fFullReallocate = true;
}

// Hands the image to dest without copying pixels and leaves this bitmap empty. dest loses its
// previous image and alpha; the I/O parameters of both stay where they are.
void TLXBitmap::SwitchTo(TLXBitmap& dest) {
  if (&dest == this) return;
  TLXLocation keep = fLocation;
  dest.FreeImage(true);
  dest.TakeStorage(*this);
  fLocation = keep;  // this bitmap keeps its location for the next allocation
}

// Rotates the storage through t, which ends up empty, so no pixels are copied. The I/O parameters
// are not exchanged.
void TLXBitmap::Swap(TLXBitmap& other) {
  if (&other == this) return;
  TLXBitmap t;
  t.TakeStorage(*this);
  TakeStorage(other);
  other.TakeStorage(t);
  Changed();
  other.Changed();
}

// Copies min(rows) rows of min(row length) bytes from src (read-only) into this (write-only).
void TLXBitmap::CopyRowsFrom(const TLXBitmap& src) {
  // Mapping a row needs a non-const bitmap even for reading; the source is only used through
  // ReadRow.
  auto& s = const_cast<TLXBitmap&>(src);
  const int rows = std::min(fHeight, src.fHeight);
  const size_t n = (size_t)std::min(fRowLen, src.fRowLen);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* sp = s.ReadRow(r);
    uint8_t* dp = WriteRow(r);
    if (sp && dp) std::memcpy(dp, sp, n);
  }
}

// Moves the image by handing it to `old`, allocating at the new location and copying the rows
// across. For an empty bitmap only the location is recorded, to be used by the next Allocate.
void TLXBitmap::SetLocation(TLXLocation l) {
  if (l == fLocation || IsVirtual()) return;
  if (IsEmpty()) {
    FreeImage(true);
    fEncapsulatedFromTBitmap = false;
    fRaster = nullptr;
    fOwnedRaster.reset();
    fLocation = l;
    return;
  }
  if (l == lxTBitmap) {
    // Raises for an unsuitable format while the image is still untouched.
    LXCheckExternalFormat(fPixelFormat);
    if (fPixelFormat == lx16g) SetPixelFormat(lx8g);
  }
  FlushRows(false);
  TLXBitmap old;
  SwitchTo(old);
  const TLXLocation was = old.fLocation;
  fEncapsulatedFromTBitmap = false;
  fRaster = nullptr;
  fOwnedRaster.reset();
  fLocation = l;
  fBitAlignment = old.fBitAlignment;
  fOrigin = old.fOrigin;
  fFullReallocate = true;
  // Allocate applies the size rules again: a small memory image sent to lxFile comes back as
  // lxMemory, which equals `was`, and the old storage is then restored instead of copied.
  if (!Allocate(old.fWidth, old.fHeight, old.fPixelFormat) || fLocation == was) {
    // Could not move, or the size rules put it back where it was: keep the old pixels.
    FreeImage(true);
    old.SwitchTo(*this);
    fLocation = was;
    return;
  }
  CopyRowsFrom(old);
  fRGBPalette = old.fRGBPalette;
  // Allocate gave the raster its colour table before the old palette was copied back, so it has to
  // be set once more.
  if (fLocation == lxTBitmap && fRaster && (fPixelFormat == lx8p || fPixelFormat == lx8g))
    fRaster->SetColorTable(fRGBPalette);
  fAlphaChannel = std::move(old.fAlphaChannel);
  // The mask follows the image, except that it stays in memory when the image goes to an external
  // raster.
  if (fAlphaChannel) fAlphaChannel->SetLocation(fLocation == lxTBitmap ? lxMemory : fLocation);
  fAlphaLocation = old.fAlphaLocation;
  fFull = old.fFull;
  Changed();
}

// Common start of the memory encapsulations: checks the arguments before freeing anything, then
// sets location and geometry. The caller must attach the storage itself after a true result.
bool TLXBitmap::BeginEncapsulation(int width, int height, TLXPixelFormat pf) {
  if (width <= 0 || height <= 0 || pf <= lxNull || pf >= LX_PIXELFORMAT_COUNT) return false;
  FreeImage(true);
  fEncapsulatedFromTBitmap = false;
  fRaster = nullptr;
  fOwnedRaster.reset();
  fLocation = lxMemory;
  fWidth = width;
  fHeight = height;
  fPixelFormat = pf;
  ComputeGeometry();
  if (fRowLen <= 0 || LXImageBytes(fRowLen, fHeight) <= 0) {
    FreeImage(true);
    return false;
  }
  if (pf == lx8p) fRGBPalette.resize(256);
  return true;
}

// The bitmap uses mem directly and does not take ownership. mem must outlive that use and hold
// height rows of the length ComputeGeometry yields, alignment included.
bool TLXBitmap::EncapsulateMemory(void* mem, int width, int height, TLXPixelFormat pf, bool doFreeImage,
                                  TLXBitmapOrigin origin) {
  (void)doFreeImage;  // the old pixels cannot stay beside outside memory: always freed
  if (!mem || !BeginEncapsulation(width, height, pf)) return false;
  fOrigin = origin;
  fMemory = static_cast<uint8_t*>(mem);
  fEncapsulatedFromMemory = true;
  fFullReallocate = false;
  Changed();
  return true;
}

bool TLXBitmap::EncapsulateFragmentedMemory(int fragmentsCount, int rowsPerFragment, uint8_t* const* fragments,
                                            int width, int height, TLXPixelFormat pf, bool doFreeImage) {
  // Everything is checked before the old image is freed. The fragments must cover all rows: 3 of
  // 100 rows serve a height of up to 300. The 64-bit product cannot overflow.
  if (!fragments || fragmentsCount <= 0 || rowsPerFragment <= 0 || width <= 0 || height <= 0 || pf <= lxNull ||
      pf >= LX_PIXELFORMAT_COUNT || (int64_t)fragmentsCount * rowsPerFragment < height)
    return false;
  (void)doFreeImage;
  if (!BeginEncapsulation(width, height, pf)) return false;
  // The pointer list is copied, so the caller's array may go away; the fragments themselves must
  // stay valid.
  fFragments.assign(fragments, fragments + fragmentsCount);
  fFragmentsCount = fragmentsCount;
  fRowsPerFragment = rowsPerFragment;
  fEncapsulatedFromMemory = true;
  fFullReallocate = false;
  Changed();
  return true;
}

// Shows the raster's pixels without copying them. With own set, the bitmap deletes the raster when
// it releases its storage; otherwise the raster must outlive its use here.
bool TLXBitmap::EncapsulateExternalRaster(TLXExternalRaster* raster, bool own) {
  if (!raster || raster->Width() <= 0 || raster->Height() <= 0) return false;
  TLXPixelFormat pf;
  switch (raster->Format()) {
    case lxrfMono: pf = lx1g; break;
    case lxrfIndexed8: pf = lx8p; break;
    case lxrfGray8: pf = lx8g; break;
    case lxrfBGR24: pf = lx24RGB; break;
    case lxrfBGRA32: pf = lx32RGB; break;
    default: return false;
  }
  if (raster == fRaster && fLocation == lxTBitmap && raster->Width() == fWidth && raster->Height() == fHeight &&
      pf == fPixelFormat)
    return true;
  // Take the raster out of the way so that freeing the old image cannot drop it.
  std::unique_ptr<TLXExternalRaster> owned;
  if (raster == fRaster) {
    if (fOwnedRaster.get() == raster) owned = std::move(fOwnedRaster);
    fRaster = nullptr;
  }
  // With the flag cleared, FreeImage also lets go of the previous raster, deleting it if it was
  // owned.
  fEncapsulatedFromTBitmap = false;
  FreeImage(true);
  // A raster this bitmap already owned is held by `owned`, and stays owned even when own is false.
  if (own && !owned) owned.reset(raster);
  fLocation = lxTBitmap;
  fRaster = raster;
  // The flag is the opposite of ownership, and FreeStorage relies on it to decide whether to drop
  // the raster.
  fEncapsulatedFromTBitmap = !owned;
  fOwnedRaster = std::move(owned);
  fWidth = raster->Width();
  fHeight = raster->Height();
  fPixelFormat = pf;
  ComputeGeometry();
  fRowLen = raster->BytesPerLine();
  if (pf == lx8p) {
    fRGBPalette = raster->ColorTable();
    fRGBPalette.resize(256);
  } else if (pf == lx8g) {
    fRGBPalette = grayRamp();
  }
  fFullReallocate = false;
  Changed();
  return true;
}

// May move the pixels into a raster first. SetLocation can also fall back without raising, so the
// location is checked again before the pointer is returned. Ownership does not pass to the caller.
TLXExternalRaster* TLXBitmap::ExternalRaster() {
  try {
    SetLocation(lxTBitmap);
  } catch (const ELXException&) {
    return nullptr;
  }
  return fLocation == lxTBitmap ? fRaster : nullptr;
}

// Created on first use, so merely calling this gives the bitmap parameters.
TIOParams& TLXBitmap::Params() {
  if (!fIOParams) fIOParams = std::make_unique<TIOParams>();
  return *fIOParams;
}

void TLXBitmap::SetParamsEnabled(bool enabled) {
  // Deletes the parameters, so references obtained from Params() become invalid.
  if (!enabled) fIOParams.reset();
  else Params();
}
