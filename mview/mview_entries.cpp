// Entries of the view: adding, removing, moving, pixels, change notification.
#include "mview/load_queue.h"
#include "mview/mview.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace {
constexpr const char* kVirtualRefusal = "Unsupported operation for virtual multi-bitmap";

// The single-image engine as the default loader: the format by extension and content when none is given.
bool EngineLoad(const std::string* fileName, TLXStream* stream, int frame, TIOFileType format, TLXBitmap& bmp,
                TIOParams& params) {
  // The engine works directly on bmp, so a load fills the caller's bitmap.
  TLumivexIO io(bmp);
  io.Params().ImageIndex = frame;
  bool ok;
  // A stream takes precedence. fileName is read only without one, so the caller must pass at least
  // one of the two.
  if (stream) ok = io.LoadFromStream(*stream, format);
  else if (format) ok = io.LoadFromFile(*fileName, format);
  else ok = io.LoadFromFile(*fileName, true);
  params.Assign(io.Params());
  // Set after Assign, which would otherwise overwrite it.
  if (ok && fileName) params.Filename = *fileName;
  // A load that reports success but leaves no pixels counts as failed.
  return ok && !bmp.IsEmpty();
}
}  // namespace

TLXCustomMView::TLXCustomMView(ViewHost& host) : TLXView(host) {
  fOwnMBitmap = std::make_unique<TLXMultiBitmap>(fImageCacheUseDisk);
  fMBitmap = fOwnMBitmap.get();
  fMBitmap->SetOwner(this);
  RecreateCacheList();
  const TLXFont f = host.DefaultFont();
  for (auto& x : fFonts) x = f;
  Loader = EngineLoad;
  fLastDpr = host.DevicePixelRatio();
}

TLXCustomMView::~TLXCustomMView() {
  // Set first, because NotifyChanged and the editor code test it before they call handlers.
  fDestroying = true;
  // The handles belong to fCacheList, which goes with this view. Entries of an external
  // multi-bitmap can live on and must not keep them.
  for (int i = 0; i < ImageCount(); ++i)
    if (TLXImageInfo* e = Entry(i)) e->cacheImage = nullptr;
  if (fMBitmap && fMBitmap->Owner() == this) fMBitmap->SetOwner(nullptr);
}

// Replacing the list ends the life of its handles, so each entry's cacheImage must be dropped or
// nulled before this is called on a filled view.
void TLXCustomMView::RecreateCacheList() {
  fCacheList = std::make_unique<TLXVirtualImageList>("ICACHE", fImageCacheUseDisk);
  fCacheList->SetMaxImagesInMemory(fImageCacheSize);
}

// Switches the view to m, or back to a multi-bitmap of its own when m is null. An external one is
// held by plain pointer, so the caller must keep it alive while the view uses it.
void TLXCustomMView::SetExternalMBitmap(TLXMultiBitmap* m) {
  // Done while fMBitmap still points to the old entries, whose thumbnails live in the list
  // replaced below.
  for (int i = 0; i < ImageCount(); ++i) DropDisplayThumb(Entry(i));
  if (fMBitmap && fMBitmap->Owner() == this) fMBitmap->SetOwner(nullptr);
  if (m) {
    fOwnMBitmap.reset();
    fMBitmap = m;
  } else {
    fOwnMBitmap = std::make_unique<TLXMultiBitmap>(fImageCacheUseDisk);
    fMBitmap = fOwnMBitmap.get();
  }
  fMBitmap->SetOwner(this);
  // Indices into the old multi-bitmap mean nothing in the new one.
  fSelectedImage = -1;
  fMultiSelected.clear();
  RecreateCacheList();
  UpdateEx(true, false);
  NotifyChanged(true);
}

int TLXCustomMView::ImageCount() const { return fMBitmap->Count(); }

// Gives null for an index out of range; the accessors below turn that into a neutral value or no
// action.
TLXImageInfo* TLXCustomMView::Entry(int idx) const {
  if (idx < 0 || idx >= ImageCount()) return nullptr;
  return fMBitmap->ImageInfo(idx);
}

// ---- array properties ----

std::string TLXCustomMView::ImageFileName(int idx) const { auto e = Entry(idx); return e ? e->Filename : ""; }
void TLXCustomMView::SetImageFileName(int idx, const std::string& v) {
  // Zeroed dates make the date getters read the new file. Zeroing the size also lifts the -1 mark
  // that a failed read of the old file left behind.
  if (auto e = Entry(idx)) { e->Filename = v; e->FileSize = 0; e->CreateDate = e->EditDate = 0; }
}
std::string TLXCustomMView::ImageTopText(int idx) const { auto e = Entry(idx); return e ? e->TopText : ""; }
std::string TLXCustomMView::ImageBottomText(int idx) const { auto e = Entry(idx); return e ? e->BottomText : ""; }
std::string TLXCustomMView::ImageInfoText(int idx) const { auto e = Entry(idx); return e ? e->InfoText : ""; }

// Position 0 is the top text, 1 the bottom text, and other values the info text. An unchanged text
// causes no repaint.
void TLXCustomMView::SetCaption(int idx, int pos, const std::string& v) {
  TLXImageInfo* e = Entry(idx);
  if (!e) return;
  std::string& t = pos == 0 ? e->TopText : pos == 1 ? e->BottomText : e->InfoText;
  if (t == v) return;
  const bool wasEmptyRow = fRowHeight[pos] == 0;
  t = v;
  // A caption in a row that had no height gives the row its measured height.
  if (!v.empty() && wasEmptyRow) {
    MeasureRow(pos, false);
    UpdateEx(true, false);
  } else {
    // The row already has its height, or the text was cleared, so repainting this one cell is
    // enough.
    InvalidateImage(idx);
  }
}

