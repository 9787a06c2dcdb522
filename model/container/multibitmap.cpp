/*
 * Keeps an indexed list of images: pixels live in the store fImageList, while the records in
 * fImageInfo and the parameters in fParamsList are kept in step by index. Most inserts first add
 * an empty record and then fill it through StoreBitmap; a record that has only a file name gets
 * its pixels from LoadOnDemand when they are first needed. GetTLXBitmap lends out bitmaps counted
 * in fLent, to be matched by ReleaseBitmap, and loans go back before the store is replaced or
 * destroyed. In virtual mode there are no stored pixels, and OnGetVirtual supplies sizes,
 * parameters and bitmaps. Edits report through Changed to OnChanged and the owner.
 */
#include "model/container/multibitmap.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

TLXCustomMultiBitmap::TLXCustomMultiBitmap() { RecreateStore(); }

// The disk flag is set in the initialiser because RecreateStore reads it when it builds the store.
TLXCustomMultiBitmap::TLXCustomMultiBitmap(bool cacheToDisk) : fImageCacheUseDisk(cacheToDisk) { RecreateStore(); }

// Returns every outstanding loan without saving, one ReleaseBitmap per count, including those
// whose entry has since been deleted. It must run while the store that lent the bitmaps still
// exists.
void TLXCustomMultiBitmap::releaseAllLoans() {
  for (auto& [rec, loan] : fLent)
    for (int i = 0; i < loan.second; ++i) fImageList->ReleaseBitmap(loan.first, false);
  fLent.clear();
  for (auto& [bmp, n] : fOrphanLoans)
    for (int i = 0; i < n; ++i) fImageList->ReleaseBitmap(bmp, false);
  fOrphanLoans.clear();
}

TLXCustomMultiBitmap::~TLXCustomMultiBitmap() {
  fOwner = nullptr;  // no notification reaches a view while the list is destroyed
  releaseAllLoans();
}

// Replacing the store invalidates the image handles kept in the records, so Clear drops the
// records before calling this. The memory limit is applied again because a new store does not know
// it.
void TLXCustomMultiBitmap::RecreateStore() {
  fImageList = std::make_unique<TLXVirtualImageList>("ILIST", fImageCacheUseDisk);
  fImageList->SetMaxImagesInMemory(fImageCacheSize);
}

// In virtual mode the record vector may be shorter than the list, so its size is not used as the
// count.
int TLXCustomMultiBitmap::Count() const { return fIsVirtual ? fVirtualCount : (int)fImageInfo.size(); }

void TLXCustomMultiBitmap::SetImageCacheSize(int v) {
  fImageCacheSize = v;
  fImageList->SetMaxImagesInMemory(v);
}

void TLXCustomMultiBitmap::SetImageCacheUseDisk(bool v) {
  if (v == fImageCacheUseDisk) return;
  // The flag is set before Clear, which builds the new store from it. Switching therefore empties
  // the list.
  fImageCacheUseDisk = v;
  Clear();
}

void TLXCustomMultiBitmap::SetModified(bool m) {
  // Marking as modified goes through Changed and notifies listeners; resetting the flag is silent.
  if (m) Changed(-1);
  else fModified = false;
}

// An idx of -1 stands for the list as a whole. A valid idx also drops that entry's cached hash, so
// ImageHash computes it afresh from the new pixels.
void TLXCustomMultiBitmap::Changed(int idx) {
  fModified = true;
  if (idx >= 0 && idx < (int)fImageInfo.size() && fImageInfo[idx]) fImageInfo[idx]->Hash.clear();
  try {
    if (OnChanged) OnChanged(this, idx);
    if (fOwner && !fOwner->OwnerDestroying()) {
      int i, ex;
      std::vector<int> group;
      // InsertImage, DeleteImage and Clear call fParamsList.UpdateEx before Changed, so the
      // operation is already recorded when it is taken here for the owner.
      TLXUpdateParamsOp op = fParamsList.TakeLastOperation(i, ex, group);
      fOwner->ParamsListChanged(op, i, ex, group);
    }
  } catch (...) {
    // A listener's failure must not break the list operation that notified it.
  }
}

