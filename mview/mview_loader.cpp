// On-demand loading: what painting queues, the hand-over of background results on the GUI
// thread, synchronous loads, forgetting far images, and files that cannot be shown.
#include "io/file_formats.h"
#include "mview/load_queue.h"
#include "mview/mview.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace {
// MulDiv as the original platform has it: rounded, -1 on overflow.
int MulDiv(int a, int b, int c) {
  // Dividing by zero also gives -1. The product is formed in long double, so it cannot overflow
  // int on the way; halves round away from zero, 2.5 to 3.
  if (c == 0) return -1;
  const long double v = std::round((long double)a * b / c);
  return v > INT_MAX || v < INT_MIN ? -1 : (int)v;
}

// Goes by the extension alone. QueueLoad refuses these names, so they are loaded through
// ObtainImageNow on the calling thread.
bool IsMetafileName(const std::string& name) { return LXExtensionMatches(LXExtractExtension(name), "*.emf;*.wmf"); }
}  // namespace

// The queue is made on first use, so a view that never loads in the background has none. Other
// methods test fQueue and treat a missing one as idle.
TLXLoadQueue& TLXCustomMView::Queue() {
  if (!fQueue) {
    // Workers see only the request, the host and a weak token: a hand-over posted after the
    // view went away finds the token expired and does nothing.
    ViewHost* host = &fHost;
    std::weak_ptr<int> alive = fAlive;
    TLXCustomMView* self = this;
    fQueue = std::make_unique<TLXLoadQueue>(
        [](const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out) {
          // A custom decoder travels inside the request, so the worker does not read the view's
          // BackgroundDecoder, which may change meanwhile.
          return r.Decoder ? (*r.Decoder)(r, abort, out) : LXDecodeLoadRequest(r, abort, out);
        },
        [host, alive, self](std::shared_ptr<TLXLoadResult> res) {
          // Results go through the host's Post, and self is touched only inside the posted call,
          // after the token has been checked.
          host->Post([alive, self, res] {
            if (alive.lock()) self->HandOver(*res, true);
          });
        });
    // Settings made before the queue existed are applied here; SetThreadPoolSize passes on later
    // changes.
    fQueue->SetPoolSize(fThreadPoolSize);
    fQueue->SetDeprioritize(DeprioritizeLargeImages > 0);
  }
  return *fQueue;
}

void TLXCustomMView::SetThreadPoolSize(int n) {
  fThreadPoolSize = std::max(0, n);
  if (!fQueue) return;
  // Without threads nothing would serve the requests, so they are dropped. LoadForPaint then loads
  // entries directly.
  if (fThreadPoolSize == 0) fQueue->CancelAll();
  fQueue->SetPoolSize(fThreadPoolSize);
}

// These counters read 0 while there is no queue and do not create one.
int TLXCustomMView::JobsRunning() const { return fQueue ? fQueue->Running() : 0; }
int TLXCustomMView::JobsWaiting() const { return fQueue ? fQueue->Waiting() : 0; }
int64_t TLXCustomMView::LoadsStarted() const { return fQueue ? fQueue->Started() : 0; }
int64_t TLXCustomMView::LoadsAborted() const { return fQueue ? fQueue->AbortedWhileRunning() : 0; }

// Opens or closes a batch of requests. The result tells whether a batch was opened, so a caller
// knows whether a matching HoldLoads(false) is due.
bool TLXCustomMView::HoldLoads(bool hold) {
  if (!hold) {
    if (fQueue) fQueue->EndBatch();
    return false;
  }
  if (fMBitmap->IsVirtual() || fThreadPoolSize == 0) return false;
  Queue().BeginBatch();
  return true;
}

void TLXCustomMView::CancelLoad(int idx) {
  // Loads are cancelled by the entry's key, as its index may have changed since it was queued.
  if (TLXImageInfo* e = Entry(idx); e && fQueue) fQueue->Cancel(e->Key);
}

void TLXCustomMView::CancelAllLoads() {
  fLookAheadKeys.clear();
  if (fQueue) fQueue->CancelAll();
}