int TLXCustomMView::ImageTag(int idx) const { auto e = Entry(idx); return e ? e->Tag : 0; }
void TLXCustomMView::SetImageTag(int idx, int v) { if (auto e = Entry(idx)) e->Tag = v; }
void* TLXCustomMView::ImageUserPointer(int idx) const { auto e = Entry(idx); return e ? e->userPointer : nullptr; }
void TLXCustomMView::SetImageUserPointer(int idx, void* p) { if (auto e = Entry(idx)) e->userPointer = p; }
int TLXCustomMView::ImageID(int idx) const { auto e = Entry(idx); return e ? e->ID : 0; }
void TLXCustomMView::SetImageID(int idx, int v) { if (auto e = Entry(idx)) { e->ID = v; InvalidateImage(idx); } }
TColor TLXCustomMView::ImageBackground(int idx) const { auto e = Entry(idx); return e ? e->Background : 0; }
void TLXCustomMView::SetImageBackground(int idx, TColor c) { if (auto e = Entry(idx)) e->Background = c; }
double TLXCustomMView::ImageDelayTime(int idx) const { auto e = Entry(idx); return e ? e->DTime : 0; }
void TLXCustomMView::SetImageDelayTime(int idx, double v) { if (auto e = Entry(idx)) e->DTime = v; }
void TLXCustomMView::SetImageOriginalWidth(int idx, int v) { if (auto e = Entry(idx)) e->ImageOriginalWidth = v; }
void TLXCustomMView::SetImageOriginalHeight(int idx, int v) { if (auto e = Entry(idx)) e->ImageOriginalHeight = v; }

// The recorded size wins, since the stored pixels may be a reduced copy: an image 4000 wide and
// stored 160 wide still answers 4000. The cached thumbnail is the last resort, and only for
// entries of type lxstDefault.
int TLXCustomMView::ImageOriginalWidth(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return 0;
  if (e->ImageOriginalWidth) return e->ImageOriginalWidth;
  if (e->image) return fMBitmap->ImageList().GetImageWidth(e->image);
  if (e->cacheImage && e->SourceType == lxstDefault && !HasOption(lxtxOnlyShowIcons))
    return fCacheList->GetImageWidth(e->cacheImage);
  return 0;
}

int TLXCustomMView::ImageOriginalHeight(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return 0;
  if (e->ImageOriginalHeight) return e->ImageOriginalHeight;
  if (e->image) return fMBitmap->ImageList().GetImageHeight(e->image);
  if (e->cacheImage && e->SourceType == lxstDefault && !HasOption(lxtxOnlyShowIcons))
    return fCacheList->GetImageHeight(e->cacheImage);
  return 0;
}

// Reads size and both dates in one go. A failure leaves FileSize at -1, and later calls then
// return at once instead of trying the disk again.
void TLXCustomMView::EnsureFileDetails(TLXImageInfo* e) const {
  if (e->FileSize == -1 || e->Filename.empty()) return;
  std::string path = e->Filename;
  // The frame suffix is not part of the path: "scan.tif::3" reads the details of scan.tif.
  if (auto p = path.find("::"); p != std::string::npos) path.resize(p);
  int64_t size;
  double c, m;
  if (LXGetFileDetails(path, size, c, m)) {
    e->FileSize = size;
    e->CreateDate = c;
    e->EditDate = m;
  } else {
    e->FileSize = -1;
    e->CreateDate = e->EditDate = 0;
  }
}

// A date of 0 means not yet read, so the first request goes to the disk through EnsureFileDetails.
double TLXCustomMView::ImageCreateDate(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return 0;
  if (e->CreateDate == 0) EnsureFileDetails(e);
  return e->CreateDate;
}

double TLXCustomMView::ImageEditDate(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return 0;
  if (e->EditDate == 0) EnsureFileDetails(e);
  return e->EditDate;
}

void TLXCustomMView::SetImageCreateDate(int idx, double v) { if (auto e = Entry(idx)) e->CreateDate = v; }
void TLXCustomMView::SetImageEditDate(int idx, double v) { if (auto e = Entry(idx)) e->EditDate = v; }
int64_t TLXCustomMView::ImageFileSize(int idx) const { auto e = Entry(idx); return e ? e->FileSize : -1; }
void TLXCustomMView::SetImageFileSize(int idx, int64_t v) { if (auto e = Entry(idx)) e->FileSize = v; }

// The width of the stored pixels, which may be less than ImageOriginalWidth, and 0 while no image
// is held.
int TLXCustomMView::ImageWidth(int idx) const {
  auto e = Entry(idx);
  return e && e->image ? fMBitmap->ImageList().GetImageWidth(e->image) : 0;
}
int TLXCustomMView::ImageHeight(int idx) const {
  auto e = Entry(idx);
  return e && e->image ? fMBitmap->ImageList().GetImageHeight(e->image) : 0;
}
int TLXCustomMView::ImageBitCount(int idx) const {
  auto e = Entry(idx);
  if (!e) return 0;
  if (e->image) return fMBitmap->ImageList().GetImageBitCount(e->image);
  if (e->cacheImage) return fCacheList->GetImageBitCount(e->cacheImage);
  return 0;
}

// Folder and device icons come first. Next, an entry with pixels, or without a name, counts as a
// supported image; only then does the file name decide.
TLXMImageType TLXCustomMView::ImageType(int idx) const {
  auto e = Entry(idx);
  if (!e) return lxftFile;
  if (e->SourceType == lxstFolderIcon || e->SourceType == lxstDeviceIcon) return lxftFolder;
  if (e->Filename.empty() || e->image || e->cacheImage) return lxftSupportedImage;
  std::string name = e->Filename;
  if (auto p = name.find("::"); p != std::string::npos) name.resize(p);
  return IsReadableFileName(name) ? lxftSupportedImage : lxftFile;
}

int TLXCustomMView::ImageX(int idx) const { auto e = Entry(idx); return e ? e->X : 0; }
int TLXCustomMView::ImageY(int idx) const { auto e = Entry(idx); return e ? e->Y : 0; }
int TLXCustomMView::ImageRow(int idx) const { auto e = Entry(idx); return e ? e->row : 0; }
int TLXCustomMView::ImageCol(int idx) const { auto e = Entry(idx); return e ? e->col : 0; }
bool TLXCustomMView::ImageFiltered(int idx) const { auto e = Entry(idx); return e && e->Filtered; }

// ---- adding ----