// Returns the record of a valid index, creating it on first use, and null for an invalid one.
// Records are held by unique_ptr, so their addresses survive growth and shifting of the vector;
// fLent relies on this by using the address as its key.
TLXImageInfo* TLXCustomMultiBitmap::Record(int idx) {
  if (!ValidIndex(idx)) return nullptr;
  if ((int)fImageInfo.size() <= idx) fImageInfo.resize((size_t)idx + 1);
  auto& r = fImageInfo[idx];
  if (!r) r = std::make_unique<TLXImageInfo>(this, fBackground);
  return r.get();
}

TLXImageInfo* TLXCustomMultiBitmap::ImageInfo(int idx) { return Record(idx); }

// ---- per-entry properties ----

std::string TLXCustomMultiBitmap::ImageFileName(int idx) const {
  // The const getters do not create records: a slot without one yields a default, here an empty
  // name.
  return ValidIndex(idx) && idx < (int)fImageInfo.size() && fImageInfo[idx] ? fImageInfo[idx]->Filename : "";
}

void TLXCustomMultiBitmap::SetImageFileName(int idx, const std::string& name) {
  TLXImageInfo* r = Record(idx);
  if (!r) return;
  r->Filename = name;
  // LoadOnDemand skips entries whose ID is 0 or more, so resetting it to -1 lets the new name be
  // loaded.
  r->ID = -1;
  // "::" separates a file name from a frame number, as in "scan.tif::2".
  if (name.find("::") != std::string::npos) r->OnDemand = true;
}

int TLXCustomMultiBitmap::ImageTag(int idx) const {
  return ValidIndex(idx) && idx < (int)fImageInfo.size() && fImageInfo[idx] ? fImageInfo[idx]->Tag : -1;
}
void TLXCustomMultiBitmap::SetImageTag(int idx, int tag) { if (auto* r = Record(idx)) r->Tag = tag; }

void* TLXCustomMultiBitmap::ImageUserPointer(int idx) const {
  return ValidIndex(idx) && idx < (int)fImageInfo.size() && fImageInfo[idx] ? fImageInfo[idx]->userPointer : nullptr;
}
void TLXCustomMultiBitmap::SetImageUserPointer(int idx, void* p) { if (auto* r = Record(idx)) r->userPointer = p; }

TColor TLXCustomMultiBitmap::ImageBackground(int idx) const {
  return ValidIndex(idx) && idx < (int)fImageInfo.size() && fImageInfo[idx] ? fImageInfo[idx]->Background : 0;
}
void TLXCustomMultiBitmap::SetImageBackground(int idx, TColor c) {
  if (auto* r = Record(idx)) r->Background = c;
  Changed(idx);
}

double TLXCustomMultiBitmap::ImageDelayTime(int idx) {
  TLXImageInfo* r = Record(idx);
  if (!r) return 0;
  if (!fIsVirtual) {
    // A non-zero delay in the parameters wins over the record's own value.
    int d = Params(idx)->ImageDelayTime();
    if (d != 0) return d;
  }
  return r->DTime;
}

void TLXCustomMultiBitmap::SetImageDelayTime(int idx, double ms) {
  TLXImageInfo* r = Record(idx);
  if (!r) return;
  r->DTime = ms;
  // The parameters hold whole milliseconds: 33.4 is stored as 33 and read back as 33, while 0.4
  // rounds to 0, so the getter falls back to the record's 0.4.
  if (!fIsVirtual) Params(idx)->SetImageDelayTime((int)std::lround(ms));
  Changed(idx);
}

int TLXCustomMultiBitmap::ImageOriginalWidth(int idx) {
  TLXImageInfo* r = Record(idx);
  if (!r) return 0;
  // Zero means no original size is known, and the current width is used, which may load the image.
  return r->ImageOriginalWidth ? r->ImageOriginalWidth : ImageWidth(idx);
}
int TLXCustomMultiBitmap::ImageOriginalHeight(int idx) {
  TLXImageInfo* r = Record(idx);
  if (!r) return 0;
  return r->ImageOriginalHeight ? r->ImageOriginalHeight : ImageHeight(idx);
}
void TLXCustomMultiBitmap::SetImageOriginalWidth(int idx, int v) { if (auto* r = Record(idx)) r->ImageOriginalWidth = v; }
void TLXCustomMultiBitmap::SetImageOriginalHeight(int idx, int v) { if (auto* r = Record(idx)) r->ImageOriginalHeight = v; }