void TLXCustomMView::WaitForLoads() {
  if (fQueue) fQueue->WaitIdle();
}

// Finds an entry again after handlers or waiting time may have shifted the list; -1 means it is
// gone. With hint 10 and two entries inserted before it, the second step finds it at 12.
int TLXCustomMView::IndexOfKey(uint64_t key, int hint) const {
  const int n = ImageCount();
  auto at = [&](int i) { return i >= 0 && i < n && fMBitmap->ImageInfo(i)->Key == key; };
  if (at(hint)) return hint;
  // Inserts and deletes shift entries by a little most of the time.
  for (int d = 1; d <= 64; ++d) {
    if (at(hint - d)) return hint - d;
    if (at(hint + d)) return hint + d;
  }
  // Only after a big change does the search fall back to the whole list.
  for (int i = 0; i < n; ++i)
    if (at(i)) return i;
  return -1;
}

// Tells whether a picture could be fetched a second time: by name for on-demand entries, or by
// identifier while a handler is attached. Folder and device icons never qualify.
bool TLXCustomMView::CanObtainAgain(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->SourceType == lxstFolderIcon || e->SourceType == lxstDeviceIcon) return false;
  if (e->Filename.empty()) return e->ID >= 0 && OnImageIDRequestEx != nullptr;
  return e->OnDemand;
}