int TLXCustomMView::InsertImageEx(int idx, TLXMSelectMode mode) {
  // Every insertion passes through here. It makes an empty entry, shifts the selection and reports
  // it; the callers then fill the entry and end with OnImageAdded.
  SetPlaying(false);
  fAllDisplayed = false;
  const int n = ImageCount();
  if (idx < 0) idx = 0;
  if (idx > n) idx = n;
  fMBitmap->InsertImage(idx);
  // In a virtual multi-bitmap the new entry is taken to be the last one, wherever it was asked
  // for. Callers must therefore go on with the returned index.
  if (fMBitmap->IsVirtual()) idx = ImageCount() - 1;
  ++fFilteredCount;
  // Selections at or after the insert point move up with their images.
  fMultiSelected.Remap([idx](int s) { return s >= idx ? s + 1 : s; });
  // Same rule as for the multi-selection: with entry 2 selected, an insertion at 2 makes it 3.
  if (fSelectedImage >= idx) ++fSelectedImage;
  fCheckedCount = -1;
  bool selected = false;
  // imsAuto selects the new entry only when nothing is selected, as with the first image of an
  // empty view.
  if (mode == imsAlways || (mode == imsAuto && fSelectedImage < 0)) {
    fSelectedImage = idx;
    fMultiSelected.clear();
    if (EnableMultiSelect) fMultiSelected.push_back(idx);
    selected = true;
  }
  // Fires while the entry is still empty; OnImageAdded comes after the callers have filled it.
  if (OnCreateImage) OnCreateImage(this, idx);
  UpdateEx(false, mode != imsNever && SelectedImageAlwaysVisible);
  // Held back until after the update, so the handler meets the new entry and selection in place.
  if (selected) FireSelectionChanged();
  return idx;
}

// False does not rule out selection: with lxmoLeaveOneSelected the entry is still selected when no
// other is.
int TLXCustomMView::InsertImageEx(int idx, bool selectIt) {
  return InsertImageEx(idx, selectIt ? imsAlways : (MultiSelectionOptions & lxmoLeaveOneSelected) ? imsAuto : imsNever);
}

// The closing half of an insertion, to be called once the entry has its content.
void TLXCustomMView::FinishInsert(int idx, bool requestSelection) {
  if (OnImageAdded) OnImageAdded(this, idx);
  NotifyChanged(requestSelection);
}

namespace {
bool SelectOnAdd(uint32_t opts) { return !(opts & lxmoDontSelectOnAdd); }
}

int TLXCustomMView::InsertImage(int idx) {
  idx = InsertImageEx(idx, SelectOnAdd(MultiSelectionOptions));
  // The first image reports a selection change even when lxmoDontSelectOnAdd is set.
  FinishInsert(idx, SelectOnAdd(MultiSelectionOptions) || ImageCount() <= 1);
  return idx;
}

// A size that is not positive leaves the new entry in place without pixels.
int TLXCustomMView::InsertImage(int idx, int width, int height, TLXPixelFormat pf) {
  idx = InsertImageEx(idx, SelectOnAdd(MultiSelectionOptions));
  SetImage(idx, width, height, pf);
  FinishInsert(idx, SelectOnAdd(MultiSelectionOptions) || ImageCount() <= 1);
  return idx;
}

int TLXCustomMView::InsertImage(int idx, TLXBitmap& bitmap) {
  idx = InsertImageEx(idx, SelectOnAdd(MultiSelectionOptions));
  SetLXBitmapEx(idx, &bitmap, nullptr, false, false);
  UpdateEx(false, false);
  FinishInsert(idx, SelectOnAdd(MultiSelectionOptions) || ImageCount() <= 1);
  return idx;
}

int TLXCustomMView::InsertImage(int idx, const std::string& fileName) {
  idx = InsertImageEx(idx, SelectOnAdd(MultiSelectionOptions));
  if (TLXImageInfo* e = Entry(idx)) {
    // A name with a frame suffix is only recorded, for loading on demand; a plain name is loaded
    // at once.
    if (fileName.find("::") != std::string::npos) {
      e->Filename = fileName;
      e->OnDemand = true;
    } else {
      SetImageFromFile(idx, fileName);
    }
  }
  FinishInsert(idx, SelectOnAdd(MultiSelectionOptions) || ImageCount() <= 1);
  return idx;
}

// ("scan.tif", 2) becomes "scan.tif::2", which ObtainImageNow later splits again.
int TLXCustomMView::InsertImage(int idx, const std::string& fileName, int frameIndex) {
  return InsertImage(idx, fileName + "::" + std::to_string(frameIndex));
}

// The entry stays and its index is returned even when the stream cannot be loaded.
int TLXCustomMView::InsertImage(int idx, TLXStream& stream, TIOFileType fileFormat) {
  idx = InsertImageEx(idx, SelectOnAdd(MultiSelectionOptions));
  SetImageFromStream(idx, stream, 0, fileFormat);
  FinishInsert(idx, SelectOnAdd(MultiSelectionOptions) || ImageCount() <= 1);
  return idx;
}

int TLXCustomMView::InsertImage(int idx, const std::string& fileName, bool loadOnDemand,
                                TLXLumivexMViewDefaultText top, TLXLumivexMViewDefaultText info,
                                TLXLumivexMViewDefaultText bottom, bool selectIt) {
  return InsertImageEx(idx, fileName, loadOnDemand, top, info, bottom, selectIt, false);
}

int TLXCustomMView::InsertImageEx(int idx, const std::string& fileName, bool loadOnDemand,
                                  TLXLumivexMViewDefaultText top, TLXLumivexMViewDefaultText info,
                                  TLXLumivexMViewDefaultText bottom, bool selectIt, bool isFolder) {
  idx = std::clamp(idx, 0, ImageCount());
  // Without selectIt the entry is still selected if nothing else is, whatever
  // MultiSelectionOptions says.
  idx = InsertImageEx(idx, selectIt ? imsAlways : imsAuto);
  TLXImageInfo* e = Entry(idx);
  if (!e) return idx;
  if (isFolder) e->SourceType = lxstFolderIcon;
  e->Filename = fileName;
  // A folder entry is neither loaded nor marked for loading. A file is loaded now, or marked
  // OnDemand with just its name.
  if (loadOnDemand || isFolder) e->OnDemand = !isFolder;
  else SetImageFromFile(idx, fileName);
  // Fetched again because loading runs the Loader and OnImageLoaded, which may change the entries.
  e = Entry(idx);
  // The parameters come as top, info, bottom, while positions count top, bottom, info.
  const TLXLumivexMViewDefaultText kinds[3] = {top, bottom, info};
  for (int pos = 0; pos < 3; ++pos) {
    std::string& t = pos == 0 ? e->TopText : pos == 1 ? e->BottomText : e->InfoText;
    // The file name is stored as finished text; the other kinds store what LXDefaultTextMarker
    // returns for them.
    t = kinds[pos] == lxdtFilename ? LXDisplayName(fileName, isFolder) : LXDefaultTextMarker(kinds[pos]);
    if (!t.empty()) MeasureRow(pos, false);
  }
  UpdateEx(false, false);
  FinishInsert(idx, true);
  return idx;
}

