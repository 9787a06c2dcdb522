#pragma once
// TLXVirtualImageList: many images as contiguous pixel blocks in a backing stream (a private
// temporary file or memory), with at most MaxImagesInMemory + 1 blocks mapped at a time, the least
// recently used leaving first. Every public call takes the store's own lock.
#include "model/bitmap.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TLXStoredImage;                  // one stored image (opaque to callers)
using TLXStoreHandle = TLXStoredImage*;  // nullptr = none

class TLXVirtualImageList;

// Addresses inside a mapped block, valid while this object lives: the block is pinned and
// never evicted meanwhile.
class TLXPinnedBlock {
public:
  TLXPinnedBlock() = default;
  TLXPinnedBlock(TLXPinnedBlock&& o) noexcept { *this = std::move(o); }
  TLXPinnedBlock& operator=(TLXPinnedBlock&& o) noexcept;
  ~TLXPinnedBlock() { Release(); }
  explicit operator bool() const { return fBits != nullptr; }
  uint8_t* Bits() const { return fBits; }        // rows, bottom row first
  uint8_t* Palette() const { return fPalette; }  // 768 bytes for lx8p, else nullptr
  uint8_t* Alpha() const { return fAlpha; }      // nullptr when no alpha or the alpha is full
  void Release();
private:
  friend class TLXVirtualImageList;
  TLXVirtualImageList* fOwner = nullptr;
  TLXStoredImage* fImage = nullptr;
  uint8_t *fBits = nullptr, *fPalette = nullptr, *fAlpha = nullptr;
};

class TLXVirtualImageList {
public:
  TLXVirtualImageList(const std::string& descriptor, bool useDisk);
  ~TLXVirtualImageList();
  TLXVirtualImageList(const TLXVirtualImageList&) = delete;
  TLXVirtualImageList& operator=(const TLXVirtualImageList&) = delete;

  int MaxImagesInMemory() const;
  void SetMaxImagesInMemory(int n);
  int ImagesInMemory() const;
  bool UseDisk() const { return fUseDisk; }
  const std::string& BackingFileName() const { return fFileName; }
  uint64_t BackingSize() const;
  uint64_t UsedSize() const;

  // Adding. Each returns nullptr when no space could be had.
  TLXStoreHandle AddLXBitmap(TLXBitmap& bitmap);
  TLXStoreHandle AddLXBitmapNoMap(TLXBitmap& bitmap);
  TLXStoreHandle AddBlankImage(int width, int height, int bitCount, TLXPixelFormat pf, bool hasAlpha, bool mapNow);

  // Lending: the same bitmap for every loan of one image, freed after the last release.
  // nullptr when the pixels cannot be had (no memory for the mapping).
  TLXBitmap* GetBitmap(TLXStoreHandle image);
  void ReleaseBitmap(TLXBitmap* bitmap, bool changed);

  bool CopyToLXBitmap(TLXStoreHandle image, TLXBitmap& bitmap);
  bool CopyFromLXBitmap(TLXStoreHandle image, TLXBitmap& bitmap);
  TLXPinnedBlock GetImageBits(TLXStoreHandle image);

  int GetImageCount() const;
  int GetImageWidth(TLXStoreHandle image) const;
  int GetImageHeight(TLXStoreHandle image) const;
  int GetImageBitCount(TLXStoreHandle image) const;
  TLXPixelFormat GetImagePixelFormat(TLXStoreHandle image) const;
  bool GetImageHasAlpha(TLXStoreHandle image) const;

  void Delete(TLXStoreHandle image);
  void Clear();
  void PrepareSpaceFor(int width, int height, int bitCount, int imageCount);

  void SetImageIdentifier(TLXStoreHandle image, const std::string& text);
  TLXStoreHandle GetImageByIdentifier(const std::string& text) const;
  uint32_t GetImageIdentifierHash(TLXStoreHandle image) const;

  int FindImageIndex(TLXStoreHandle image) const;
  TLXStoreHandle GetImageFromIndex(int index) const;

  // The image store stream ("VIRTUALIMAGELIST"). Loading checks every record against the bytes
  // that follow and leaves the store unchanged when the stream is damaged.
  bool SaveToStream(TLXStream& s, const TLXProgressEvent& onProgress = nullptr, void* sender = nullptr);
  bool LoadFromStream(TLXStream& s, const TLXProgressEvent& onProgress = nullptr, void* sender = nullptr);

  // Size of the pixel block of an image of that geometry (rows, palette, alpha); 0 on overflow.
  static uint64_t BlockSize(int width, int height, int bitCount, TLXPixelFormat pf, bool hasAlpha);
  static uint32_t IdentifierHash(const std::string& text);
  const std::string& LastError() const { return fLastError; }

private:
  friend class TLXPinnedBlock;
  struct Loan {
    TLXStoredImage* image;  // nullptr once the image was deleted while lent
    std::unique_ptr<TLXBitmap> bitmap;
    int count;
  };

  bool CreateBacking();
  TLXStoreHandle NewImageLocked(int w, int h, int bits, TLXPixelFormat pf, bool alpha);
  bool AllocateBlockLocked(uint64_t n, uint64_t& pos);
  void FreeBlockLocked(uint64_t pos, uint64_t size);
  bool MapLocked(TLXStoredImage* im, int access);
  void UnmapLocked(TLXStoredImage* im);
  bool EvictOldestLocked();
  void TouchLocked(TLXStoredImage* im);
  bool WriteBlockFromBitmapLocked(TLXStoredImage* im, TLXBitmap& bmp, uint8_t* dest);
  void ReadBitmapFromBlockLocked(TLXStoredImage* im, const uint8_t* src, TLXBitmap& bmp);
  bool CopyFromLXBitmapLocked(TLXStoredImage* im, TLXBitmap& bmp);
  void DeleteLocked(TLXStoredImage* im);
  void ResetLocked();
  void Unpin(TLXStoredImage* im);
  Loan* FindLoanLocked(TLXStoredImage* im);
  void ReindexLocked();

  mutable std::mutex fLock;
  std::string fDescriptor;
  bool fUseDisk;
  std::unique_ptr<TLXStream> fBacking;
  std::string fFileName;
  uint64_t fSize = 0;
  uint64_t fInsPos = 0;
  uint64_t fAllocationBlock = 262144;
  uint64_t fLastVImageSize = 0;
  int fMaxImagesInMemory = 10;
  int fImagesInMemory = 0;
  std::vector<std::unique_ptr<TLXStoredImage>> fImageInfo;
  std::list<TLXStoredImage*> fToDiscardList;   // mapped images, oldest first
  std::map<uint64_t, uint64_t> fFreeBlocks;    // position -> size, sorted so holes coalesce
  std::vector<std::unique_ptr<Loan>> fBmpToRelease;
  std::string fLastError;
};