// Size of entry idx: asked of the owner in virtual mode, else of the store after loading on demand.
void TLXCustomMultiBitmap::ImageSize(int idx, int& w, int& h) {
  w = h = 0;
  if (!ValidIndex(idx)) return;
  if (fIsVirtual) {
    if (OnGetVirtual) OnGetVirtual(this, idx, nullptr, nullptr, w, h);
    return;
  }
  // LoadOnDemand goes through Record, so the slot read below is not null even if it had never been
  // used.
  LoadOnDemand(idx);
  w = fImageList->GetImageWidth(fImageInfo[idx]->image);
  h = fImageList->GetImageHeight(fImageInfo[idx]->image);
}

int TLXCustomMultiBitmap::ImageWidth(int idx) {
  int w, h;
  ImageSize(idx, w, h);
  return w;
}

int TLXCustomMultiBitmap::ImageHeight(int idx) {
  int w, h;
  ImageSize(idx, w, h);
  return h;
}

int TLXCustomMultiBitmap::ImageBitCount(int idx) {
  if (!ValidIndex(idx) || fIsVirtual) return 0;
  LoadOnDemand(idx);
  return fImageList->GetImageBitCount(fImageInfo[idx]->image);
}

std::string TLXCustomMultiBitmap::ImageHash(int idx) {
  if (!ValidIndex(idx) || fIsVirtual) return "";
  TLXImageInfo* r = Record(idx);
  // The hash is cached until Changed is called for this entry. It is computed on a temporary copy,
  // so no loan is taken, and an entry without pixels gives an empty string.
  if (!r->Hash.empty()) return r->Hash;
  LoadOnDemand(idx);
  if (!r->image) return "";
  TLXBitmap bmp;
  if (!fImageList->CopyToLXBitmap(r->image, bmp)) return "";
  r->Hash = bmp.Hash();
  return r->Hash;
}

TIOParams* TLXCustomMultiBitmap::Params(int idx) {
  if (!ValidIndex(idx)) return nullptr;
  if (fIsVirtual) {
    // Each call in virtual mode replaces the previous object, so a pointer from an earlier call
    // must not be kept.
    fVirtualParams = std::make_unique<TIOParams>();
    int w = 0, h = 0;
    if (OnGetVirtual) OnGetVirtual(this, idx, fVirtualParams.get(), nullptr, w, h);
    return fVirtualParams.get();
  }
  return fParamsList.Params(idx);
}

// ---- structure ----

void TLXCustomMultiBitmap::InsertImage(int idx) {
  // Virtual mode only counts; the record is made later by Record if something asks for it.
  if (fIsVirtual) {
    ++fVirtualCount;
    return;
  }
  auto rec = std::make_unique<TLXImageInfo>(this, fBackground);
  if (idx < 0) idx = 0;
  if (idx >= (int)fImageInfo.size()) {
    fImageInfo.push_back(std::move(rec));
    // An index past the end appends, and idx is corrected so that the parameter list inserts at
    // the same position as the record.
    idx = (int)fImageInfo.size() - 1;
  } else {
    fImageInfo.insert(fImageInfo.begin() + idx, std::move(rec));
  }
  fParamsList.UpdateEx(lxpuInsert, idx, 0);
  Changed(-1);
}

void TLXCustomMultiBitmap::InsertImage(int idx, TLXBitmap& bitmap) {
  if (fIsVirtual) return;
  // Clamped here as well because the steps below need the final position: index 99 in a list of 3
  // becomes 3.
  idx = std::clamp(idx, 0, Count());
  InsertImage(idx);
  StoreBitmap(idx, bitmap);
  if (fParamsEnabled && bitmap.HasParams()) Params(idx)->Assign(bitmap.Params());
}