// Cuts the grid row by row and appends each cell as an entry. A grid of 250 by 100 with cells of
// 100 by 100 gives three entries, the last 50 wide. A maxCount of zero or less sets no limit.
int TLXCustomMView::AppendSplit(TLXBitmap& grid, int cellWidth, int cellHeight, int maxCount) {
  // Cells of no size would never advance.
  if (cellWidth <= 0 || cellHeight <= 0 || grid.IsEmpty()) return 0;
  int added = 0;
  LockUpdate();
  for (int y = 0; y < grid.Height(); y += cellHeight) {
    for (int x = 0; x < grid.Width(); x += cellWidth) {
      // This leaves only the inner loop; the remaining rows stop here at their first cell.
      if (maxCount > 0 && added >= maxCount) break;
      const int idx = InsertImageEx(ImageCount(), SelectOnAdd(MultiSelectionOptions));
      // SetImageRect takes inclusive corners, hence the -1.
      SetImageRect(idx, grid, x, y, std::min(x + cellWidth, grid.Width()) - 1,
                   std::min(y + cellHeight, grid.Height()) - 1);
      if (OnImageAdded) OnImageAdded(this, idx);
      ++added;
    }
  }
  UnlockUpdate();
  // No selection event is asked for, since InsertImageEx fired it where an entry was selected.
  if (added) NotifyChanged(false);
  return added;
}

// ---- removing ----

void TLXCustomMView::DropDisplayThumb(TLXImageInfo* e) {
  // Null is accepted, so callers can pass the result of Entry unchecked.
  if (!e || !e->cacheImage) return;
  fCacheList->Delete(e->cacheImage);
  e->cacheImage = nullptr;
}

// Removes one entry and repairs the indices, but neither updates the view nor notifies; callers do
// both afterwards. With bulk the multi-selection is kept and shifted, without it the selection
// shrinks to one entry.
void TLXCustomMView::DeleteOne(int idx, bool bulk) {
  if (idx < 0 || idx >= ImageCount()) return;
  SetPlaying(false);
  const int oldSel = fSelectedImage;
  if (!bulk) {
    fSelectedImage = -1;
    fMultiSelected.clear();
  }
  // Fires while the entry can still be read.
  if (OnDestroyImage) OnDestroyImage(this, idx);
  // Must come before DeleteImage, as the handle is reached through the entry's record.
  DropDisplayThumb(Entry(idx));
  fMBitmap->DeleteImage(idx);
  if (fFilteredCount > 0) --fFilteredCount;
  fCheckedCount = -1;
  if (fHoverImage == idx) fHoverImage = -1;
  else if (fHoverImage > idx) --fHoverImage;
  if (!bulk) {
    // The selection stays on the same place, or moves back when the selected last entry went.
    const int n = ImageCount();
    int sel = oldSel;
    if (oldSel < 0) sel = -1;
    else if (idx > oldSel) sel = oldSel;
    else if (idx == oldSel) sel = oldSel < n ? oldSel : n - 1;
    else sel = oldSel - 1;
    fSelectedImage = sel;
    if (sel >= 0 && EnableMultiSelect) fMultiSelected = {sel};
  } else {
    // Indices above the deleted one step down; -1 stands for the deleted one.
    fMultiSelected.Remap([idx](int s) { return s == idx ? -1 : s > idx ? s - 1 : s; });
    if (fSelectedImage == idx) fSelectedImage = -1;
    else if (fSelectedImage > idx) --fSelectedImage;
  }
}

void TLXCustomMView::DeleteImage(int idx) {
  if (idx < 0 || idx >= ImageCount()) return;
  DeleteOne(idx, false);
  UpdateEx(false, SelectedImageAlwaysVisible);
  NotifyChanged(true);
}

// In mdSingle the visible frame is deleted, whatever is selected.
void TLXCustomMView::DeleteSelectedImages() {
  if (fDisplayMode == mdSingle) {
    DeleteImage(fVisibleFrame);
    return;
  }
  if (EnableMultiSelect && !fMultiSelected.empty()) {
    // A copy is needed because DeleteOne remaps fMultiSelected during the loop.
    std::vector<int> list = fMultiSelected.Items();
    std::sort(list.begin(), list.end());
    // A duplicate left in the list would delete a further image that moved into the same place.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const int first = list.front();
    LockUpdate();
    // From the highest index down, so those still to come stay valid: with 2 and 5, deleting 5
    // first leaves 2 where it was.
    for (auto it = list.rbegin(); it != list.rend(); ++it) DeleteOne(*it, true);
    // The count is lowered by hand, so the new selection is settled before UpdateEx runs below.
    fLockUpdate = std::max(0, fLockUpdate - 1);
    fMultiSelected.clear();
    // The selection lands where the first deleted entry was, or on the last entry. Deleting 4 and
    // 5 out of six leaves four, and min(4, 3) selects 3.
    fSelectedImage = ImageCount() ? std::min(first, ImageCount() - 1) : -1;
    if (fSelectedImage >= 0) fMultiSelected.push_back(fSelectedImage);
  } else if (fSelectedImage >= 0) {
    DeleteOne(fSelectedImage, false);
  }
  UpdateEx(false, SelectedImageAlwaysVisible);
  NotifyChanged(true);
}