// Copies all that a decoder needs into the request, so that a worker never reads the entry or the
// view. Returns null for an entry without a file name, or when a handler removed the entry.
std::shared_ptr<TLXLoadRequest> TLXCustomMView::MakeRequest(int idx, bool fullResolution, bool paramsOnly) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filename.empty()) return nullptr;
  auto r = std::make_shared<TLXLoadRequest>();
  r->Key = e->Key;
  r->IndexHint = idx;
  r->EntryName = e->Filename;
  r->Background = e->Background;
  std::string name = e->Filename;
  if (auto p = name.rfind("::"); p != std::string::npos) {
    const std::string num = name.substr(p + 2);
    // Only a purely numeric ending counts as a frame: "a.tif::3" means frame 3 of "a.tif", any
    // other ending stays part of the name. At most 8 digits keeps stoi within int.
    if (!num.empty() && num.find_first_not_of("0123456789") == std::string::npos && num.size() < 9) {
      r->HasFrame = true;
      r->Frame = std::stoi(num);
      name.resize(p);
    }
  }
  if (OnGetLoadFilename) {
    // The handler works on the name used for loading. EntryName keeps the entry's own name, which
    // HandOver later compares to notice a renamed entry.
    OnGetLoadFilename(this, idx, name);
    // The handler may have changed the list.
    if ((idx = IndexOfKey(r->Key, idx)) < 0) return nullptr;
    e = Entry(idx);
    r->IndexHint = idx;
  }
  r->FileName = name;
  r->ByExtension = (IOOptionsEx & lxixLoadOnlyByFileExt) != 0;
  r->ParamsOnly = paramsOnly;
  // A threshold of 0 or less turns off the special handling of large files.
  r->Large = DeprioritizeLargeImages > 0 && e->FileSize > DeprioritizeLargeImages;
  r->AdjustOrientation = EnableAdjustOrientation;
  const bool full = fullResolution || fStoreType == lxtNormal;
  if (!full) {
    const TLXPoint box = ThumbSizeInfo(itsImage, false);
    const double dpr = std::max(1.0, fHost.DevicePixelRatio());
    const int c = fThumbnailClipping;
    // The target is the image box in device pixels plus the clipping percentage: 160 at a ratio of
    // 1.5 with 10 percent clipping gives 240, then 264.
    int w = MulDiv((int)std::lround(box.X * dpr), c + 100, 100), h = MulDiv((int)std::lround(box.Y * dpr), c + 100, 100);
    // This store type asks for double the size in each direction.
    if (fStoreType == lxtFastThumb) { w *= 2; h *= 2; }
    // Also turns the -1 that MulDiv returns on overflow into a valid size.
    r->LoadToWidth = std::max(1, w);
    r->LoadToHeight = std::max(1, h);
    r->AllowEmbeddedThumbnail =
        EnableLoadEXIFThumbnails || (r->Large && DeprioritizeLargeImageMethod == lxliThumbnail);
    r->WantMetadata = (IOOptionsEx & lxixWantParams) || EnableLoadEXIFThumbnails || EnableAdjustOrientation ||
                      fStoreType == lxtThumb;
    r->TryDesktopThumbnail = EnableLoadExplorerThumbnails && !HasOption(lxtxOnlyShowIcons);
    if (fStoreType == lxtThumb) {
      // The same box the store reduces to, so that the GUI thread stores the copy as it is.
      const TLXPoint sbox = ThumbSizeInfo(itsImage, true);
      r->ReduceWidth = sbox.X;
      r->ReduceHeight = sbox.Y;
      r->Clipping = c;
      r->Stretch = HasOption(lxtxStretchSmallImages);
      r->ReduceFilter = ThumbnailResampleFilter;
    }
    // Single frames bypass the disk cache. The key includes shadow extent, clipping and box size,
    // so changing one of them does not bring up a thumbnail made for the old setting.
    if (fDiskCache.Enabled && fEnableImageCaching && !r->HasFrame && fDiskCache.Eligible(name)) {
      const int s = SoftShadow.Enabled ? SoftShadow.Extent() : 0;
      r->CacheFolder = fDiskCache.CurrentFolder();
      r->CacheKeyTail = fDiskCache.KeyTail(s, c, box.X, box.Y);
      r->CacheFormat = fDiskCache.SaveFormat;
      r->CacheMinWidth = fDiskCache.MinWidth;
      r->CacheMinHeight = fDiskCache.MinHeight;
    }
  }
  if (OnCreateParams) {
    // The handler gets parameters already filled from the request and may change them. They are
    // attached only after it returns, so the decoder sees the finished set.
    auto p = std::make_shared<TIOParams>();
    p->LoadToWidth = r->LoadToWidth;
    p->LoadToHeight = r->LoadToHeight;
    if (r->LoadToWidth > 0) p->JPEG_Scale = ioJPEG_AUTOCALC;
    p->SetGetThumbnail(r->AllowEmbeddedThumbnail);
    p->GetMetaData = r->WantMetadata;
    p->EnableAdjustOrientation = p->JPEG_EnableAdjustOrientation = p->TIFF_EnableAdjustOrientation =
        r->AdjustOrientation;
    OnCreateParams(this, idx, *p);
    // This handler too may have removed the entry, and a request for it would be pointless.
    if (IndexOfKey(r->Key, idx) < 0) return nullptr;
    r->Params = std::move(p);
  }
  // Stores a copy of the function, so replacing BackgroundDecoder later does not affect requests
  // already made.
  if (BackgroundDecoder) r->Decoder = std::make_shared<TLXDecodeFn>(BackgroundDecoder);
  return r;
}

// False means that the entry cannot be loaded in the background, and LoadForPaint then loads it
// directly. True covers an entry that has its picture, one already queued and one queued now.
bool TLXCustomMView::QueueLoad(int idx, int position, bool lowPriority) {
  TLXImageInfo* e = Entry(idx);
  if (!e) throw ELXException("Index out of bounds");
  if (fMBitmap->IsVirtual() || e->Filename.empty() || e->SourceType == lxstFolderIcon ||
      e->SourceType == lxstDeviceIcon || IsMetafileName(e->Filename))
    return false;
  if (e->image) return true;
  const bool large = DeprioritizeLargeImages > 0 && e->FileSize > DeprioritizeLargeImages;
  TLXLoadQueue& q = Queue();
  q.SetDeprioritize(DeprioritizeLargeImages > 0);
  // A request already known to the queue is only moved, which spares building a new one and
  // calling the filename and parameter handlers again on every paint.
  if (q.Reposition(e->Key, position, lowPriority || large)) return true;
  auto r = MakeRequest(idx, false, false);
  if (!r) return false;
  r->LowPriority = lowPriority;
  // Low-priority requests carry no place in screen order, shown by -1.
  q.Request(std::move(r), lowPriority ? -1 : position);
  return true;
}

