// View snapshots ("MVIEWSNAPSHOT"): the view's geometry, filter and store type, its image store,
// optionally its display-thumbnail store, then every entry record with its parameters. Loading
// is staged: stores and entries are built aside and replace the view's only once the whole
// stream has been read and checked, so a damaged file changes nothing.
#include "io/params_stream.h"
#include "mview/mview.h"
#include "mview/store/entry_record_stream.h"
#include <cmath>
#include <optional>

namespace {
// Writes the view to a stream and rebuilds it from one. A plain header (magic, version, class id,
// compression flag) precedes a body that may be compressed; the body holds options, extra data
// from a callback, the image store, the optional thumbnail store and the entries. The public
// overloads end in SaveSnapshotEx and LoadSnapshotEx, which must agree on the order of fields.
// Entries name their pictures by position in the stores, so the stores come first in the stream.
// Both directions report failure by returning false with the reason in fSnapshotError.
constexpr const char* kMagic = "MVIEWSNAPSHOT";
constexpr int32_t kMaxEntries = 1 << 24;
constexpr int64_t kMinEntryBytes = 16;
// Geometry read from a file must keep the layout arithmetic far from overflow.
constexpr int kMaxThumb = 10000;
// Both bounds are inclusive. The caller picks the lower one: 1 for the thumbnail sides, -1 for the
// gaps, 0 for the text margin.
bool geometryOk(int v, int lo) { return v >= lo && v <= kMaxThumb; }
}  // namespace

bool TLXCustomMView::SaveSnapshot(TLXStream& s, bool saveCache, bool compressed, bool saveParams) {
  return SaveSnapshotEx(s, kSnapshotClassID, saveCache, compressed, saveParams, nullptr);
}

bool TLXCustomMView::SaveSnapshot(const std::string& fileName, bool saveCache, bool compressed, bool saveParams) {
  // The previous file survives a failed save: the new one replaces it only when complete.
  return LXSaveFileAtomically(
      fileName, [&](TLXStream& s) { return SaveSnapshot(s, saveCache, compressed, saveParams); }, &fSnapshotError);
}

// Writes in the order LoadSnapshotEx reads. A failed step clears ok, which skips the later stores
// and the entry loop; the caller then has a partly written stream, so a stream overload gives no
// rollback by itself.
bool TLXCustomMView::SaveSnapshotEx(TLXStream& s, int classID, bool saveCache, bool compressed, bool saveParams,
                                    const TLXProcessStreamEvent& getExtraParams) {
  fSnapshotError.clear();
  if (fMBitmap->IsVirtual()) {
    fSnapshotError = "a virtual list has no pixels to save";
    return false;
  }
  TLXSnapWriter head(s);
  head.AStr(kMagic);
  head.Byte(LX_SNAPSHOT_VERSION);
  head.I32(classID);
  head.Byte(compressed ? 1 : 0);
  if (!head.Ok()) {
    fSnapshotError = "writing the snapshot failed";
    return false;
  }
  // The header has gone to s directly, because the loader needs the compression flag before it
  // knows how to read the rest. From here on everything goes through body, including the
  // callback's data.
  std::optional<TLXZWriteStream> z;
  if (compressed) z.emplace(s);
  TLXStream& body = compressed ? static_cast<TLXStream&>(*z) : s;
  TLXSnapWriter w(body);
  w.I32(fThumbWidth);
  w.I32(fThumbHeight);
  w.I32(fUpperGap);
  w.I32(fBottomGap);
  w.I32(fLeftGap);
  w.I32(fRightGap);
  w.I32(fTextMargin);
  w.WStr(fFilter);
  w.Byte((uint8_t)fFilterField);
  w.Byte((uint8_t)fStoreType);
  bool ok = w.Ok();
  try {
    // The callback writes between the options and the image store with no length in front. Its
    // counterpart in LoadSnapshotEx has to consume exactly these bytes, or the store would be read
    // from the wrong place.
    if (ok && getExtraParams) getExtraParams(this, body, LX_SNAPSHOT_VERSION);
  } catch (...) {
    ok = false;
  }
  TLXVirtualImageList& store = fMBitmap->ImageList();
  const TLXProgressEvent progress = [this](void*, int per) { if (OnProgress) OnProgress(this, per); };
  ok = ok && store.SaveToStream(body, progress, this);
  w.Byte(saveCache ? 1 : 0);
  ok = ok && w.Ok() && (!saveCache || fCacheList->SaveToStream(body));
  const int n = ImageCount();
  w.I32(n);
  for (int i = 0; ok && i < n; ++i) {
    const TLXImageInfo& e = *Entry(i);
    // Image handles mean nothing outside this process, so each is written as its index in the
    // store saved above. The loader turns the index back into a handle of its own store.
    LXWriteEntryRecord(w, e, store.FindImageIndex(e.image), saveCache, fCacheList->FindImageIndex(e.cacheImage));
    w.Byte(saveParams ? 1 : 0);
    ok = w.Ok() && (!saveParams || LXParamsSaveToStream(*fMBitmap->Params(i), body));
  }
  // Finish stands left of && so that the compressed stream is ended even when an earlier step has
  // failed.
  if (z) ok = z->Finish() && ok;
  if (!ok) fSnapshotError = "writing the snapshot failed";
  return ok;
}