void TLXCustomMView::Clear() {
  SetPlaying(false);
  // Pending loads are cancelled before the entries they refer to disappear.
  CancelAllLoads();
  fCheckedCount = -1;
  fSelectedImage = -1;
  fMultiSelected.clear();
  fHoverImage = -1;
  // The handlers run before the entries are cleared. Handles are nulled without single deletes,
  // because RecreateCacheList discards the whole list.
  for (int i = ImageCount() - 1; i >= 0; --i) {
    if (OnDestroyImage) OnDestroyImage(this, i);
    if (TLXImageInfo* e = Entry(i)) e->cacheImage = nullptr;
  }
  fMBitmap->Clear();
  fFilteredCount = 0;
  fVisible.clear();
  RecreateCacheList();
  fIconCache.Clear();
  fVisibleFrame = 0;
  UpdateEx(true, false);
  NotifyChanged(true);
}

// Walks from one end and returns the number of entries removed. Unless complete is set, it stops
// at the first page that is not blank.
int TLXCustomMView::RemoveBlankPages(double tolerance, bool complete, bool leftToRight) {
  SetPlaying(false);
  if (fMBitmap->IsVirtual()) throw ELXException(kVirtualRefusal);
  int removed = 0;
  int i = leftToRight ? 0 : ImageCount() - 1;
  while (i >= 0 && i < ImageCount()) {
    double share = 0;  // an entry without pixels is never blank
    if (TLXBitmap* b = GetTLXBitmap(i, false)) {
      share = TLXMultiBitmap::DominantColorShare(*b);
      ReleaseBitmap(i, false);
    }
    // The tolerance is the share allowed outside the dominant colour. With 0.02, a share of 0.99
    // is removed and one of 0.95 is kept.
    if (tolerance >= 1 - share) {
      DeleteOne(i, false);
      ++removed;
      // Going forward, the next entry has slid into place i, so i must not move.
      if (!leftToRight) --i;
    } else {
      if (!complete) break;
      i += leftToRight ? 1 : -1;
    }
  }
  // DeleteOne does not notify, so one update and one notification cover the whole run.
  if (removed) {
    UpdateEx(false, SelectedImageAlwaysVisible);
    NotifyChanged(true);
  }
  return removed;
}

// ---- moving ----

void TLXCustomMView::MoveImage(int idx, int destination) {
  SetPlaying(false);
  if (fMBitmap->IsVirtual()) throw ELXException(kVirtualRefusal);
  const int n = ImageCount();
  if (idx < 0 || idx >= n || destination < 0) return;
  // A destination past the end moves to the end; remapping then stays in range.
  destination = std::min(destination, n - 1);
  if (idx == destination) return;
  fMBitmap->MoveImage(idx, destination);
  auto remap = [&](int a) {
    if (a == idx) return destination;
    // Take out, then put back: moving 1 to 3 among five entries turns 2 into 1 and 3 into 2, while
    // 4 drops to 3 and returns to 4.
    int b = a - (idx < a ? 1 : 0);
    return b + (b >= destination ? 1 : 0);
  };
  if (!fMultiSelected.empty()) {
    fMultiSelected.Remap(remap);
    // With a multi-selection the main selection follows its first item.
    fSelectedImage = fMultiSelected.front();
  } else if (fSelectedImage >= 0) {
    fSelectedImage = remap(fSelectedImage);
  }
  if (fHoverImage >= 0) fHoverImage = remap(fHoverImage);
  UpdateEx(false, false);
  NotifyChanged(false);
}

// Moves the selected entries together in front of beforeImage; a value equal to the count puts
// them at the end. They keep the order of selection, or with useDisplayOrder that of their
// indices.
void TLXCustomMView::MoveSelectedImagesTo(int beforeImage, bool useDisplayOrder) {
  const int n = ImageCount();
  if (beforeImage < 0 || beforeImage > n) return;
  if (!EnableMultiSelect) {
    MoveImage(fSelectedImage, beforeImage);
    return;
  }
  if (fMBitmap->IsVirtual()) throw ELXException(kVirtualRefusal);
  std::vector<int> list = fMultiSelected.Items();
  if (useDisplayOrder) std::sort(list.begin(), list.end());
  if (list.empty() && fSelectedImage >= 0) list.push_back(fSelectedImage);
  if (list.empty()) return;
  // The new order: everything not moved, with the moved ones inserted before beforeImage.
  std::vector<char> moved((size_t)n, 0);
  for (int i : list)
    if (i >= 0 && i < n) moved[(size_t)i] = 1;
  std::vector<int> order;
  order.reserve((size_t)n);
  std::vector<int> group;
  // Repeated and out-of-range indices are dropped, because the new order must name each entry
  // once.
  for (int i : list)
    if (i >= 0 && i < n && std::find(group.begin(), group.end(), i) == group.end()) group.push_back(i);
  // Runs up to n itself, so that beforeImage == n is met. Moving 0 and 3 before 2 among five
  // entries gives 1, 0, 3, 2, 4.
  for (int i = 0; i <= n; ++i) {
    if (i == beforeImage) order.insert(order.end(), group.begin(), group.end());
    if (i < n && !moved[(size_t)i]) order.push_back(i);
  }
  // The group now lies in one piece, so its first place is enough to rebuild the selection.
  const int start = (int)(std::find(order.begin(), order.end(), group.front()) - order.begin());
  ApplyPermutation(order);
  fMultiSelected.clear();
  for (size_t k = 0; k < group.size(); ++k) fMultiSelected.push_back(start + (int)k);
  fSelectedImage = fMultiSelected.front();
  UpdateEx(false, false);
  NotifyChanged(true);
}

// order[k] = the old index of the entry that goes to place k.
void TLXCustomMView::ApplyPermutation(const std::vector<int>& order) {
  // The order must be a permutation of all entry indices. Selection indices are not remapped here,
  // so the caller has to set them.
  SetPlaying(false);  // moves and sorts
  const int n = (int)order.size();
  // pos[old] = where the entry now at `old` is; follow cycles with swaps.
  std::vector<int> where((size_t)n), at((size_t)n);
  for (int i = 0; i < n; ++i) where[(size_t)i] = at[(size_t)i] = i;  // where[old] = cur place, at[place] = old
  // Places below k are final, and each step needs at most one swap. For {2, 0, 1}, swapping places
  // 0 and 2 and then 1 and 2 gives the wanted order.
  for (int k = 0; k < n; ++k) {
    const int want = order[(size_t)k];
    const int cur = where[(size_t)want];
    if (cur == k) continue;
    fMBitmap->SwapImages(k, cur);
    // Both tables must mirror the swap, or later lookups would find entries at their old places.
    const int displaced = at[(size_t)k];
    at[(size_t)cur] = displaced;
    where[(size_t)displaced] = cur;
    at[(size_t)k] = want;
    where[(size_t)want] = k;
  }
}