// Called while painting walks over the entries. restart tells the caller that the list changed
// underneath it and its indexes no longer hold.
void TLXCustomMView::LoadForPaint(int idx, int position, bool& restart) {
  TLXImageInfo* e = Entry(idx);
  if (e && e->Filename.empty() && e->ID >= 0 && OnImageIDRequestEx && !e->image) {
    // Pictures supplied by identifier come from the caller, on this thread.
    const int before = ImageCount();
    const uint64_t key = e->Key;
    ObtainImageNow(idx, false, false);
    if (ImageCount() != before || IndexOfKey(key, idx) != idx) restart = true;
    return;
  }
  // Entries that failed keep their icon or placeholder; folders have nothing to decode.
  if (!e || !e->OnDemand || e->Filename.empty() || e->SourceType != lxstDefault) return;
  fAllDisplayed = false;
  const uint64_t key = e->Key;
  // The selected entry is loaded at once, except in the fast thumbnail store. QueueLoad comes last
  // in the condition, so it does not queue an entry that is about to be loaded here.
  const bool now = (fStoreType != lxtFastThumb && idx == fSelectedImage) || fThreadPoolSize == 0 ||
                   !QueueLoad(idx, position, false);
  if (!now) return;
  const int before = ImageCount();
  ObtainImageNow(idx, false, false);
  // A corrupted entry removed by lxixRemoveCorrupted changes the walk.
  if (ImageCount() != before || IndexOfKey(key, idx) != idx) restart = true;
}

