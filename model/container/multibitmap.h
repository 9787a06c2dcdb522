#pragma once
// TLXCustomMultiBitmap / TLXMultiBitmap: an ordered list of images without a user interface.
// Each entry has a record (TLXImageInfo), an optional pixel block in the "ILIST" store and a
// TIOParams in a parallel TIOMultiParams list.
#include "model/bitmap.h"
#include "model/container/multiparams.h"
#include "model/progress.h"
#include "mview/store/image_info.h"
#include "mview/store/image_store.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TLXCustomMultiBitmap;

// Snapshot options: a set of these bits.
enum TLXSaveSnapshotOption { lxssoCompressed = 1, lxssoSaveIOParams = 2 };
using TLXSaveSnapshotOptions = int;

// What an owning view does for its container (the view implements it).
class TLXMultiBitmapOwner {
public:
  virtual ~TLXMultiBitmapOwner() = default;
  virtual bool OwnerDestroying() const { return false; }
  // Loads entry idx now (the view's on-demand loading).
  virtual void ObtainImageNow(int idx) = 0;
  // Repeats a structural change on the view's own per-entry data.
  virtual void ParamsListChanged(TLXUpdateParamsOp op, int idx, int paramEx, const std::vector<int>& group) {}
  virtual void OwnerUpdate() {}
};

using TLXImageNotifyEvent = std::function<void(TLXCustomMultiBitmap* sender, int idx)>;
// Virtual mode: supplies the image idx, its parameters, or just its size.
using TLXGetVirtualEvent = std::function<void(TLXCustomMultiBitmap* sender, int idx, TIOParams* params,
                                              TLXBitmap* bitmap, int& width, int& height)>;

class TLXCustomMultiBitmap {
public:
  TLXCustomMultiBitmap();
  explicit TLXCustomMultiBitmap(bool cacheToDisk);
  virtual ~TLXCustomMultiBitmap();
  TLXCustomMultiBitmap(const TLXCustomMultiBitmap&) = delete;
  TLXCustomMultiBitmap& operator=(const TLXCustomMultiBitmap&) = delete;

  int Count() const;
  int ImageCacheSize() const { return fImageCacheSize; }
  void SetImageCacheSize(int v);
  bool ImageCacheUseDisk() const { return fImageCacheUseDisk; }
  void SetImageCacheUseDisk(bool v);
  bool ParamsEnabled() const { return fParamsEnabled; }
  void SetParamsEnabled(bool v) { fParamsEnabled = v; }
  int LockUpdateCount() const { return fLockUpdate; }
  const std::string& Filename() const { return fFilename; }
  void SetFilename(const std::string& f) { fFilename = f; }
  bool Modified() const { return fModified; }
  void SetModified(bool m);
  TColor Background() const { return fBackground; }
  void SetBackground(TColor c) { fBackground = c; }
  TIOMultiParams& ParamsList() { return fParamsList; }
  bool IsVirtual() const { return fIsVirtual; }
  void SetIsVirtual(bool v);
  int VirtualCount() const { return fVirtualCount; }
  void SetVirtualCount(int n);
  TLXMultiBitmapOwner* Owner() const { return fOwner; }
  void SetOwner(TLXMultiBitmapOwner* o) { fOwner = o; }
  TLXVirtualImageList& ImageList() { return *fImageList; }

  TLXImageNotifyEvent OnChanged, OnImageLoaded;
  TLXProgressEvent OnProgress;
  TLXGetVirtualEvent OnGetVirtual;

  // Per-entry properties (invalid indexes: setters ignore, getters give a neutral value).
  std::string ImageFileName(int idx) const;
  void SetImageFileName(int idx, const std::string& name);
  int ImageTag(int idx) const;
  void SetImageTag(int idx, int tag);
  void* ImageUserPointer(int idx) const;
  void SetImageUserPointer(int idx, void* p);
  TColor ImageBackground(int idx) const;
  void SetImageBackground(int idx, TColor c);
  double ImageDelayTime(int idx);
  void SetImageDelayTime(int idx, double ms);
  int ImageOriginalWidth(int idx);
  int ImageOriginalHeight(int idx);
  void SetImageOriginalWidth(int idx, int v);
  void SetImageOriginalHeight(int idx, int v);
  int ImageWidth(int idx);
  int ImageHeight(int idx);
  int ImageBitCount(int idx);
  std::string ImageHash(int idx);
  TIOParams* Params(int idx);
  TLXImageInfo* ImageInfo(int idx);