void TLXCustomMultiBitmap::InsertImage(int idx, TLXBitmap& bitmap, int x1, int y1, int x2, int y2) {
  if (fIsVirtual) return;
  // Both corners are inclusive, so x1 = 10 and x2 = 19 give a width of 10. The inner max keeps the
  // upper bound from falling below 0 for an empty bitmap, since clamp requires ordered bounds.
  x1 = std::clamp(x1, 0, std::max(0, bitmap.Width() - 1));
  x2 = std::clamp(x2, x1, std::max(0, bitmap.Width() - 1));
  y1 = std::clamp(y1, 0, std::max(0, bitmap.Height() - 1));
  y2 = std::clamp(y2, y1, std::max(0, bitmap.Height() - 1));
  TLXBitmap part;
  if (!bitmap.IsEmpty() && part.Allocate(x2 - x1 + 1, y2 - y1 + 1, bitmap.PixelFormat())) {
    bitmap.CopyPaletteTo(part);
    const int bpp = bitmap.BitCount();
    for (int y = y1; y <= y2; ++y) {
      auto* s = static_cast<const uint8_t*>(bitmap.GetScanline(y));
      auto* d = static_cast<uint8_t*>(part.GetScanline(y - y1));
      // Whole-byte formats copy a byte range: at 24 bits, x1 = 10 starts at byte 30. The other
      // branch handles 1-bit pixels, most significant bit first, so x = 10 is mask 0x20 of byte 1.
      if (bpp % 8 == 0) {
        std::memcpy(d, s + (int64_t)x1 * bpp / 8, (size_t)(x2 - x1 + 1) * bpp / 8);
      } else {
        for (int x = x1; x <= x2; ++x) {
          int dx = x - x1;
          if (s[x >> 3] & (0x80 >> (x & 7))) d[dx >> 3] |= (0x80 >> (dx & 7));
          else d[dx >> 3] &= ~(0x80 >> (dx & 7));
        }
      }
    }
    if (bitmap.HasParams()) part.Params().Assign(bitmap.Params());
  }
  // An empty part still produces an entry, one without pixels.
  InsertImage(idx, part);
}

void TLXCustomMultiBitmap::InsertImage(int idx, TLXCustomMultiBitmap& other) {
  // A list cannot be inserted into itself, because each insert would shift and lengthen the source
  // being walked.
  if (fIsVirtual || &other == this) return;
  idx = std::clamp(idx, 0, Count());
  for (int i = 0; i < other.Count(); ++i) {
    TLXBitmap* b = other.GetTLXBitmap(i);
    // A source entry without pixels still gets an empty entry, so source i stays matched with idx
    // + i for the copying of dictionary and file name.
    if (b) InsertImage(idx + i, *b);
    else InsertImage(idx + i);
    if (TLXImageInfo* src = other.Record(i)) {
      TLXImageInfo* dst = Record(idx + i);
      if (src->userDict) dst->userDict = std::make_unique<TLXDictionary>(*src->userDict);
      dst->Filename = src->Filename;
    }
    // Gives back the loan taken by GetTLXBitmap, unsaved since the source was only read.
    if (b) other.ReleaseBitmap(i, false);
  }
}

void TLXCustomMultiBitmap::InsertImage(int idx, int width, int height, TLXPixelFormat pf) {
  if (fIsVirtual) return;
  TLXBitmap b;
  if (!b.Allocate(width, height, pf, 0, 255)) return;
  InsertImage(idx, b);
}

bool TLXCustomMultiBitmap::InsertImage(int idx, const std::string& fileName) {
  if (fIsVirtual) return false;
  idx = std::clamp(idx, 0, Count());
  // The entry is added first because SetImage needs a valid index. If loading fails the empty
  // entry remains, and AppendImage removes it.
  InsertImage(idx);
  if (!SetImage(idx, fileName, 0, 0)) return false;
  Record(idx)->Filename = fileName;
  return true;
}

bool TLXCustomMultiBitmap::InsertImage(int idx, const std::string& fileName, int frameIndex) {
  if (fIsVirtual) return false;
  idx = std::clamp(idx, 0, Count());
  InsertImage(idx);
  if (!SetImage(idx, fileName, frameIndex, 0)) return false;
  // Replaces the plain name set by SetImage, so the frame is remembered: "a.tif" with frame 3
  // becomes "a.tif::3".
  Record(idx)->Filename = fileName + "::" + std::to_string(frameIndex);
  return true;
}

bool TLXCustomMultiBitmap::InsertImage(int idx, TLXStream& stream, TIOFileType fileFormat) {
  if (fIsVirtual) return false;
  idx = std::clamp(idx, 0, Count());
  InsertImage(idx);
  return SetImage(idx, stream, 0, fileFormat);
}