// ---- pixels ----

void TLXCustomMView::SetLXBitmapEx(int idx, TLXBitmap* src, TIOParams* params, bool paramsOnly, bool callOnImageLoaded) {
  TLXImageInfo* e = Entry(idx);
  // Virtual multi-bitmaps hold no pixels set from here, so the call does nothing for them.
  if (!src || !e || fMBitmap->IsVirtual()) return;
  if (params) {
    if (TIOParams* p = fMBitmap->Params(idx)) p->Assign(*params);
  }
  if (!paramsOnly) {
    TLXVirtualImageList& store = fMBitmap->ImageList();
    // The old pixels and the thumbnail made for display both go, since either would still show the
    // former image.
    if (e->image) { store.Delete(e->image); e->image = nullptr; }
    DropDisplayThumb(e);
    const TLXPoint box = ThumbSizeInfo(itsImage, true);
    const bool stretch = HasOption(lxtxStretchSmallImages);
    bool stored = false;
    // With lxtThumb an image that already fits the box is stored as it is, unless small images are
    // to be stretched.
    if (fStoreType == lxtThumb && !src->IsEmpty() &&
        (stretch || src->Width() > box.X || src->Height() > box.Y)) {
      const TLXFitResult fit = LXThumbnailFit(src->Width(), src->Height(), box.X, box.Y, fThumbnailClipping);
      const bool same = fit.SW == src->Width() && fit.SH == src->Height();
      const bool smaller = fit.SW < src->Width() || fit.SH < src->Height();
      // When stretching, any change of size is reason for a copy; otherwise only a reduction is.
      if (fit.SW > 0 && fit.SH > 0 && (stretch ? !same : smaller)) {
        // The caller's bitmap is never changed: the copy is made from it.
        TLXBitmap copy;
        if (LXMakeReducedCopy(*src, fit.SW, fit.SH, copy, ThumbnailResampleFilter)) {
          e->image = store.AddLXBitmap(copy);
          stored = true;
        }
      }
      // If no reduced copy was needed or could be made, the source is stored at its own size.
      if (!stored) { e->image = store.AddLXBitmap(*src); stored = true; }
    }
    // Reached for the other store types and for images that fit. An empty source leaves the entry
    // without an image.
    if (!stored && !src->IsEmpty()) e->image = store.AddLXBitmapNoMap(*src);
    e->OnDemand = false;
  }
  // A size given in params takes precedence, then that of the source, not of the reduced copy.
  // GetTLXBitmap compares it with the stored size to recognise a reduced image.
  if (params && params->OriginalWidth > 0) {
    e->ImageOriginalWidth = params->OriginalWidth;
    e->ImageOriginalHeight = params->OriginalHeight;
  } else if (!paramsOnly) {
    e->ImageOriginalWidth = src->Width();
    e->ImageOriginalHeight = src->Height();
  }
  if (callOnImageLoaded && OnImageLoaded) OnImageLoaded(this, idx);
}

void TLXCustomMView::SetImage(int idx, TLXBitmap& src) {
  SetLXBitmapEx(idx, &src, nullptr, false, false);
  UpdateEx(false, false);
}

void TLXCustomMView::SetImage(int idx, int width, int height, TLXPixelFormat pf) {
  TLXBitmap b;
  // When the size is not positive or allocation fails, the entry keeps its present image.
  if (width <= 0 || height <= 0 || !b.Allocate(width, height, pf, 16777215)) return;
  SetImage(idx, b);
}

// Copies a rectangle with inclusive corners into the entry: x1 = 10 and x2 = 19 give a width of
// 10.
void TLXCustomMView::SetImageRect(int idx, TLXBitmap& src, int x1, int y1, int x2, int y2) {
  if (!Entry(idx) || src.IsEmpty()) return;
  // Corners are clamped to the source; an empty rectangle is ignored.
  x1 = std::clamp(x1, 0, src.Width() - 1);
  x2 = std::clamp(x2, 0, src.Width() - 1);
  y1 = std::clamp(y1, 0, src.Height() - 1);
  y2 = std::clamp(y2, 0, src.Height() - 1);
  if (x2 < x1 || y2 < y1) return;
  TLXBitmap part;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (!part.Allocate(w, h, src.PixelFormat())) return;
  const int bpp = src.BitCount();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = (const uint8_t*)src.GetScanline(y1 + y);
    uint8_t* d = (uint8_t*)part.GetScanline(y);
    // From 8 bits up, pixels are copied as whole bytes. Below that the row is read as one bit per
    // pixel, leftmost in the highest bit: pixel 10 is mask 0x20 of byte 1. Since x1 may fall
    // inside a byte, the bits are moved singly.
    if (bpp >= 8) {
      std::memcpy(d, s + (size_t)x1 * (bpp / 8), (size_t)w * (bpp / 8));
    } else {
      for (int x = 0; x < w; ++x) {
        const int sx = x1 + x;
        if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else d[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      }
    }
  }
  if (src.PixelFormat() == lx8p) src.CopyPaletteTo(part);
  if (TLXBitmap* a = src.AlphaChannelOpt(); a && !a->IsEmpty()) {
    TLXBitmap* pa = part.AlphaChannel();
    // The alpha rows hold one byte per pixel, so x1 is the byte offset.
    for (int y = 0; y < h; ++y)
      std::memcpy(pa->GetScanline(y), (const uint8_t*)a->GetScanline(y1 + y) + x1, (size_t)w);
  }
  SetImage(idx, part);
}