// Queues what is on screen, then the entries just after it, drops requests for the rest and
// finally frees pictures far away. Each step relies on the range p0 to p1 found first.
void TLXCustomMView::PlanLoads() {
  if (fMBitmap->IsVirtual() || fVisible.empty() || !fHost.HasWindow()) return;
  // The visible entries in screen order, from the whole client (not only the painted part).
  std::vector<int> vis;
  int p0 = 0, p1 = -1;
  if (fDisplayMode == mdSingle) {
    const int i = std::clamp(fVisibleFrame, 0, ImageCount() - 1);
    vis.push_back(i);
    // p0 and p1 are places in the shown list, not entry indexes. A frame hidden by the filter
    // falls back to place 0.
    const auto it = std::find(fVisible.begin(), fVisible.end(), i);
    p0 = p1 = it == fVisible.end() ? 0 : (int)(it - fVisible.begin());
  } else {
    const TLXPoint outer = ThumbSizeInfo(itsOuter);
    const int cols = std::max(1, fDisplayedColumns);
    const TLXPoint o = GridOrigin(), m = MarginPoint();
    const int oy = std::max(o.Y, m.Y);
    // The row range is taken one row wider on both sides and IsVisible decides exactly, so a long
    // list is not tested entry by entry.
    const int r0 = std::max(0, (fViewY - oy) / std::max(1, outer.Y) - 1);
    const int r1 = (fHost.ClientHeight() + fViewY - oy) / std::max(1, outer.Y) + 1;
    // 64-bit, as row times columns could pass the int range.
    const int64_t a = int64_t(r0) * cols, b = std::min<int64_t>((int64_t(r1) + 1) * cols, (int64_t)fVisible.size());
    for (int64_t p = a; p < b; ++p) {
      const int idx = fVisible[(size_t)p];
      if (!IsVisible(idx)) continue;
      if (vis.empty()) p0 = (int)p;
      p1 = (int)p;
      vis.push_back(idx);
    }
  }
  if (vis.empty()) return;
  std::unordered_set<uint64_t> keep;
  keep.reserve(vis.size() * 2 + (size_t)std::max(0, LookAhead));
  int position = 0;
  for (int idx : vis) {
    TLXImageInfo* e = Entry(idx);
    // Every visible entry is kept, even if it is not queued now, so that its running load survives
    // the Retain call below.
    keep.insert(e->Key);
    // The selected entry is left out under the same condition as in LoadForPaint, which loads it
    // directly.
    if (fThreadPoolSize > 0 && !e->image && !e->cacheImage && e->OnDemand && e->SourceType == lxstDefault &&
        !e->Filename.empty() && !(fStoreType != lxtFastThumb && idx == fSelectedImage)) {
      fAllDisplayed = false;
      // Only queued entries take a number, which gives the requests consecutive places in screen
      // order.
      if (QueueLoad(idx, position, false)) ++position;
    }
  }
  // Look-ahead: the next entries without a picture, at the lowest priority.
  fLookAheadKeys.clear();
  if (LookAhead > 0 && fThreadPoolSize > 0) {
    // With the last visible place 19 and LookAhead 5, places 20 to 24 are tried.
    const int end = (int)std::min<int64_t>((int64_t)p1 + 1 + LookAhead, (int64_t)fVisible.size());
    for (int p = p1 + 1; p < end; ++p) {
      const int idx = fVisible[(size_t)p];
      TLXImageInfo* e = Entry(idx);
      if (e->image || e->cacheImage || e->Filtered || !e->OnDemand || e->SourceType != lxstDefault) continue;
      if (QueueLoad(idx, -1, true)) {
        fLookAheadKeys.push_back(e->Key);
        keep.insert(e->Key);
      }
    }
  }
  // Loads of entries that scrolled away are aborted; their requests dropped.
  if (fQueue) fQueue->Retain([&](uint64_t k) { return keep.count(k) != 0; }, MaintainInvisibleImages != -1);
  // Forgetting: entries far from view that can be loaded again give their stored image back.
  if (MaintainInvisibleImages >= 0) {
    // The distance is at least LookAhead, as otherwise pictures loaded ahead would be freed again
    // straight away. A negative MaintainInvisibleImages skips this part.
    const int k = std::max(LookAhead, MaintainInvisibleImages);
    TLXVirtualImageList& store = fMBitmap->ImageList();
    const int n = (int)fVisible.size();
    for (int p = 0; p < n; ++p) {
      // Jumps over the kept range in one step: with places 40 to 59 visible and k = 20, places 20
      // to 80 are kept and the loop goes on at 81.
      if (p >= p0 - k && p <= p1 + k + 1) {
        p = p1 + k + 1;
        continue;
      }
      TLXImageInfo* e = Entry(fVisible[(size_t)p]);
      const bool byID = e && e->Filename.empty() && e->ID >= 0 && OnImageIDRequestEx;
      // Only pictures that can be fetched again are freed; icons and custom pictures of failed
      // entries stay.
      if (e && e->image && ((e->OnDemand && !e->Filename.empty()) || byID) && e->SourceType == lxstDefault) {
        store.Delete(e->image);
        // The null pointer is what makes painting or a later plan ask for the picture again.
        e->image = nullptr;
      }
    }
  }
}