bool TLXCustomMultiBitmap::InsertImage(int idx, const void* buffer, int64_t size, TIOFileType fileType) {
  if (fIsVirtual || !buffer || size <= 0) return false;
  TLXMemoryStream s(buffer, size);
  TLXBitmap bmp;
  TIOParams params;
  // Decoding comes before the insert, so a failure leaves the list untouched and AppendImage has
  // nothing to delete.
  if (!LoadOne(nullptr, &s, 0, fileType, fBackground, bmp, params)) return false;
  idx = std::clamp(idx, 0, Count());
  InsertImage(idx, bmp);
  if (fParamsEnabled) Params(idx)->Assign(params);
  return true;
}

int TLXCustomMultiBitmap::AppendImage() { InsertImage(Count()); return Count() - 1; }
int TLXCustomMultiBitmap::AppendImage(TLXBitmap& b) { InsertImage(Count(), b); return Count() - 1; }
int TLXCustomMultiBitmap::AppendImage(TLXBitmap& b, int x1, int y1, int x2, int y2) {
  InsertImage(Count(), b, x1, y1, x2, y2);
  return Count() - 1;
}
int TLXCustomMultiBitmap::AppendImage(TLXCustomMultiBitmap& o) { InsertImage(Count(), o); return Count() - 1; }
int TLXCustomMultiBitmap::AppendImage(int w, int h, TLXPixelFormat pf) { InsertImage(Count(), w, h, pf); return Count() - 1; }

int TLXCustomMultiBitmap::AppendImage(const std::string& fileName) {
  int idx = Count();
  if (InsertImage(idx, fileName)) return idx;
  // The count tells whether an empty entry was added before the failure; in virtual mode none was.
  if (Count() > idx) DeleteImage(idx);
  return -1;
}

int TLXCustomMultiBitmap::AppendImage(const std::string& fileName, int frameIndex) {
  int idx = Count();
  if (InsertImage(idx, fileName, frameIndex)) return idx;
  if (Count() > idx) DeleteImage(idx);
  return -1;
}

int TLXCustomMultiBitmap::AppendImage(TLXStream& stream, TIOFileType fileFormat) {
  int idx = Count();
  if (InsertImage(idx, stream, fileFormat)) return idx;
  if (Count() > idx) DeleteImage(idx);
  return -1;
}

int TLXCustomMultiBitmap::AppendImage(const void* buffer, int64_t size, TIOFileType fileType) {
  int idx = Count();
  return InsertImage(idx, buffer, size, fileType) ? idx : -1;
}

void TLXCustomMultiBitmap::DeleteImage(int idx) {
  if (!ValidIndex(idx)) return;
  if (fIsVirtual) {
    --fVirtualCount;
    return;
  }
  // Loans are keyed by record address, so the loan must move out of fLent before the record is
  // freed; a new record at the same address would otherwise inherit it. The count moves along with
  // the bitmap, for releaseAllLoans to return later.
  TLXImageInfo* r = fImageInfo[idx].get();
  if (auto it = fLent.find(r); it != fLent.end()) {
    // The borrower keeps a valid bitmap; the store detaches it from the deleted image.
    fOrphanLoans.push_back(it->second);
    fLent.erase(it);
  }
  if (r->image) fImageList->Delete(r->image);
  fImageInfo.erase(fImageInfo.begin() + idx);
  fParamsList.UpdateEx(lxpuDelete, idx, 0);
  Changed(-1);
}

void TLXCustomMultiBitmap::Clear() {
  fVirtualCount = 0;
  // The order matters: loans go back to the old store, then the records holding its handles go,
  // and only then is the store replaced.
  releaseAllLoans();
  fImageInfo.clear();
  fParamsList.UpdateEx(lxpuClear, 0, 0);
  RecreateStore();
  Changed(-1);
}

// ---- pixels ----

void TLXCustomMultiBitmap::StoreBitmap(int idx, TLXBitmap& bmp) {
  if (fIsVirtual || !ValidIndex(idx)) return;
  TLXImageInfo* r = Record(idx);
  // The old image is removed first. An empty bitmap leaves the entry without pixels.
  if (r->image) {
    fImageList->Delete(r->image);
    r->image = nullptr;
  }
  if (!bmp.IsEmpty()) r->image = fImageList->AddLXBitmapNoMap(bmp);
  // The original size defaults to the stored size; loaders that know better overwrite it after
  // this call.
  r->ImageOriginalWidth = bmp.Width();
  r->ImageOriginalHeight = bmp.Height();
  r->OnDemand = false;
  Changed(idx);
}

