// The container snapshot ("MULTIBMPSNAPSHOT"): the entry records, the pixel store and, when
// asked for, every entry's parameters, optionally inside one zlib stream. Loading is staged:
// the new content is built aside and replaces the list only when the whole stream was good.
#include "io/params_stream.h"
#include "model/container/multibitmap.h"
#include "mview/store/entry_record_stream.h"
#include <optional>

namespace {
// Sixteen characters: LoadSnapshot tests the stored length against 16 and reads into a buffer of
// that size, so a longer or shorter text needs changes there too.
constexpr const char* kMagic = "MULTIBMPSNAPSHOT";
constexpr int32_t kCheckValue = 102;
constexpr int32_t kMaxEntries = 1 << 24;
// The smallest entry record of any version, to bound the entry count by the bytes left.
constexpr int64_t kMinEntryBytes = 16;
}  // namespace

// Swaps in content that is already complete. Loans are released while the old images still exist,
// and the old entries are destroyed before the store they point into. Moving the unique_ptr leaves
// the new store object at its address, so image pointers taken from it earlier stay good.
void TLXCustomMultiBitmap::AdoptContent(std::unique_ptr<TLXVirtualImageList> store,
                                        std::vector<std::unique_ptr<TLXImageInfo>> entries,
                                        std::vector<std::unique_ptr<TIOParams>> params) {
  releaseAllLoans();
  fIsVirtual = false;
  fVirtualCount = 0;
  fImageInfo = std::move(entries);
  for (auto& e : fImageInfo) e->parent = this;
  fImageList = std::move(store);
  fImageList->SetMaxImagesInMemory(fImageCacheSize);
  fParamsList.Clear();
  fParamsList.Allocate((int)fImageInfo.size());
  // params is either empty or as long as the entries. Slots left null here are filled later by
  // TIOMultiParams::Params.
  for (size_t i = 0; i < params.size() && i < fImageInfo.size(); ++i)
    if (params[i]) fParamsList.SetParams((int)i, std::move(params[i]));
  // The slots already exist and paramEx is 0, so this resizes nothing; it only leaves lxpuAllocate
  // as the operation that TakeLastOperation will return.
  fParamsList.UpdateEx(lxpuAllocate, (int)fImageInfo.size(), 0);
}

bool TLXCustomMultiBitmap::SaveSnapshot(TLXStream& s, TLXSaveSnapshotOptions options) {
  fSnapshotError.clear();
  if (fIsVirtual) {
    fSnapshotError = "a virtual list has no pixels to save";
    return false;
  }
  // The header goes straight to s, outside any compression, because the loader must read the
  // compression byte before it knows how to read the rest.
  TLXSnapWriter head(s);
  head.AStr(kMagic);
  head.Byte(LX_SNAPSHOT_VERSION);
  head.I32(kCheckValue);
  const bool compressed = options & lxssoCompressed;
  head.Byte(compressed ? 1 : 0);
  if (!head.Ok()) return false;
  std::optional<TLXZWriteStream> z;
  if (compressed) z.emplace(s);
  TLXStream& body = compressed ? static_cast<TLXStream&>(*z) : s;
  TLXSnapWriter w(body);
  // The parameters are written only when asked for and enabled on the list; the byte after the
  // count tells the loader which case it has.
  const bool withParams = (options & lxssoSaveIOParams) && fParamsEnabled;
  w.I32(Count());
  w.Byte(withParams ? 1 : 0);
  // The pixel store comes before the entries because each entry record names its image by index in
  // that store, and the loader checks the index against the number of stored images.
  bool ok = w.Ok() && fImageList->SaveToStream(body, OnProgress, this);
  for (int i = 0; ok && i < Count(); ++i) {
    const TLXImageInfo& e = *fImageInfo[i];
    LXWriteEntryRecord(w, e, fImageList->FindImageIndex(e.image), false, -1);
    ok = w.Ok() && (!withParams || LXParamsSaveToStream(*Params(i), body));
  }
  // Finish() stands left of the && so that the zlib stream is closed even when an earlier write
  // failed; its own failure also turns ok false.
  if (z) ok = z->Finish() && ok;
  if (!ok && fSnapshotError.empty()) fSnapshotError = "writing the snapshot failed";
  return ok;
}