// Loads on the calling thread with the same request and hand-over as the background. The entry may
// have moved or gone on return, so callers look it up again by key.
bool TLXCustomMView::ObtainImageNow(int idx, bool fullResolution, bool paramsOnly) {
  if (fMBitmap->IsVirtual()) return false;
  TLXImageInfo* e = Entry(idx);
  if (!e) throw ELXException("Index out of bounds");
  // Drops a background request for the same entry, which would otherwise decode it a second time.
  CancelLoad(idx);
  if (e->Filename.empty() && e->ID >= 0 && OnImageIDRequestEx) {
    TLXBitmap b;
    const uint64_t key = e->Key;
    OnImageIDRequestEx(this, idx, e->ID, b);
    if ((idx = IndexOfKey(key, idx)) < 0 || b.IsEmpty()) return false;
    SetLXBitmapEx(idx, &b, nullptr, false, true);
    if ((idx = IndexOfKey(key, idx)) >= 0) InvalidateImage(idx);
    return true;
  }
  if (e->SourceType == lxstFolderIcon || e->SourceType == lxstDeviceIcon || e->Filename.empty()) {
    // A folder or device entry has nothing to decode; WrongImage gives it its icon.
    if (!e->Filename.empty()) WrongImage(idx, e);
    return false;
  }
  auto r = MakeRequest(idx, fullResolution, paramsOnly);
  if (!r) return false;
  TLXLoadResult res;
  res.Request = r;
  // Nothing sets this flag, so a direct load runs to its end.
  std::atomic<bool> abort{false};
  try {
    res.Ok = r->Decoder ? (*r->Decoder)(*r, abort, res) : LXDecodeLoadRequest(*r, abort, res);
  } catch (...) {
    res.Ok = false;
  }
  HandOver(res, false);
  // Reports whether decoding worked; HandOver may still have dropped the result.
  return res.Ok;
}

void TLXCustomMView::EnsureImageLoaded(int idx, bool paramsOnly) {
  TLXImageInfo* e = Entry(idx);
  // An entry that has its picture is left alone, even when only parameters are wanted.
  if (e && !e->image) ObtainImageNow(idx, false, paramsOnly);
}

void TLXCustomMView::ReloadImage(int idx) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filename.empty()) return;
  // These are the two marks that WrongImage leaves on entries it could not show.
  const bool failed = e->SourceType == lxstFileIcon || e->SourceType == lxstCustomImage;
  if (!(e->OnDemand && e->image) && !failed) return;
  CancelLoad(idx);
  if (e->image) {
    fMBitmap->ImageList().Delete(e->image);
    e->image = nullptr;
  }
  DropDisplayThumb(e);
  if (failed) {
    // Takes back both marks; with either one left, LoadForPaint would go on skipping the entry.
    // Nothing is decoded here, the next paint asks for it.
    e->SourceType = lxstDefault;
    e->OnDemand = true;
  }
  fAllDisplayed = false;
  UpdateEx(false, false);
  InvalidateImage(idx);
}

// Takes over a finished load. Time may have passed, so the entry is looked up by key and the
// result dropped if it no longer fits.
void TLXCustomMView::HandOver(TLXLoadResult& res, bool background) {
  if (!res.Request) return;
  const TLXLoadRequest& r = *res.Request;
  // The queue is told before any early return, so that a dropped result is also settled there.
  if (background && fQueue) fQueue->HandedOver(r.Key);
  if (fDestroying) return;
  int idx = IndexOfKey(r.Key, r.IndexHint);
  if (idx < 0) return;  // deleted meanwhile
  TLXImageInfo* e = Entry(idx);
  // Renamed, loaded by other means, or reset meanwhile: the result is stale.
  if (e->Filename != r.EntryName) return;
  if (!r.ParamsOnly && e->image) return;
  if (background && (!e->OnDemand || e->SourceType != lxstDefault)) return;
  if (!res.Ok || !res.Bitmap) {
    WrongImage(idx, e);
    return;
  }
  if (r.ParamsOnly) {
    // Only the parameters are wanted here, so the on-demand state and the display are left
    // untouched.
    if (res.Params) SetLXBitmapEx(idx, res.Bitmap.get(), res.Params.get(), true, true);
    return;
  }
  const bool onDemand = e->OnDemand;
  e->SourceType = lxstDefault;
  if (r.HasFrame && res.Params) {
    // GIF delays are in hundredths of a second, so the factor 10 gives milliseconds: a delay of 12
    // becomes 120. Done only for entries that stand for one frame.
    if (res.Params->FileType == fmtGIF && res.Params->GIF_DelayTime > 0) e->DTime = res.Params->GIF_DelayTime * 10.0;
  }
  SetLXBitmapEx(idx, res.Bitmap.get(), res.Params.get(), false, true);
  // OnImageLoaded may have changed the list.
  if ((idx = IndexOfKey(r.Key, idx)) < 0) return;
  e = Entry(idx);
  // The entry stays on demand: its image may be forgotten and loaded again.
  e->OnDemand = onDemand;
  InvalidateImage(idx);
}