void TLXCustomMultiBitmap::SetImage(int idx, TLXBitmap& bitmap) { StoreBitmap(idx, bitmap); }

void TLXCustomMultiBitmap::SetImage(int idx, int width, int height, TLXPixelFormat pf) {
  TLXBitmap b;
  if (b.Allocate(width, height, pf, 16777215, 255)) StoreBitmap(idx, b);
}

bool TLXCustomMultiBitmap::SetImage(int idx, const std::string& fileName, int sourceImageIndex, TIOFileType fileFormat) {
  if (fIsVirtual || !ValidIndex(idx)) return false;
  TLXImageInfo* r = Record(idx);
  TLXBitmap bmp;
  TIOParams params;
  // Loads into local objects, so a failure leaves the entry's pixels, name and parameters as they
  // were.
  if (!LoadOne(&fileName, nullptr, sourceImageIndex, fileFormat, r->Background, bmp, params)) return false;
  if (r->Filename.empty()) r->Filename = fileName;
  if (fParamsEnabled) Params(idx)->Assign(params);
  StoreBitmap(idx, bmp);
  // Must follow StoreBitmap, which sets the original size to the decoded one: if a 4000-pixel-wide
  // picture is decoded at 1000, this puts 4000 back.
  if (params.OriginalWidth > 0) r->ImageOriginalWidth = params.OriginalWidth;
  if (params.OriginalHeight > 0) r->ImageOriginalHeight = params.OriginalHeight;
  // StoreBitmap already sent a notification, but before the original size was final.
  Changed(idx);
  return true;
}

bool TLXCustomMultiBitmap::SetImage(int idx, TLXStream& stream, int sourceImageIndex, TIOFileType fileFormat) {
  if (fIsVirtual || !ValidIndex(idx)) return false;
  TLXImageInfo* r = Record(idx);
  TLXBitmap bmp;
  TIOParams params;
  if (!LoadOne(nullptr, &stream, sourceImageIndex, fileFormat, r->Background, bmp, params)) return false;
  if (fParamsEnabled) Params(idx)->Assign(params);
  // Stored before the original size is applied, for the same reason as in the file version.
  StoreBitmap(idx, bmp);
  if (params.OriginalWidth > 0) r->ImageOriginalWidth = params.OriginalWidth;
  if (params.OriginalHeight > 0) r->ImageOriginalHeight = params.OriginalHeight;
  Changed(idx);
  return true;
}

void TLXCustomMultiBitmap::LoadOnDemand(int idx) {
  if (fIsVirtual || !ValidIndex(idx)) return;
  TLXImageInfo* r = Record(idx);
  if (r->image) return;
  // With an owner, loading is left entirely to it, and the file name is not looked at here.
  if (fOwner) {
    fOwner->ObtainImageNow(idx);
    return;
  }
  if (r->Filename.empty() || r->ID >= 0) return;
  try {
    std::string name = r->Filename;
    int frame = 0;
    // The last "::" splits off the frame: "scan.tif::2" loads frame 2 of "scan.tif". A suffix that
    // is not a number means frame 0.
    if (auto p = name.rfind("::"); p != std::string::npos) {
      try { frame = std::stoi(name.substr(p + 2)); } catch (...) { frame = 0; }
      name = name.substr(0, p);
    }
    r->Filename = name;
    TLXBitmap bmp;
    TIOParams params;
    // Judged by the load's own result: a real 1 x 1 image is a valid image.
    if (!LoadOne(&name, nullptr, frame, 0, r->Background, bmp, params) || bmp.IsEmpty()) return;
    if (fParamsEnabled) Params(idx)->Assign(params);
    r->SourceType = lxstDefault;
    StoreBitmap(idx, bmp);
    if (params.OriginalWidth > 0) r->ImageOriginalWidth = params.OriginalWidth;
    if (params.OriginalHeight > 0) r->ImageOriginalHeight = params.OriginalHeight;
  } catch (...) {
    // The entry stays without pixels.
  }
}