  // Structure
  int AppendImage();
  int AppendImage(TLXBitmap& bitmap);
  int AppendImage(TLXBitmap& bitmap, int x1, int y1, int x2, int y2);
  int AppendImage(TLXCustomMultiBitmap& other);
  int AppendImage(int width, int height, TLXPixelFormat pf);
  int AppendImage(const std::string& fileName);
  int AppendImage(const std::string& fileName, int frameIndex);
  int AppendImage(TLXStream& stream, TIOFileType fileFormat);
  int AppendImage(const void* buffer, int64_t size, TIOFileType fileType = 0);
  virtual void InsertImage(int idx);
  void InsertImage(int idx, TLXBitmap& bitmap);
  void InsertImage(int idx, TLXBitmap& bitmap, int x1, int y1, int x2, int y2);
  void InsertImage(int idx, TLXCustomMultiBitmap& other);
  void InsertImage(int idx, int width, int height, TLXPixelFormat pf);
  bool InsertImage(int idx, const std::string& fileName);
  bool InsertImage(int idx, const std::string& fileName, int frameIndex);
  bool InsertImage(int idx, TLXStream& stream, TIOFileType fileFormat);
  bool InsertImage(int idx, const void* buffer, int64_t size, TIOFileType fileType = 0);
  virtual void DeleteImage(int idx);
  void Clear();

  // Pixels
  void SetImage(int idx, TLXBitmap& bitmap);
  void SetImage(int idx, int width, int height, TLXPixelFormat pf);
  bool SetImage(int idx, const std::string& fileName, int sourceImageIndex = 0, TIOFileType fileFormat = 0);
  bool SetImage(int idx, TLXStream& stream, int sourceImageIndex = 0, TIOFileType fileFormat = 0);
  TLXBitmap* GetTLXBitmap(int idx);
  void ReleaseBitmap(int idx, bool saveChanges);
  void CopyToLXBitmap(int idx, TLXBitmap& bmp);
  bool GetImageToFile(int idx, const std::string& fileName, TIOParams* params = nullptr);
  bool GetImageToStream(int idx, TLXStream& stream, TIOFileType format, TIOParams* params = nullptr);
  int IndexOf(const std::string& hash);
  int IndexOf(TLXBitmap& bitmap);
  void PrepareSpaceFor(int width, int height, int bitCount, int imageCount);

  void Flip(int idx, TFlipDir dir);
  // Lossless quarter turns (multiples of 90 degrees).
  void Rotate(int idx, double angle);
  void Resample(int idx, double scaleBy, TResampleFilter filter);
  void Resample(int idx, int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio = false,
                bool shrinkOnly = false);
  void FlipAll(TFlipDir dir);
  void RotateAll(double angle);
  void ResampleAll(double scaleBy, TResampleFilter filter);
  void ResampleAll(int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio = false,
                   bool shrinkOnly = false);

  void LockUpdate() { ++fLockUpdate; }
  int UnlockUpdate();
  void Update() { UpdateEx(true); }
  virtual void UpdateEx(bool fullUpdate);

  void DuplicateCompressionInfo(bool includePDFInfo) { fParamsList.DuplicateCompressionInfo(includePDFInfo); }

  // Whole-list file operations through a private multi-image engine. onDemand only names the
  // frames ("file::n"); their pixels load when first used.
  bool LoadFromFile(const std::string& fileName, bool checkUnknown = false, bool onDemand = false);
  bool LoadFromStream(TLXStream& s, TIOFileType format = 0);
  bool LoadFromBuffer(const void* buffer, int64_t size, TIOFileType format = 0);
  bool SaveToFile(const std::string& fileName, TIOFileType format = 0);
  bool SaveToStream(TLXStream& s, TIOFileType format);