bool TLXCustomMView::LoadSnapshot(TLXStream& s) { return LoadSnapshotEx(s, kSnapshotClassID, nullptr); }

bool TLXCustomMView::LoadSnapshot(const std::string& fileName) {
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    fSnapshotError = f.ErrorText();
    return false;
  }
  return LoadSnapshot(f);
}

// Reads into locals and returns through fail until the whole stream has been checked; only then
// does Clear drop the old content. A new check that can fail belongs before Clear, otherwise a bad
// file would leave the view empty or half filled.
bool TLXCustomMView::LoadSnapshotEx(TLXStream& s, int classID, const TLXProcessStreamEvent& setExtraParams) {
  fSnapshotError.clear();
  auto fail = [&](const std::string& why) {
    fSnapshotError = why;
    return false;
  };
  TLXSnapReader head(s);
  // The magic's length is checked before its bytes are read: no other file makes us allocate.
  if (head.I32() != 13) return fail("not a view snapshot");
  char magic[13];
  if (!head.Raw(magic, 13) || std::string(magic, 13) != kMagic) return fail("not a view snapshot");
  const int v = head.Byte();
  if (!head.Ok() || v < 1 || v > LX_SNAPSHOT_VERSION) return fail("unknown snapshot version " + std::to_string(v));
  // Versions up to 91 have no class id in the header. The short circuit matters: for them I32 must
  // not be called, as it would swallow the compression flag.
  if (v > 91 && head.I32() != classID) return fail("the snapshot was written for another kind of view");
  const uint8_t compressed = head.Byte();
  if (!head.Ok() || compressed > 1) return fail("damaged snapshot header");
  if (fMBitmap->IsVirtual()) return fail("a virtual list cannot hold a snapshot");

  std::optional<TLXZReadStream> z;
  if (compressed) z.emplace(s);
  TLXStream& body = compressed ? static_cast<TLXStream&>(*z) : s;
  TLXSnapReader r(body);

  // Geometry and options, checked as the setters' ranges would have them.
  int thumbW = r.I32(), thumbH = r.I32();
  // Fields that an older version lacks keep the view's present values, so the locals start from
  // those.
  int upper = fUpperGap, bottom = fBottomGap, left = fLeftGap, right = fRightGap, margin = fTextMargin;
  std::string filter = fFilter;
  uint8_t filterField = (uint8_t)fFilterField;
  TLXStoreType storeType = fStoreType;
  // Each condition tells which versions contain the field, and the reads must stay in this order.
  // Version 50, for example, gives the upper and bottom gap, one integer that is read and dropped,
  // the margin and the store type, but no side gaps, filter or filter field.
  if (v > 2) upper = r.I32(), bottom = r.I32();
  if (v >= 80) left = r.I32(), right = r.I32();
  if (v > 6 && v <= 90) r.I32();
  if (v > 6) margin = r.I32();
  if (v >= 90) filter = r.WStr(LX_SNAP_MAX_TEXT);
  if (v > 113) filterField = r.Byte();
  if (filterField > lxsbCustom) return fail("filter field out of range");
  if (v > 3) {
    const uint8_t st = r.Byte();
    if (st > lxtFastThumb) return fail("store type out of range");
    storeType = (TLXStoreType)st;
  }
  if (!r.Ok()) return fail(r.Error());
  if (!geometryOk(thumbW, 1) || !geometryOk(thumbH, 1) || !geometryOk(upper, -1) || !geometryOk(bottom, -1) ||
      !geometryOk(left, -1) || !geometryOk(right, -1) || !geometryOk(margin, 0))
    return fail("thumbnail geometry out of range");
  if (filterField > lxsbCustom) return fail("filter field out of range");

  try {
    if (setExtraParams) setExtraParams(this, body, v);
  } catch (const std::exception& ex) {
    return fail(std::string("extra data: ") + ex.what());
  }

  auto store = std::make_unique<TLXVirtualImageList>("ILIST", fMBitmap->ImageCacheUseDisk());
  const TLXProgressEvent progress = [this](void*, int per) { if (OnProgress) OnProgress(this, per); };
  if (!store->LoadFromStream(body, progress, this))
    return fail(store->LastError().empty() ? "damaged image store" : store->LastError());
  const uint8_t cachePresent = r.Byte();
  if (!r.Ok() || cachePresent > 1) return fail("damaged snapshot after the image store");
  auto cache = std::make_unique<TLXVirtualImageList>("ICACHE", fImageCacheUseDisk);
  if (cachePresent && !cache->LoadFromStream(body))
    return fail(cache->LastError().empty() ? "damaged thumbnail store" : cache->LastError());

  const int32_t count = r.I32();
  // The count is bounded before the loop starts: with 160 bytes remaining, 10 entries pass and 11
  // (176 bytes) are refused.
  if (!r.Ok() || count < 0 || count > kMaxEntries || (int64_t)count * kMinEntryBytes > body.Remaining())
    return fail("entry count out of range");
  const int stored = store->GetImageCount(), cached = cache->GetImageCount();
  std::vector<bool> usedImage((size_t)stored, false), usedCache((size_t)cached, false);
  // Each stored image belongs to at most one entry, or deleting one would free it twice.
  auto take = [](std::vector<bool>& used, int idx) {
    // Index -1 means no image and may occur any number of times. With three stored images, 0 to 2
    // are accepted once each; 3, or a second 1, is refused.
    if (idx < -1 || idx >= (int)used.size() || (idx >= 0 && used[idx])) return false;
    if (idx >= 0) used[idx] = true;
    return true;
  };
  std::vector<std::unique_ptr<TLXImageInfo>> entries;
  std::vector<std::unique_ptr<TIOParams>> params;
  bool anyParams = false;
  for (int32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<TLXImageInfo>(fMBitmap, fMBitmap->Background());
    int imageIndex, cacheIndex;
    if (!LXReadEntryRecord(r, v, cachePresent, *e, imageIndex, cacheIndex)) return fail(r.Error());
    if (!take(usedImage, imageIndex) || !take(usedCache, cacheIndex))
      return fail("an entry refers to a stored image that is missing or taken");
    e->image = store->GetImageFromIndex(imageIndex);
    e->cacheImage = cache->GetImageFromIndex(cacheIndex);
    entries.push_back(std::move(e));
    std::unique_ptr<TIOParams> p;
    if (v > 3) {
      const uint8_t hasParams = r.Byte();
      if (!r.Ok() || hasParams > 1) return fail("damaged entry parameters flag");
      if (hasParams) {
        p = std::make_unique<TIOParams>();
        std::string err;
        bool ok;
        try {
          ok = LXParamsLoadFromStream(*p, body, true, &err);
        } catch (const std::exception& ex) {
          ok = false;
          err = ex.what();
        }
        if (!ok) return fail("entry parameters: " + err);
        anyParams = true;
      }
    }
    // A null is stored for an entry without parameters, so that params[i] keeps belonging to
    // entries[i].
    params.push_back(std::move(p));
  }
  if (z) {
    // Tested after the last entry has been read and before Clear, so damage noticed by the
    // decompressor still leaves the view as it was.
    if (!z->Ok()) return fail("damaged compressed body");
    z->Finish();
  }

  // Everything was read: the view takes the new content.
  Clear();
  fThumbWidth = thumbW;
  fThumbHeight = thumbH;
  fUpperGap = upper;
  fBottomGap = bottom;
  fLeftGap = left;
  fRightGap = right;
  fTextMargin = margin;
  fFilter = filter;
  fFilterUpper = fHost.UpperCase(filter);
  fFilterField = (TLXLumivexMViewSortBy)filterField;
  fStoreType = storeType;
  if (anyParams) fMBitmap->SetParamsEnabled(true);
  fMBitmap->AdoptContent(std::move(store), std::move(entries), std::move(params));
  cache->SetMaxImagesInMemory(fImageCacheSize);
  // The cacheImage handles of the new entries belong to this store, so it has to be in place
  // before the loop below asks fCacheList for their sizes.
  fCacheList = std::move(cache);
  fFilteredCount = ImageCount();
  // Where each kept display thumbnail puts its picture is not in the file: it follows from the
  // thumbnail's size and the shadow margin, as when it was made.
  const double dpr = std::max(1.0, fHost.DevicePixelRatio());
  for (int i = 0, n = ImageCount(); i < n; ++i) {
    TLXImageInfo* e = Entry(i);
    if (!e->cacheImage) continue;
    // Stored thumbnails are in device pixels and InternalRect is in logical ones: 220 pixels at a
    // ratio of 2 become 110. With h = 90 and a shadow extent of 10 the rectangle is then {5, 5,
    // 106, 86}. A thumbnail no larger than the extent gets its full area instead.
    const int w = std::max(1, (int)std::lround(fCacheList->GetImageWidth(e->cacheImage) / dpr));
    const int h = std::max(1, (int)std::lround(fCacheList->GetImageHeight(e->cacheImage) / dpr));
    const int sh = SoftShadow.Enabled ? SoftShadow.Extent() : 0;
    e->InternalRect = sh > 0 && w > sh && h > sh ? TLXRect{sh / 2, sh / 2, sh / 2 + w - sh + 1, sh / 2 + h - sh + 1}
                                                  : TLXRect{0, 0, w, h};
  }
  for (int pos = 0; pos < 3; ++pos) {
    bool any = fDefaultText[pos] != lxdtNone;
    // Looks for one entry with text of its own in this row, and only when the row has no default
    // text. MeasureRow is told whether the row is empty.
    for (int i = 0, n = ImageCount(); i < n && !any; ++i) {
      const TLXImageInfo* e = Entry(i);
      any = !(pos == 0 ? e->TopText : pos == 1 ? e->BottomText : e->InfoText).empty();
    }
    MeasureRow(pos, !any);
  }
  UpdateEx(!cachePresent, false);
  NotifyChanged(true);
  return true;
}