TLXBitmap* TLXCustomMultiBitmap::GetTLXBitmap(int idx) {
  if (!ValidIndex(idx)) return nullptr;
  if (fIsVirtual) {
    // All virtual bitmaps share this one object, so the next call, or ReleaseBitmap, ends the life
    // of the one returned before.
    fVirtualImage = std::make_unique<TLXBitmap>();
    int w = 0, h = 0;
    if (OnGetVirtual) OnGetVirtual(this, idx, fParamsEnabled ? &fVirtualImage->Params() : nullptr, fVirtualImage.get(), w, h);
    return fVirtualImage.get();
  }
  LoadOnDemand(idx);
  TLXImageInfo* r = Record(idx);
  if (!r->image) return nullptr;
  TLXBitmap* b = fImageList->GetBitmap(r->image);
  if (!b) return nullptr;
  // Loans of the same entry are counted, so each successful call needs its own ReleaseBitmap.
  auto& loan = fLent[r];
  loan.first = b;
  ++loan.second;
  // The list's parameters overwrite those on the lent bitmap, on every loan.
  if (fParamsEnabled) b->Params().Assign(*Params(idx));
  return b;
}

void TLXCustomMultiBitmap::ReleaseBitmap(int idx, bool saveChanges) {
  // In virtual mode the shared bitmap is dropped whatever the index.
  if (fIsVirtual) {
    fVirtualImage.reset();
    return;
  }
  if (!ValidIndex(idx)) return;
  TLXImageInfo* r = Record(idx);
  auto it = fLent.find(r);
  // A release without a matching loan does nothing.
  if (it == fLent.end()) return;
  fImageList->ReleaseBitmap(it->second.first, saveChanges);
  if (--it->second.second <= 0) fLent.erase(it);
  // Saved edits change the pixels, so the cached hash has to be dropped and listeners told.
  if (saveChanges) Changed(idx);
}

void TLXCustomMultiBitmap::CopyToLXBitmap(int idx, TLXBitmap& bmp) {
  // Unlike the getters, this throws for a bad index, and also below when no pixels can be had.
  if (!ValidIndex(idx)) throw ELXException("Index out of bounds (" + std::to_string(idx) + ")");
  if (fIsVirtual) {
    int w = 0, h = 0;
    if (OnGetVirtual) OnGetVirtual(this, idx, nullptr, &bmp, w, h);
    return;
  }
  LoadOnDemand(idx);
  TLXImageInfo* r = Record(idx);
  if (!r->image || !fImageList->CopyToLXBitmap(r->image, bmp)) throw ELXException("Bitmap is unavailable");
}

// Hashes each entry in turn until one matches, which may load images that are not in the store
// yet.
int TLXCustomMultiBitmap::IndexOf(const std::string& hash) {
  for (int i = 0; i < Count(); ++i)
    if (ImageHash(i) == hash) return i;
  return -1;
}

int TLXCustomMultiBitmap::IndexOf(TLXBitmap& bitmap) { return IndexOf(bitmap.Hash()); }

void TLXCustomMultiBitmap::PrepareSpaceFor(int w, int h, int bits, int n) { fImageList->PrepareSpaceFor(w, h, bits, n); }

// ---- batching ----

int TLXCustomMultiBitmap::UnlockUpdate() {
  // Locks nest, and the refresh runs when the count is 0. The count does not go negative, so a
  // surplus call simply refreshes again.
  if (fLockUpdate > 0) --fLockUpdate;
  if (fLockUpdate == 0) UpdateEx(false);
  return fLockUpdate;
}

void TLXCustomMultiBitmap::UpdateEx(bool) {
  // While locked, requests only leave a mark, so a batch of edits ends in one refresh from
  // UnlockUpdate.
  if (fLockUpdate > 0) {
    fUpdatePending = true;
    return;
  }
  fUpdatePending = false;
  if (fOwner && !fOwner->OwnerDestroying()) fOwner->OwnerUpdate();
}

// ---- virtual mode ----

void TLXCustomMultiBitmap::SetIsVirtual(bool v) {
  if (v == fIsVirtual) return;
  // The flag is set first because SetVirtualCount rebuilds the slots only in virtual mode. Turning
  // the mode on therefore discards records, loans and parameters.
  fIsVirtual = v;
  SetVirtualCount(fVirtualCount);
}

void TLXCustomMultiBitmap::SetVirtualCount(int n) {
  fVirtualCount = std::max(0, n);
  if (!fIsVirtual) return;
  releaseAllLoans();
  fImageInfo.clear();
  // The new slots are null; Record fills one when it is first needed.
  fImageInfo.resize((size_t)fVirtualCount);
  fParamsList.Clear();
  if (fOwner) fOwner->OwnerUpdate();
}