  // ---- Snapshots ("MULTIBMPSNAPSHOT": entries, pixels and optionally parameters) ----
  bool SaveSnapshot(TLXStream& s, TLXSaveSnapshotOptions options);
  bool SaveSnapshot(const std::string& fileName, TLXSaveSnapshotOptions options);
  // False, and the list unchanged, when the snapshot is not one or is damaged.
  bool LoadSnapshot(TLXStream& s);
  bool LoadSnapshot(const std::string& fileName);
  // Replaces the whole content with entries, their store and parameters built elsewhere (a
  // staged load). params may be shorter than entries; missing slots stay empty.
  void AdoptContent(std::unique_ptr<TLXVirtualImageList> store, std::vector<std::unique_ptr<TLXImageInfo>> entries,
                    std::vector<std::unique_ptr<TIOParams>> params);
  const std::string& SnapshotError() const { return fSnapshotError; }

protected:
  void Changed(int idx);
  bool ValidIndex(int idx) const { return idx >= 0 && idx < Count(); }
  TLXImageInfo* Record(int idx);  // materialises records of virtual entries
  void ImageSize(int idx, int& w, int& h);
  void LoadOnDemand(int idx);
  void StoreBitmap(int idx, TLXBitmap& bmp);
  // Loads image `sourceImageIndex` of a file or stream into bmp/params (the single-image engine).
  virtual bool LoadOne(const std::string* fileName, TLXStream* stream, int sourceImageIndex, TIOFileType format,
                       TColor background, TLXBitmap& bmp, TIOParams& params);
  void RecreateStore();
  void releaseAllLoans();

  int fImageCacheSize = 100;
  bool fImageCacheUseDisk = true;
  TIOMultiParams fParamsList;
  bool fParamsEnabled = true;
  int fLockUpdate = 0;
  bool fModified = false;
  std::string fFilename;
  TColor fBackground = clWhite;
  std::unique_ptr<TLXBitmap> fVirtualImage;
  std::unique_ptr<TIOParams> fVirtualParams;
  TLXMultiBitmapOwner* fOwner = nullptr;
  bool fUpdatePending = true;
  std::unique_ptr<TLXVirtualImageList> fImageList;
  std::vector<std::unique_ptr<TLXImageInfo>> fImageInfo;
  bool fIsVirtual = false;
  int fVirtualCount = 0;
  std::map<TLXImageInfo*, std::pair<TLXBitmap*, int>> fLent;  // lent bitmaps and loan counts, by entry
  // Loans of entries deleted while lent: their bitmaps stay valid for the borrower until the
  // list is cleared or freed.
  std::vector<std::pair<TLXBitmap*, int>> fOrphanLoans;
  std::string fSnapshotError;
};

class TLXMultiBitmap : public TLXCustomMultiBitmap {
public:
  TLXMultiBitmap() = default;
  explicit TLXMultiBitmap(bool cacheToDisk) : TLXCustomMultiBitmap(cacheToDisk) {}
  TLXMultiBitmap(int width, int height, int pageCount, TLXPixelFormat pf);

  void Assign(TLXCustomMultiBitmap& source, bool copyParams = true);
  void Assign(TLXBitmap& source);
  int AppendSplit(TLXBitmap& sourceGrid, int cellWidth, int cellHeight, int maxCount = 0);
  void MoveImage(int idx, int destination);
  void SwapImages(int idx1, int idx2);
  int RemoveBlankPages(double tolerance, bool complete, bool leftToRight);
  int RemoveDuplicates();
  bool Equals(TLXCustomMultiBitmap& other);
  void SetImageRect(int idx, TLXBitmap& src, int x1, int y1, int x2, int y2);
  int FillFromList(const std::vector<std::string>& files, const std::string& directory = "");
  int FillFromDirectory(const std::string& directory, int limit = -1, bool allowUnknownFormats = false,
                        const std::string& excludeExtensions = "", bool detectFileFormat = false,
                        const std::string& filterMask = "", bool getHiddenFiles = false);
  // Share (0..1) of the most frequent colour in a 64-level histogram.
  static double DominantColorShare(TLXBitmap& bmp);
};