bool TLXCustomMultiBitmap::SaveSnapshot(const std::string& fileName, TLXSaveSnapshotOptions options) {
  return LXSaveFileAtomically(fileName, [&](TLXStream& s) { return SaveSnapshot(s, options); }, &fSnapshotError);
}

bool TLXCustomMultiBitmap::LoadSnapshot(const std::string& fileName) {
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    fSnapshotError = f.ErrorText();
    return false;
  }
  return LoadSnapshot(f);
}

bool TLXCustomMultiBitmap::LoadSnapshot(TLXStream& s) {
  fSnapshotError.clear();
  TLXSnapReader head(s);
  auto fail = [&](const std::string& why) {
    fSnapshotError = why;
    return false;
  };
  // The magic's length is checked before its bytes are read: no other file makes us allocate.
  if (head.I32() != 16) return fail("not a list snapshot");
  char magic[16];
  if (!head.Raw(magic, 16) || std::string(magic, 16) != kMagic) return fail("not a list snapshot");
  const int v = head.Byte();
  if (v < 1 || v > LX_SNAPSHOT_VERSION) return fail("unknown snapshot version " + std::to_string(v));
  // The check value exists only in versions above 92. A version 92 file goes straight on to the
  // compression byte, so reading it unconditionally would shift all later fields.
  if (v > 92 && head.I32() != kCheckValue) return fail("wrong snapshot check value");
  const uint8_t compressed = head.Byte();
  if (!head.Ok() || compressed > 1) return fail("damaged snapshot header");
  if (fIsVirtual) return fail("a virtual list cannot hold a snapshot");

  std::optional<TLXZReadStream> z;
  if (compressed) z.emplace(s);
  TLXStream& body = compressed ? static_cast<TLXStream&>(*z) : s;
  TLXSnapReader r(body);
  const int32_t count = r.I32();
  const uint8_t paramsByte = r.Byte();
  if (!r.Ok() || paramsByte > 1) return fail("damaged snapshot header");
  // Bounds the count before anything is built from it: 1000 entries need at least 16000 bytes
  // remaining.
  if (count < 0 || count > kMaxEntries || (int64_t)count * kMinEntryBytes > body.Remaining())
    return fail("entry count out of range");
  // store, entries and params are locals until AdoptContent, so each early return below frees them
  // and leaves the current list in place.
  auto store = std::make_unique<TLXVirtualImageList>("ILIST", fImageCacheUseDisk);
  if (!store->LoadFromStream(body, OnProgress, this))
    return fail(store->LastError().empty() ? "damaged pixel store" : store->LastError());
  const int stored = store->GetImageCount();
  std::vector<bool> used((size_t)stored, false);
  std::vector<std::unique_ptr<TLXImageInfo>> entries;
  std::vector<std::unique_ptr<TIOParams>> params;
  for (int32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<TLXImageInfo>(this, fBackground);
    int imageIndex, cacheIndex;
    if (!LXReadEntryRecord(r, v, false, *e, imageIndex, cacheIndex)) return fail(r.Error());
    // Each stored image belongs to at most one entry, or deleting one would free it twice.
    if (imageIndex < -1 || imageIndex >= stored || (imageIndex >= 0 && used[imageIndex]))
      return fail("an entry refers to a stored image that is missing or taken");
    // An index of -1 is valid and means an entry without a stored image; its image member then
    // stays as the constructor left it.
    if (imageIndex >= 0) {
      used[imageIndex] = true;
      e->image = store->GetImageFromIndex(imageIndex);
    }
    entries.push_back(std::move(e));
    if (paramsByte) {
      auto p = std::make_unique<TIOParams>();
      std::string err;
      bool ok;
      // An exception from the parameter reader becomes an ordinary failure, so the caller gets
      // false and a message as for other damage.
      try {
        ok = LXParamsLoadFromStream(*p, body, true, &err);
      } catch (const std::exception& ex) {
        ok = false;
        err = ex.what();
      }
      if (!ok) return fail("entry parameters: " + err);
      params.push_back(std::move(p));
    }
  }
  if (z) {
    if (!z->Ok()) return fail("damaged compressed body");
    z->Finish();
  }
  // From here on nothing returns false, so the list may be changed. A snapshot without parameters
  // leaves the enabled flag as it was.
  if (paramsByte) fParamsEnabled = true;
  AdoptContent(std::move(store), std::move(entries), std::move(params));
  Changed(-1);
  return true;
}