// The common path for files, streams and images loaded on demand. A Loader that throws is treated
// as one that returns false.
bool TLXCustomMView::LoadInto(int idx, const std::string* fileName, TLXStream* stream, int frame, TIOFileType format) {
  TLXImageInfo* e = Entry(idx);
  if (!e || !Loader) return false;
  TLXBitmap bmp;
  TIOParams params;
  bool ok = false;
  try {
    ok = Loader(fileName, stream, frame, format, bmp, params);
  } catch (...) {
    ok = false;  // counts as an abort
  }
  // The Loader may have changed the entries, so the earlier pointer is not relied on.
  e = Entry(idx);
  if (!e) return false;
  // Cleared on failure too, so an unreadable file does not stay marked as waiting to be loaded.
  e->OnDemand = false;
  if (!ok) {
    // Only a failed file turns into a file icon; a failed stream leaves the source type alone.
    if (fileName) e->SourceType = lxstFileIcon;
    DropDisplayThumb(e);
    return false;
  }
  if (fileName && e->Filename.empty()) e->Filename = *fileName;
  // Set before SetLXBitmapEx, which fires OnImageLoaded at its end.
  e->SourceType = lxstDefault;
  SetLXBitmapEx(idx, &bmp, &params, false, true);
  return true;
}

bool TLXCustomMView::SetImageFromFile(int idx, const std::string& fileName, int sourceImageIndex, TIOFileType fileFormat) {
  if (idx < 0 || idx >= ImageCount()) return false;
  // A virtual multi-bitmap does its own loading, without LoadInto and the view update.
  if (fMBitmap->IsVirtual()) return fMBitmap->SetImage(idx, fileName, sourceImageIndex, fileFormat);
  const bool ok = LoadInto(idx, &fileName, nullptr, sourceImageIndex, fileFormat);
  UpdateEx(false, false);
  return ok;
}

bool TLXCustomMView::SetImageFromStream(int idx, TLXStream& stream, int sourceImageIndex, TIOFileType fileFormat) {
  if (idx < 0 || idx >= ImageCount()) return false;
  if (fMBitmap->IsVirtual()) return fMBitmap->SetImage(idx, stream, sourceImageIndex, fileFormat);
  const bool ok = LoadInto(idx, nullptr, &stream, sourceImageIndex, fileFormat);
  UpdateEx(false, false);
  return ok;
}

// Loads the entry's file in the calling thread, whether or not the entry was marked OnDemand.
// Entries without a name and folder icons are left alone.
void TLXCustomMView::ObtainImageNow(int idx) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filename.empty() || e->SourceType == lxstFolderIcon) return;
  std::string name = e->Filename;
  int frame = 0;
  if (auto p = name.find("::"); p != std::string::npos) {
    // "scan.tif::3" loads frame 3 of scan.tif; a suffix that is not a number falls back to frame
    // 0.
    try { frame = std::stoi(name.substr(p + 2)); } catch (...) { frame = 0; }
    name.resize(p);
  }
  const std::string keep = e->Filename;
  const bool onDemand = e->OnDemand;
  // This load takes the place of one still pending for the entry.
  CancelLoad(idx);
  const bool ok = LoadInto(idx, &name, nullptr, frame, 0);
  if ((e = Entry(idx))) {
    // Restores the complete name, since LoadInto was given it without the frame suffix.
    e->Filename = keep;
    // An on-demand entry stays one: its image (a full-size one lent out, say) is given back
    // when it is far from view, instead of piling up in the store.
    if (ok) e->OnDemand = onDemand;
  }
}

// Lends out the entry's bitmap, loading it first if needed; ReleaseBitmap gives it back. The
// result can be null.
TLXBitmap* TLXCustomMView::GetTLXBitmap(int idx, bool fullResolution) {
  TLXImageInfo* e = Entry(idx);
  if (!e) return nullptr;
  if (fMBitmap->IsVirtual()) return fMBitmap->GetTLXBitmap(idx);
  // Stored 160 by 120 with an original of 4000 by 3000 counts as reduced, and a full-resolution
  // request loads the file again.
  const bool reduced = fStoreType != lxtNormal && e->image &&
                       (ImageWidth(idx) < e->ImageOriginalWidth || ImageHeight(idx) < e->ImageOriginalHeight);
  if (!e->image || (fullResolution && reduced)) {
    // The full image is loaded as lxtNormal would, without changing the view's store type.
    const TLXStoreType keep = fStoreType;
    if (fullResolution) fStoreType = lxtNormal;
    // An entry without a file name returns from here unchanged, so the caller gets whatever pixels
    // are stored.
    ObtainImageNow(idx);
    fStoreType = keep;
    DropDisplayThumb(Entry(idx));
  }
  return fMBitmap->GetTLXBitmap(idx);
}

void TLXCustomMView::ReleaseBitmap(int idx, bool saveChanges) {
  fMBitmap->ReleaseBitmap(idx, saveChanges);
  // Changed pixels make the display thumbnail out of date.
  if (saveChanges) DropDisplayThumb(Entry(idx));
}

// A bad index throws, while an entry without pixels just leaves bmp untouched.
void TLXCustomMView::CopyToLXBitmap(int idx, TLXBitmap& bmp, bool fullResolution) {
  if (!Entry(idx)) throw ELXException("Index out of bounds");
  TLXBitmap* b = GetTLXBitmap(idx, fullResolution);
  if (!b) return;
  bmp.Assign(*b);
  ReleaseBitmap(idx, false);
}

namespace {
// Saves the borrowed full-resolution image of entry idx through a single-image engine.
bool SaveEntry(TLXCustomMView& v, int idx, const std::function<bool(TLumivexIO&)>& save) {
  TLXBitmap* b = v.Entry(idx) ? v.GetTLXBitmap(idx, true) : nullptr;
  if (!b) return false;
  TLumivexIO io(*b);
  // The entry's own parameters are handed to the engine, so they apply to the save.
  if (TIOParams* p = v.LXMBitmap().Params(idx)) io.AssignParams(*p);
  const bool ok = save(io);
  // Returned unchanged, because saving only reads the borrowed bitmap.
  v.ReleaseBitmap(idx, false);
  return ok;
}
}  // namespace

bool TLXCustomMView::GetImageToFile(int idx, const std::string& fileName) {
  return SaveEntry(*this, idx, [&](TLumivexIO& io) { return io.SaveToFile(fileName); });
}

bool TLXCustomMView::GetImageToStream(int idx, TLXStream& stream, TIOFileType imageFormat) {
  return SaveEntry(*this, idx, [&](TLumivexIO& io) { return io.SaveToStream(stream, imageFormat); });
}