// Decides what a failed entry shows, in order: a picture from the handler, removal from the list,
// a file icon. Folders and devices go straight to the icon.
void TLXCustomMView::WrongImage(int idx, TLXImageInfo* e) {
  const bool folder = e->SourceType == lxstFolderIcon || e->SourceType == lxstDeviceIcon;
  const TLXPoint box = ThumbSizeInfo(itsImage, false);
  if (!folder && OnWrongImage && !HasOption(lxtxOnlyShowIcons)) {
    TLXBitmap pic;
    // The handler gets a white picture of the image box's size to draw on; each side is at least
    // 1.
    if (pic.Allocate(std::max(1, box.X), std::max(1, box.Y), lx24RGB, 0xFFFFFF)) {
      bool handled = false;
      const uint64_t key = e->Key;
      OnWrongImage(this, pic, idx, handled);
      if ((idx = IndexOfKey(key, idx)) < 0) return;
      e = Entry(idx);
      if (handled) {
        // Marks the entry as failed but shown, so that painting does not load it again and
        // ReloadImage still can.
        e->SourceType = lxstCustomImage;
        const bool od = e->OnDemand;
        SetLXBitmapEx(idx, &pic, nullptr, false, false);
        e->OnDemand = od;
        InvalidateImage(idx);
        return;
      }
    }
  }
  if (!folder && (IOOptionsEx & lxixRemoveCorrupted) && e->SourceType == lxstDefault) {
    // The entry is gone after this call, so e must not be used again.
    DeleteImage(idx);
    return;
  }
  if (!folder) {
    // Not tried again on every paint; ReloadImage tries again.
    e->SourceType = lxstFileIcon;
    e->OnDemand = false;
  }
  DropDisplayThumb(e);
  // A file-type icon from the desktop's theme (GUI thread), when the host has one.
  TLXBitmap icon;
  // The icon follows the shorter side of the box, but is never asked for below 16 pixels.
  const int size = std::max(16, std::min(box.X, box.Y));
  const uint64_t key = e->Key;
  if (fHost.FileIcon(LXDisplayName(e->Filename, true), e->Filename, folder, size, icon) && !icon.IsEmpty()) {
    if ((idx = IndexOfKey(key, idx)) < 0) return;
    e = Entry(idx);
    const bool od = e->OnDemand;
    // Source type and on-demand flag are put back after storing the icon, as they still have to
    // say that the file failed or is a folder.
    const TLXSourceType st = e->SourceType;
    SetLXBitmapEx(idx, &icon, nullptr, false, false);
    e->SourceType = st;
    e->OnDemand = od;
  }
  InvalidateImage(idx);
}

// Adds entries without decoding their pictures; those load when they are first needed.
void TLXCustomMView::LoadFromFileOnDemand(const std::string& fileName, bool append) {
  LockPaint();
  try {
    if (!append) Clear();
    const int frames = FileFrameCount(fileName);
    // One entry per frame; a file of one frame keeps its plain name (and its disk-cache use).
    for (int i = 0; i < std::max(1, frames); ++i) {
      const int idx = InsertImageEx(ImageCount(), imsNever);
      if (TLXImageInfo* e = Entry(idx)) {
        // Frames are numbered from 0 in the form that MakeRequest takes apart again. A count of 0
        // still makes one entry, with the plain name.
        e->Filename = frames > 1 ? fileName + "::" + std::to_string(i) : fileName;
        e->OnDemand = true;
      }
      if (OnImageAdded) OnImageAdded(this, idx);
    }
  } catch (...) {
    // The lock is released before the exception goes on, as the view would otherwise never update
    // again.
    UnlockPaint();
    throw;
  }
  UnlockPaint();
  // Has to follow UnlockPaint, because UpdateEx does nothing while painting is locked.
  UpdateEx(false, false);
  NotifyChanged(false);
}