std::string TLXCustomMView::ImageFileType(int idx) const {
  const std::string ext = LXExtractExtension(LXDisplayName(ImageFileName(idx)));
  if (ext.empty()) return "";
  TLXFileFormatRef f = FormatInfoByExtension(ext);
  return f ? f->FullName : "";
}

void TLXCustomMView::UpdateImage(int idx) {
  TLXImageInfo* e = Entry(idx);
  if (!e) return;
  // Without its cached thumbnail the entry has to be drawn from its current pixels.
  DropDisplayThumb(e);
  UpdateEx(false, false);
  InvalidateImage(idx);
}

void TLXCustomMView::InvalidateImage(int idx) {
  if (!Entry(idx) || !fHost.HasWindow()) return;
  TLXRect r = CellRect(idx);
  // The area is widened by the selection frame, at least one pixel, so that a frame around the
  // cell is repainted too.
  const int s = std::max(SelectionWidth, 1);
  fHost.Invalidate(LXRect(r.Left - s, r.Top - s, r.Right + s, r.Bottom + s));
}

void TLXCustomMView::ClearImageCache(int idx) { DropDisplayThumb(Entry(idx)); }

// Handles are nulled first and the list is emptied once, instead of one delete for each entry.
void TLXCustomMView::ClearAllDisplayThumbnails() {
  for (int i = 0, n = ImageCount(); i < n; ++i) {
    TLXImageInfo* e = fMBitmap->ImageInfo(i);
    if (e) e->cacheImage = nullptr;
  }
  fCacheList->Clear();
}

bool TLXCustomMView::PrepareSpaceFor(int width, int height, int bitCount, int imageCount) {
  if (width <= 0 || height <= 0 || bitCount <= 0 || imageCount <= 0) return false;
  const uint64_t one = TLXVirtualImageList::BlockSize(width, height, bitCount, bitCount == 8 ? lx8g : lx24RGB, false);
  // More than the store could ever map is refused rather than wrapped.
  if (!one || one > (uint64_t(1) << 40) / (uint64_t)imageCount) return false;
  fMBitmap->ImageList().PrepareSpaceFor(width, height, bitCount, imageCount);
  return true;
}

// Compares complete stored names, including a frame suffix, without regard to case. The first
// match wins, and -1 means none.
int TLXCustomMView::FilenameToIndex(const std::string& fileName) const {
  if (fileName.empty()) return -1;
  auto lower = [](std::string s) { for (char& c : s) c = (char)std::tolower((unsigned char)c); return s; };
  const std::string want = lower(fileName);
  for (int i = 0, n = ImageCount(); i < n; ++i)
    if (lower(ImageFileName(i)) == want) return i;
  return -1;
}

// Replaces the three captions of each entry, custom ones included, under a lock so that the view
// is updated once at the end.
void TLXCustomMView::SetAllText(TLXLumivexMViewDefaultText top, TLXLumivexMViewDefaultText info,
                                TLXLumivexMViewDefaultText bottom) {
  LockUpdate();
  for (int i = 0, n = ImageCount(); i < n; ++i) {
    TLXImageInfo* e = Entry(i);
    e->TopText = LXDefaultTextMarker(top);
    e->BottomText = LXDefaultTextMarker(bottom);
    e->InfoText = LXDefaultTextMarker(info);
  }
  // Rearranged to the position order top, bottom, info that MeasureRow expects.
  const TLXLumivexMViewDefaultText kinds[3] = {top, bottom, info};
  for (int pos = 0; pos < 3; ++pos) MeasureRow(pos, kinds[pos] == lxdtNone && fDefaultText[pos] == lxdtNone);
  UnlockUpdate();
}

// lxtFastThumb needs image caching, so it is switched on here; SetEnableImageCaching(false) in
// turn falls back to lxtThumb. Images already stored are not converted.
void TLXCustomMView::SetStoreType(TLXStoreType t) {
  if (t == fStoreType) return;
  fStoreType = t;
  if (t == lxtFastThumb) fEnableImageCaching = true;
}

// At least one image is kept in memory. The limit covers both the display thumbnails and the
// stored images.
void TLXCustomMView::SetImageCacheSize(int n) {
  fImageCacheSize = std::max(1, n);
  fCacheList->SetMaxImagesInMemory(fImageCacheSize);
  fMBitmap->SetImageCacheSize(fImageCacheSize);
}

// Changing this setting removes all entries from the view, because Clear runs before the storage
// is switched.
void TLXCustomMView::SetImageCacheUseDisk(bool v) {
  if (v == fImageCacheUseDisk) return;
  fImageCacheUseDisk = v;
  Clear();
  fMBitmap->SetImageCacheUseDisk(v);
  RecreateCacheList();
}

void TLXCustomMView::SetEnableImageCaching(bool v) {
  if (v == fEnableImageCaching) return;
  fEnableImageCaching = v;
  fIconCache.SetEnabled(v);
  if (!v) {
    if (fStoreType == lxtFastThumb) fStoreType = lxtThumb;
    // Thumbnails made while caching was on are dropped.
    ClearAllDisplayThumbnails();
    UpdateEx(true, false);
  }
}

// ---- notification and locks ----

void TLXCustomMView::NotifyChanged(bool selectionPart) {
  // Handlers run in a fixed order: OnChanged, then OnChangedEx with the last recorded operation,
  // then the selection event if asked for. During destruction none of them is called.
  if (fDestroying) return;
  if (OnChanged) OnChanged(this);
  int idx, ex;
  std::vector<int> group;
  // Taken from the list even when no OnChangedEx handler is set.
  const TLXUpdateParamsOp op = fMBitmap->ParamsList().TakeLastOperation(idx, ex, group);
  if (op != lxpuNone && OnChangedEx) OnChangedEx(this, op, idx, ex);
  if (selectionPart) FireSelectionChanged();
}

// Nothing to do at this point: NotifyChanged fetches the operation from the list itself.
void TLXCustomMView::ParamsListChanged(TLXUpdateParamsOp, int, int, const std::vector<int>&) {}

void TLXCustomMView::LockCountReachedZero() {
  // Both locks must be open; while the other one is still held, the update waits for its release.
  if (fLockUpdate == 0 && fLockPaint == 0) UpdateEx(true, SelectedImageAlwaysVisible);
}
