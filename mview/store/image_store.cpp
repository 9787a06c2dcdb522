/*
 * Keeps many bitmaps as raw pixel blocks in one backing stream, a temporary file or memory, and
 * maps only a limited number of them into RAM. Adding an image reserves a block; reading, lending
 * or pinning it maps the block, which may evict the least recently used unpinned one after writing
 * its changes back. Borrowers work on a bitmap copy, whereas pinned blocks point straight into the
 * mapping. Entry points that touch the images take fLock, and the helpers ending in Locked rely on
 * the caller holding it. Saving and loading move the whole store as records followed by packed
 * blocks.
 */
#include "image_store.h"
#include "murmur_hash.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <unistd.h>

// One stored image. Only the geometry, position and identifier are ever written to a stream;
// the mapping, pins and loans are state of this process.
struct TLXStoredImage {
  // The block's place in the backing stream; a mapping in mem has the same size and layout.
  uint64_t pos = 0, size = 0;
  int width = 0, height = 0, bits = 0;
  TLXPixelFormat pf = lxNull;
  bool hasAlpha = false;
  uint32_t idHash = 0;
  std::string idText;  // kept so that a hash collision never returns another image
  // Null while unmapped. The struct has no destructor, so the method that unmaps, deletes or
  // clears the image must free it.
  uint8_t* mem = nullptr;
  int access = 0;  // of the current mapping: 1 read, 2 write
  // While above zero, eviction passes this image over, because a TLXPinnedBlock holds pointers
  // into mem.
  int pins = 0;
  bool lent = false;
  // Own position in fImageInfo, renewed by ReindexLocked after a deletion, so a handle finds its
  // slot without a search.
  int index = 0;
  // Meaningful only while mem is set: the image's node in fToDiscardList, which lets it be moved
  // or erased without a search.
  std::list<TLXStoredImage*>::iterator lru;
};

namespace {

constexpr int kRead = 1, kWrite = 2;
constexpr uint64_t kMaxBlock = uint64_t(1) << 40;

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
// bytes.
int64_t rowLen(int width, int bits) { return ((int64_t)width * bits + 31) / 32 * 4; }

// A sequence cut short by the end of the text yields U+FFFD for its lead byte and decoding goes on
// with the next byte, so the loop does not read past the string.
std::u16string utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = (uint8_t)s[i];
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n > 1 && i + n <= s.size()) {
      // Drops the length bits of the lead byte: for n = 3 the mask is 0xFF >> 4 = 0x0F.
      c &= (0xFF >> (n + 1));
      for (int k = 1; k < n; ++k) c = (c << 6) | ((uint8_t)s[i + k] & 0x3F);
    } else if (n > 1) {
      c = 0xFFFD, n = 1;
    }
    i += n;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which gives the pair 0xD83D, 0xDE00.
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// A private backing file: created exclusively (no race with another process choosing the same
// name) and readable by its owner only; removed when the store is freed.
std::unique_ptr<TLXFileStream> createBackingFile(const std::string& descriptor, std::string& name) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::random_device rd;
  std::mt19937 rng(rd());
  std::uniform_int_distribution<uint32_t> dist(0, 0x7FFFFFFF);
  const std::string base = descriptor.empty() ? "~lxtemp" : descriptor;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", dist(rng));
    std::string path = (dir / (base + "-" + hex + ".tmp")).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a taken name is worth another try; other errors, such as a directory without write
      // access, would just repeat.
      if (errno == EEXIST) continue;
      return nullptr;
    }
    ::close(fd);
    // The descriptor only served to create the file; the stream opens it again by name. The
    // caller's name is set only once that worked, so a failed try leaves no path behind.
    auto f = std::make_unique<TLXFileStream>(path, fmOpenReadWrite);
    if (!f->IsOpen()) { ::unlink(path.c_str()); return nullptr; }
    name = path;
    return f;
  }
  return nullptr;
}

// The stream has a single position shared by its users, so each block transfer sets its own first.
bool writeAt(TLXStream& s, uint64_t pos, const void* p, uint64_t n) {
  s.SetPosition((int64_t)pos);
  return s.WriteAll(p, (int64_t)n);
}

bool readAt(TLXStream& s, uint64_t pos, void* p, uint64_t n) {
  s.SetPosition((int64_t)pos);
  return s.ReadExact(p, (int64_t)n);
}

// The byte order is fixed whatever the host: putLE(p, 0x1234, 2) stores 0x34, 0x12.
void putLE(uint8_t* p, uint64_t v, int n) { for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint64_t getLE(const uint8_t* p, int n) { uint64_t v = 0; for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i]; return v; }

}  // namespace

// ---- pinned blocks ----

TLXPinnedBlock& TLXPinnedBlock::operator=(TLXPinnedBlock&& o) noexcept {
  // Self-assignment is skipped because Release would drop the very pin being taken over. Otherwise
  // the pin moves without changing the count, and o is left empty so that it is given back once.
  if (this != &o) {
    Release();
    fOwner = o.fOwner; fImage = o.fImage; fBits = o.fBits; fPalette = o.fPalette; fAlpha = o.fAlpha;
    o.fOwner = nullptr; o.fImage = nullptr; o.fBits = o.fPalette = o.fAlpha = nullptr;
  }
  return *this;
}

void TLXPinnedBlock::Release() {
  if (fOwner && fImage) fOwner->Unpin(fImage);
  fOwner = nullptr;
  fImage = nullptr;
  fBits = fPalette = fAlpha = nullptr;
}

// ---- construction ----

TLXVirtualImageList::TLXVirtualImageList(const std::string& descriptor, bool useDisk)
    : fDescriptor(descriptor), fUseDisk(useDisk) {
  CreateBacking();
}

// Changes in mapped buffers are dropped, not written back, since the backing goes away as well.
TLXVirtualImageList::~TLXVirtualImageList() {
  std::lock_guard g(fLock);
  for (auto& im : fImageInfo) {
    delete[] im->mem;
    im->mem = nullptr;
  }
  fBacking.reset();
  if (!fFileName.empty()) ::unlink(fFileName.c_str());
}

// Replaces the backing and resets the space bookkeeping, but leaves the image records alone;
// LoadFromStream swaps those afterwards. Falling back to memory also clears fUseDisk, so later
// calls do not try the disk again.
bool TLXVirtualImageList::CreateBacking() {
  fBacking.reset();
  if (!fFileName.empty()) { ::unlink(fFileName.c_str()); fFileName.clear(); }
  if (fUseDisk) {
    if (auto f = createBackingFile(fDescriptor, fFileName)) {
      fBacking = std::move(f);
    } else {
      // No temporary file: keep the pixels in memory rather than lose them.
      fLastError = "cannot create the store's temporary file; using memory";
      fUseDisk = false;
    }
  }
  if (!fBacking) fBacking = std::make_unique<TLXMemoryStream>();
  fAllocationBlock = 262144;
  fSize = fAllocationBlock;
  fInsPos = 0;
  fLastVImageSize = 0;
  fFreeBlocks.clear();
  return fBacking->SetSize((int64_t)fSize);
}

int TLXVirtualImageList::MaxImagesInMemory() const { std::lock_guard g(fLock); return fMaxImagesInMemory; }
void TLXVirtualImageList::SetMaxImagesInMemory(int n) {
  std::lock_guard g(fLock);
  fMaxImagesInMemory = std::max(0, n);
  // One image above the limit is tolerated, matching MapLocked, which evicts down to the limit and
  // then adds its own. The loop ends early when only pinned images are left.
  while (fImagesInMemory > fMaxImagesInMemory + 1 && EvictOldestLocked()) {}
}
int TLXVirtualImageList::ImagesInMemory() const { std::lock_guard g(fLock); return fImagesInMemory; }
uint64_t TLXVirtualImageList::BackingSize() const { std::lock_guard g(fLock); return fSize; }
uint64_t TLXVirtualImageList::UsedSize() const { std::lock_guard g(fLock); return fInsPos; }

// Returns 0 for a shape that cannot be stored, which callers treat as failure. A block is the
// padded rows, 768 palette bytes for lx8p, then a flag byte and 8-bit rows for alpha: 5 x 2 at 24
// bits with alpha takes 32 + 1 + 16 = 49 bytes.
uint64_t TLXVirtualImageList::BlockSize(int w, int h, int bits, TLXPixelFormat pf, bool alpha) {
  if (w <= 0 || h <= 0 || bits <= 0 || bits > 64) return 0;
  uint64_t rows = (uint64_t)rowLen(w, bits);
  // Dividing the limit, instead of multiplying the rows first, keeps the test itself from
  // overflowing.
  if (rows > kMaxBlock / (uint64_t)h) return 0;
  uint64_t n = rows * (uint64_t)h;
  if (pf == lx8p) n += 768;
  if (alpha) {
    uint64_t a = (uint64_t)rowLen(w, 8) * (uint64_t)h;
    n += 1 + a;
  }
  return n > kMaxBlock ? 0 : n;
}

// Hashes the text as UTF-16 with the low byte first, so the value does not depend on the host's
// byte order. An empty text gives 0, for which GetImageByIdentifier finds nothing.
uint32_t TLXVirtualImageList::IdentifierHash(const std::string& text) {
  if (text.empty()) return 0;
  std::u16string u = utf8ToUtf16(text);
  std::vector<uint8_t> le(u.size() * 2);
  for (size_t i = 0; i < u.size(); ++i) { le[2 * i] = uint8_t(u[i]); le[2 * i + 1] = uint8_t(u[i] >> 8); }
  return LXMurmurHash2(le.data(), le.size(), LX_IDENTIFIER_SEED);
}

// ---- space ----

bool TLXVirtualImageList::AllocateBlockLocked(uint64_t n, uint64_t& pos) {
  // First fit among the holes (kept sorted and coalesced).
  for (auto it = fFreeBlocks.begin(); it != fFreeBlocks.end(); ++it) {
    if (it->second >= n) {
      pos = it->first;
      uint64_t rest = it->second - n;
      fFreeBlocks.erase(it);
      // The unused tail stays a hole: taking 40 bytes from a hole of 100 at 200 leaves 60 at 240.
      if (rest) fFreeBlocks[pos + n] = rest;
      return true;
    }
  }
  // A block larger than the growth step raises the step until the next reset. In a new store of
  // 262144 bytes, a first block of 300000 sets the step to 300000 and the size to 562144.
  if (n > fAllocationBlock) fAllocationBlock = n + fLastVImageSize;
  fLastVImageSize = n;
  if (fInsPos + n > fSize) {
    uint64_t newSize = fSize + fAllocationBlock;
    if (newSize < fInsPos + n) newSize = fInsPos + n;
    if (!fBacking->SetSize((int64_t)newSize)) {
      fLastError = "the store's backing file cannot grow";
      return false;
    }
    fSize = newSize;
  }
  // Space is taken from the end only when no hole fits. fInsPos does not move back when the last
  // block is freed; that block becomes a hole like the others.
  pos = fInsPos;
  fInsPos += n;
  return true;
}

// With holes of 100 bytes at 0 and at 200, freeing 100 bytes at 100 first absorbs the hole at 200,
// then joins the one at 0, leaving a single hole of 300. A position already listed is ignored.
void TLXVirtualImageList::FreeBlockLocked(uint64_t pos, uint64_t size) {
  if (!size) return;
  auto [it, ok] = fFreeBlocks.emplace(pos, size);
  if (!ok) return;
  auto next = std::next(it);
  if (next != fFreeBlocks.end() && it->first + it->second == next->first) {
    it->second += next->second;
    fFreeBlocks.erase(next);
  }
  if (it != fFreeBlocks.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      fFreeBlocks.erase(it);
    }
  }
}

// The new image starts unmapped, and its block still holds whatever the backing has there. The
// handle is the raw pointer; it survives growth of fImageInfo because only the unique_ptr objects
// move.
TLXStoreHandle TLXVirtualImageList::NewImageLocked(int w, int h, int bits, TLXPixelFormat pf, bool alpha) {
  if (pf <= lxNull || pf >= LX_PIXELFORMAT_COUNT) return nullptr;
  uint64_t n = BlockSize(w, h, bits, pf, alpha);
  uint64_t pos;
  if (!n || !AllocateBlockLocked(n, pos)) return nullptr;
  auto im = std::make_unique<TLXStoredImage>();
  im->pos = pos;
  im->size = n;
  im->width = w;
  im->height = h;
  im->bits = bits;
  im->pf = pf;
  im->hasAlpha = alpha;
  im->index = (int)fImageInfo.size();
  fImageInfo.push_back(std::move(im));
  return fImageInfo.back().get();
}

// Only extends the backing; fInsPos stays, so later allocations fill the new room without
// resizing. Palette and alpha bytes are not counted, and if the resize fails, AllocateBlockLocked
// still grows the store on demand.
void TLXVirtualImageList::PrepareSpaceFor(int width, int height, int bitCount, int imageCount) {
  std::lock_guard g(fLock);
  if (width <= 0 || height <= 0 || bitCount <= 0 || imageCount <= 0) return;
  uint64_t one = (uint64_t)rowLen(width, bitCount) * (uint64_t)height;
  if (one > kMaxBlock / (uint64_t)imageCount) return;
  uint64_t newSize = fSize + one * (uint64_t)imageCount;
  if (fBacking->SetSize((int64_t)newSize)) fSize = newSize;
}

// ---- mapping ----

void TLXVirtualImageList::TouchLocked(TLXStoredImage* im) {
  // Splicing within the list keeps im->lru valid. The back is the most recently used image, the
  // front the first candidate for eviction.
  fToDiscardList.splice(fToDiscardList.end(), fToDiscardList, im->lru);
}

bool TLXVirtualImageList::EvictOldestLocked() {
  for (auto it = fToDiscardList.begin(); it != fToDiscardList.end(); ++it) {
    if ((*it)->pins == 0) {
      // This erases the list node that the iterator stands on, so the loop must not advance
      // afterwards.
      UnmapLocked(*it);
      return true;
    }
  }
  return false;
}

void TLXVirtualImageList::UnmapLocked(TLXStoredImage* im) {
  if (!im->mem) return;
  if ((im->access & kWrite) && !writeAt(*fBacking, im->pos, im->mem, im->size))
    fLastError = "writing an image back to the store failed";
  delete[] im->mem;
  im->mem = nullptr;
  im->access = 0;
  fToDiscardList.erase(im->lru);
  --fImagesInMemory;
}

// Makes the block available in im->mem with at least the requested access. An unpinned mapping
// that lacks a right is unmapped, with its changes written back, and mapped anew; a pinned one
// must not move, so only its flags are widened.
bool TLXVirtualImageList::MapLocked(TLXStoredImage* im, int access) {
  if (im->mem && (im->access & access) != access) {
    if (im->pins) { im->access |= access; TouchLocked(im); return true; }
    UnmapLocked(im);
  }
  if (im->mem) {
    TouchLocked(im);
    return true;
  }
  // Evicting down to the limit before adding means at most one image above it afterwards, unless
  // pins prevent eviction. A limit of 0 therefore still allows the image in use.
  while (fImagesInMemory > fMaxImagesInMemory && EvictOldestLocked()) {}
  uint8_t* p = nullptr;
  // When memory is short, other images give up their buffers one by one until the allocation
  // succeeds or only pinned ones remain.
  for (;;) {
    p = new (std::nothrow) uint8_t[im->size];
    if (p || !EvictOldestLocked()) break;
  }
  if (!p) {
    fLastError = "no memory to map a stored image";
    return false;
  }
  if ((access & kRead) && !readAt(*fBacking, im->pos, p, im->size)) {
    delete[] p;
    fLastError = "reading a stored image failed";
    return false;
  }
  // A write-only mapping skips reading the backing, where a reused hole may still hold another
  // image's bytes, so it starts zeroed instead.
  if (!(access & kRead)) std::memset(p, 0, im->size);
  im->mem = p;
  im->access = access;
  fToDiscardList.push_back(im);
  im->lru = std::prev(fToDiscardList.end());
  ++fImagesInMemory;
  return true;
}

void TLXVirtualImageList::Unpin(TLXStoredImage* im) {
  std::lock_guard g(fLock);
  if (im->pins > 0) --im->pins;
}

// ---- pixel block <-> bitmap ----

bool TLXVirtualImageList::WriteBlockFromBitmapLocked(TLXStoredImage* im, TLXBitmap& bmp, uint8_t* dest) {
  const int64_t rl = rowLen(im->width, im->bits);
  const int64_t bytes = std::min<int64_t>(rl, bmp.RowLen());
  uint8_t* p = dest;
  // Rows are stored bottom-up, and the read side and GetImageBits depend on this layout. A missing
  // scanline aborts the copy, with dest possibly filled in part.
  for (int r = im->height - 1; r >= 0; --r, p += rl) {
    auto* src = static_cast<const uint8_t*>(bmp.GetScanline(r));
    if (!src) return false;
    std::memcpy(p, src, (size_t)bytes);
    // A stored row can be longer than the bitmap's; zeroing the surplus keeps leftover memory out
    // of the store and of saved streams.
    if (bytes < rl) std::memset(p + bytes, 0, (size_t)(rl - bytes));
  }
  if (im->pf == lx8p) {
    for (int i = 0; i < 256; ++i) {
      TRGB c = bmp.GetPalette(i);
      p[i * 3] = c.b; p[i * 3 + 1] = c.g; p[i * 3 + 2] = c.r;
    }
    p += 768;
  }
  if (im->hasAlpha) {
    TLXBitmap* a = bmp.AlphaChannelOpt();
    *p++ = a && a->Full() ? 1 : 0;
    const int64_t arl = rowLen(im->width, 8);
    for (int r = im->height - 1; r >= 0; --r, p += arl) {
      // Rows that the alpha channel cannot supply are stored as 255.
      auto* src = a ? static_cast<const uint8_t*>(a->GetScanline(r)) : nullptr;
      if (src) std::memcpy(p, src, (size_t)std::min<int64_t>(arl, a->RowLen()));
      else std::memset(p, 255, (size_t)arl);
    }
  }
  return true;
}

// Reverses WriteBlockFromBitmapLocked. It has no result of its own: GetBitmap and CopyToLXBitmap
// test IsEmpty() afterwards to notice a failed allocation.
void TLXVirtualImageList::ReadBitmapFromBlockLocked(TLXStoredImage* im, const uint8_t* src, TLXBitmap& bmp) {
  if (!bmp.Allocate(im->width, im->height, im->pf)) return;
  const int64_t rl = rowLen(im->width, im->bits);
  const int64_t bytes = std::min<int64_t>(rl, bmp.RowLen());
  const uint8_t* p = src;
  for (int r = im->height - 1; r >= 0; --r, p += rl) std::memcpy(bmp.GetScanline(r), p, (size_t)bytes);
  if (im->pf == lx8p) {
    for (int i = 0; i < 256; ++i) bmp.SetPalette(i, TRGB{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]});
    p += 768;
  }
  if (im->hasAlpha) {
    bool full = *p++ != 0;
    TLXBitmap* a = bmp.AlphaChannel();
    const int64_t arl = rowLen(im->width, 8);
    for (int r = im->height - 1; r >= 0; --r, p += arl)
      std::memcpy(a->GetScanline(r), p, (size_t)std::min<int64_t>(arl, a->RowLen()));
    a->SetFull(full);
  } else {
    // CopyToLXBitmap passes in the caller's bitmap, which may have had an alpha channel from
    // earlier content.
    bmp.RemoveAlphaChannel();
  }
}

// ---- adding ----

TLXStoreHandle TLXVirtualImageList::AddLXBitmap(TLXBitmap& bmp) {
  std::lock_guard g(fLock);
  if (bmp.IsEmpty()) return nullptr;
  TLXStoreHandle im = NewImageLocked(bmp.Width(), bmp.Height(), bmp.BitCount(), bmp.PixelFormat(), bmp.HasAlphaChannel());
  if (!im) return nullptr;
  // For now the pixels exist only in the mapping; eviction or SaveToStream brings them to the
  // backing.
  if (MapLocked(im, kWrite) && WriteBlockFromBitmapLocked(im, bmp, im->mem)) return im;
  DeleteLocked(im);
  return nullptr;
}

// Goes through a temporary buffer straight to the backing, so adding many images neither evicts
// mapped ones nor counts towards the memory limit.
TLXStoreHandle TLXVirtualImageList::AddLXBitmapNoMap(TLXBitmap& bmp) {
  std::lock_guard g(fLock);
  if (bmp.IsEmpty()) return nullptr;
  TLXStoreHandle im = NewImageLocked(bmp.Width(), bmp.Height(), bmp.BitCount(), bmp.PixelFormat(), bmp.HasAlphaChannel());
  if (!im) return nullptr;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[im->size]);
  if (buf && WriteBlockFromBitmapLocked(im, bmp, buf.get()) && writeAt(*fBacking, im->pos, buf.get(), im->size))
    return im;
  fLastError = "writing an image to the store failed";
  DeleteLocked(im);
  return nullptr;
}

TLXStoreHandle TLXVirtualImageList::AddBlankImage(int w, int h, int bits, TLXPixelFormat pf, bool alpha, bool mapNow) {
  std::lock_guard g(fLock);
  TLXStoreHandle im = NewImageLocked(w, h, bits, pf, alpha);
  // Mapping with kWrite alone gives a zeroed block. If it fails, the handle is still returned and
  // the next access tries to map again.
  if (im && mapNow) MapLocked(im, kWrite);
  return im;
}

// ---- lending ----

TLXVirtualImageList::Loan* TLXVirtualImageList::FindLoanLocked(TLXStoredImage* im) {
  for (auto& l : fBmpToRelease)
    if (l->image == im) return l.get();
  return nullptr;
}

TLXBitmap* TLXVirtualImageList::GetBitmap(TLXStoreHandle im) {
  std::lock_guard g(fLock);
  if (!im) return nullptr;
  // Borrowers of one image share a single bitmap and see each other's edits. Each successful
  // GetBitmap needs its own ReleaseBitmap; the last one destroys the bitmap, so the pointer must
  // not be used after it.
  if (Loan* l = FindLoanLocked(im)) {
    ++l->count;
    return l->bitmap.get();
  }
  if (!MapLocked(im, kRead)) return nullptr;
  auto bmp = std::make_unique<TLXBitmap>();
  ReadBitmapFromBlockLocked(im, im->mem, *bmp);
  if (bmp->IsEmpty()) return nullptr;
  im->lent = true;
  fBmpToRelease.push_back(std::make_unique<Loan>(Loan{im, std::move(bmp), 1}));
  return fBmpToRelease.back()->bitmap.get();
}

void TLXVirtualImageList::ReleaseBitmap(TLXBitmap* bitmap, bool changed) {
  std::lock_guard g(fLock);
  for (size_t i = 0; i < fBmpToRelease.size(); ++i) {
    Loan& l = *fBmpToRelease[i];
    if (l.bitmap.get() != bitmap) continue;
    // A loan whose image was deleted meanwhile has nowhere to write back to.
    if (changed && l.image) CopyFromLXBitmapLocked(l.image, *l.bitmap);
    if (--l.count <= 0) {
      if (l.image) l.image->lent = false;
      fBmpToRelease.erase(fBmpToRelease.begin() + (ptrdiff_t)i);
    }
    return;
  }
}

// ---- copying ----

bool TLXVirtualImageList::CopyToLXBitmap(TLXStoreHandle im, TLXBitmap& bmp) {
  std::lock_guard g(fLock);
  if (!im) return false;
  // An image on loan is copied from the lent bitmap, which may carry edits not yet written back.
  if (Loan* l = FindLoanLocked(im)) {
    bmp.Assign(*l->bitmap);
    return true;
  }
  if (!MapLocked(im, kRead)) return false;
  ReadBitmapFromBlockLocked(im, im->mem, bmp);
  return !bmp.IsEmpty();
}

bool TLXVirtualImageList::CopyFromLXBitmapLocked(TLXStoredImage* im, TLXBitmap& bmp) {
  if (bmp.IsEmpty()) return false;
  bool alpha = bmp.HasAlphaChannel();
  if (bmp.Width() != im->width || bmp.Height() != im->height || bmp.BitCount() != im->bits ||
      bmp.PixelFormat() != im->pf || alpha != im->hasAlpha) {
    uint64_t n = BlockSize(bmp.Width(), bmp.Height(), bmp.BitCount(), bmp.PixelFormat(), alpha);
    // A new shape moves the block and frees the mapping, which pointers held by a TLXPinnedBlock
    // could not survive, so a pinned image refuses it. A bitmap of the same shape is still
    // accepted and overwrites the pixels in place.
    if (!n || im->pins) return false;
    // The old block goes back to the free list, so repeated edits do not grow the store.
    if (im->mem) {
      delete[] im->mem;
      im->mem = nullptr;
      fToDiscardList.erase(im->lru);
      --fImagesInMemory;
    }
    FreeBlockLocked(im->pos, im->size);
    uint64_t pos;
    if (!AllocateBlockLocked(n, pos)) return false;
    im->pos = pos;
    im->size = n;
    im->width = bmp.Width();
    im->height = bmp.Height();
    im->bits = bmp.BitCount();
    im->pf = bmp.PixelFormat();
    im->hasAlpha = alpha;
  }
  if (!MapLocked(im, kRead | kWrite)) return false;
  return WriteBlockFromBitmapLocked(im, bmp, im->mem);
}

bool TLXVirtualImageList::CopyFromLXBitmap(TLXStoreHandle im, TLXBitmap& bmp) {
  std::lock_guard g(fLock);
  return im && CopyFromLXBitmapLocked(im, bmp);
}

// Returns an empty block on failure. The pin keeps the mapping from being evicted until the block
// is released, and kWrite is requested because the caller may change pixels through the pointers.
TLXPinnedBlock TLXVirtualImageList::GetImageBits(TLXStoreHandle im) {
  std::lock_guard g(fLock);
  TLXPinnedBlock b;
  if (!im || !MapLocked(im, kRead | kWrite)) return b;
  ++im->pins;
  b.fOwner = this;
  b.fImage = im;
  b.fBits = im->mem;
  uint8_t* p = im->mem + (uint64_t)rowLen(im->width, im->bits) * (uint64_t)im->height;
  if (im->pf == lx8p) { b.fPalette = p; p += 768; }
  // A flag of 1 records that the alpha channel was marked Full; fAlpha then stays null. Otherwise
  // the alpha rows begin right after the flag byte.
  if (im->hasAlpha && *p == 0) b.fAlpha = p + 1;
  return b;
}

// ---- queries ----

int TLXVirtualImageList::GetImageCount() const { std::lock_guard g(fLock); return (int)fImageInfo.size(); }
int TLXVirtualImageList::GetImageWidth(TLXStoreHandle im) const { std::lock_guard g(fLock); return im ? im->width : 0; }
int TLXVirtualImageList::GetImageHeight(TLXStoreHandle im) const { std::lock_guard g(fLock); return im ? im->height : 0; }
int TLXVirtualImageList::GetImageBitCount(TLXStoreHandle im) const { std::lock_guard g(fLock); return im ? im->bits : 0; }
TLXPixelFormat TLXVirtualImageList::GetImagePixelFormat(TLXStoreHandle im) const { std::lock_guard g(fLock); return im ? im->pf : lxNull; }
bool TLXVirtualImageList::GetImageHasAlpha(TLXStoreHandle im) const { std::lock_guard g(fLock); return im && im->hasAlpha; }

int TLXVirtualImageList::FindImageIndex(TLXStoreHandle im) const {
  std::lock_guard g(fLock);
  if (!im) return -1;
  // The slot must hold this very image, so a handle from another store gives -1 and not a position
  // that belongs to something else.
  int i = im->index;
  if (i >= 0 && i < (int)fImageInfo.size() && fImageInfo[i].get() == im) return i;
  return -1;
}

TLXStoreHandle TLXVirtualImageList::GetImageFromIndex(int index) const {
  std::lock_guard g(fLock);
  if (index < 0 || index >= (int)fImageInfo.size()) return nullptr;
  return fImageInfo[index].get();
}

void TLXVirtualImageList::SetImageIdentifier(TLXStoreHandle im, const std::string& text) {
  std::lock_guard g(fLock);
  if (!im) return;
  im->idHash = IdentifierHash(text);
  im->idText = text;
}

TLXStoreHandle TLXVirtualImageList::GetImageByIdentifier(const std::string& text) const {
  std::lock_guard g(fLock);
  uint32_t h = IdentifierHash(text);
  // Images without an identifier carry hash 0 and an empty text, so a search for 0 would wrongly
  // return the first of them.
  if (!h) return nullptr;
  for (auto& im : fImageInfo) {
    // Images restored from a stream know only the hash; others confirm it with the text.
    if (im->idHash == h && (im->idText.empty() || im->idText == text)) return im.get();
  }
  return nullptr;
}

uint32_t TLXVirtualImageList::GetImageIdentifierHash(TLXStoreHandle im) const {
  std::lock_guard g(fLock);
  return im ? im->idHash : 0;
}

// ---- removing ----

void TLXVirtualImageList::ReindexLocked() {
  for (size_t i = 0; i < fImageInfo.size(); ++i) fImageInfo[i]->index = (int)i;
}

// The loan is detached, the buffer freed and the space returned while im still exists, because
// erasing its record destroys it. Later images then move down one slot, hence the reindexing.
void TLXVirtualImageList::DeleteLocked(TLXStoredImage* im) {
  int i = im->index;
  if (i < 0 || i >= (int)fImageInfo.size() || fImageInfo[i].get() != im) return;
  // A lent bitmap stays valid for its borrower; only its link to this image ends.
  if (Loan* l = FindLoanLocked(im)) l->image = nullptr;
  if (im->mem) {
    delete[] im->mem;
    im->mem = nullptr;
    fToDiscardList.erase(im->lru);
    --fImagesInMemory;
  }
  FreeBlockLocked(im->pos, im->size);
  fImageInfo.erase(fImageInfo.begin() + i);
  ReindexLocked();
  // With no image left, the holes and the grown size can be given up together.
  if (fImageInfo.empty()) ResetLocked();
}

// May run only when no image is stored, since it declares the whole backing free for new blocks.
void TLXVirtualImageList::ResetLocked() {
  fFreeBlocks.clear();
  fAllocationBlock = 262144;
  fLastVImageSize = 0;
  fSize = fAllocationBlock;
  fInsPos = 0;
  fBacking->SetSize((int64_t)fSize);
}

void TLXVirtualImageList::Delete(TLXStoreHandle im) {
  std::lock_guard g(fLock);
  if (im) DeleteLocked(im);
}

void TLXVirtualImageList::Clear() {
  std::lock_guard g(fLock);
  for (auto& l : fBmpToRelease) l->image = nullptr;
  // The records do not free their buffers themselves, so this has to come before
  // fImageInfo.clear().
  for (auto& im : fImageInfo) delete[] im->mem;
  fImageInfo.clear();
  fToDiscardList.clear();
  fImagesInMemory = 0;
  ResetLocked();
}

// ---- streams ----

bool TLXVirtualImageList::SaveToStream(TLXStream& s, const TLXProgressEvent& onProgress, void* sender) {
  std::lock_guard g(fLock);
  // Write every mapped block back first so the backing stream holds the current pixels.
  for (auto* im : fToDiscardList) {
    if (im->access & kWrite) {
      if (!writeAt(*fBacking, im->pos, im->mem, im->size)) return false;
      im->access &= ~kWrite;
      im->access |= kRead;
    }
  }
  const std::string magic = "VIRTUALIMAGELIST";
  // Length of the magic, the magic, version and record count: 25 bytes, numbers in little-endian
  // order.
  uint8_t hdr[4 + 16 + 1 + 4];
  putLE(hdr, magic.size(), 4);
  std::memcpy(hdr + 4, magic.data(), 16);
  hdr[20] = 1;
  putLE(hdr + 21, fImageInfo.size(), 4);
  if (!s.WriteAll(hdr, sizeof hdr)) return false;
  uint64_t running = 0;
  for (auto& im : fImageInfo) {
    // Zeroed so that bytes no field uses have the same value in every stream.
    uint8_t r[48] = {};
    // Positions are written packed, as the blocks follow in record order; no process state.
    putLE(r, running, 8);
    putLE(r + 8, im->size, 8);
    r[21] = im->hasAlpha ? 1 : 0;
    putLE(r + 24, (uint32_t)im->width, 4);
    putLE(r + 28, (uint32_t)im->height, 4);
    putLE(r + 32, (uint32_t)im->bits, 4);
    r[36] = (uint8_t)im->pf;
    putLE(r + 40, im->idHash, 4);
    if (!s.WriteAll(r, 48)) return false;
    // Images of 49 and 100 bytes get positions 0 and 49, wherever their blocks lie in the backing.
    running += im->size;
  }
  std::vector<uint8_t> buf;
  int last = -1;
  const size_t n = fImageInfo.size();
  for (size_t i = 0; i < n; ++i) {
    TLXStoredImage* im = fImageInfo[i].get();
    int per = (int)(i * 100 / n);
    if (onProgress && per != last) { onProgress(sender, per); last = per; }
    for (uint64_t done = 0; done < im->size;) {
      // Copying at most 1 MiB at a time lets a large unmapped image be saved without mapping it or
      // evicting others.
      uint64_t chunk = std::min<uint64_t>(im->size - done, 1 << 20);
      buf.resize(chunk);
      if (im->mem) std::memcpy(buf.data(), im->mem + done, chunk);
      else if (!readAt(*fBacking, im->pos + done, buf.data(), chunk)) return false;
      if (!s.WriteAll(buf.data(), (int64_t)chunk)) return false;
      done += chunk;
    }
  }
  return true;
}

bool TLXVirtualImageList::LoadFromStream(TLXStream& s, const TLXProgressEvent& onProgress, void* sender) {
  std::lock_guard g(fLock);
  uint8_t len4[4];
  if (!s.ReadExact(len4, 4)) return false;
  uint64_t mlen = getLE(len4, 4);
  if (mlen != 16) return false;
  char magic[16];
  if (!s.ReadExact(magic, 16) || std::memcmp(magic, "VIRTUALIMAGELIST", 16) != 0) return false;
  uint8_t ver;
  uint8_t cnt[4];
  if (!s.ReadExact(&ver, 1) || !s.ReadExact(cnt, 4)) return false;
  // Only version 1 exists; a later one may lay its records out differently.
  if (ver != 1) {
    fLastError = "store stream: unknown version";
    return false;
  }
  int32_t count = (int32_t)getLE(cnt, 4);
  if (count <= 0) return true;
  int64_t remaining = s.Remaining();
  // A record takes 48 bytes, so this bounds the number of records by the data present; the product
  // is formed in 64 bits and cannot overflow.
  if ((int64_t)count * 48 > remaining) {
    fLastError = "store stream: more records than bytes";
    return false;
  }
  // Every record is checked before anything changes: a damaged or crafted stream must not
  // make later reads run past a block or grow the store without bound.
  std::vector<std::unique_ptr<TLXStoredImage>> recs;
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t r[48];
    if (!s.ReadExact(r, 48)) return false;
    auto im = std::make_unique<TLXStoredImage>();
    im->size = getLE(r + 8, 8);
    im->hasAlpha = r[21] != 0;
    im->width = (int32_t)getLE(r + 24, 4);
    im->height = (int32_t)getLE(r + 28, 4);
    im->bits = (int32_t)getLE(r + 32, 4);
    im->pf = (TLXPixelFormat)r[36];
    im->idHash = (uint32_t)getLE(r + 40, 4);
    // The range tests must come first, because pf then serves as an index into LXPixelFormatBits.
    if (im->pf <= lxNull || im->pf >= LX_PIXELFORMAT_COUNT || im->bits != LXPixelFormatBits[im->pf]) {
      fLastError = "store stream: invalid pixel format";
      return false;
    }
    // The same size limits as every image reader: a record may not claim a giant image.
    const TLXReadLimits& lim = LXGlobalSettings().Limits;
    if (im->width <= 0 || im->height <= 0 || im->width > lim.MaxWidth || im->height > lim.MaxHeight ||
        (int64_t)im->width * im->height > lim.MaxPixels || r[21] > 1) {
      fLastError = "store stream: image size or flags out of range";
      return false;
    }
    // Mapping and copying derive their offsets from the shape, so the recorded size has to equal
    // BlockSize exactly.
    uint64_t expect = BlockSize(im->width, im->height, im->bits, im->pf, im->hasAlpha);
    if (!expect || expect != im->size) {
      fLastError = "store stream: block size does not match the image";
      return false;
    }
    // The position in the record is not used; blocks follow in record order, so the running total
    // gives it.
    im->pos = total;
    total += im->size;
    if (total > (uint64_t)remaining) {
      fLastError = "store stream: blocks longer than the stream";
      return false;
    }
    im->index = i;
    recs.push_back(std::move(im));
  }
  // Build the new content beside the old one; swap only when the copy succeeded.
  std::unique_ptr<TLXStream> old = std::move(fBacking);
  std::string oldName = fFileName;
  // Cleared so that CreateBacking does not unlink the old file, which is needed again if loading
  // fails.
  fFileName.clear();
  // The backing store grows as the data arrives (a compressed stream only bounds its length),
  // and is sized to the total once every byte is there.
  if (!CreateBacking()) {
    fBacking = std::move(old);
    fFileName = oldName;
    return false;
  }
  std::vector<uint8_t> buf(196607);
  fBacking->SetPosition(0);
  uint64_t done = 0;
  int last = -1;
  while (done < total) {
    uint64_t chunk = std::min<uint64_t>(buf.size(), total - done);
    if (!s.ReadExact(buf.data(), (int64_t)chunk) || !fBacking->WriteAll(buf.data(), (int64_t)chunk)) {
      if (!fFileName.empty()) ::unlink(fFileName.c_str());
      fBacking = std::move(old);
      fFileName = oldName;
      return false;
    }
    done += chunk;
    // Progress counts whole steps of 10 MiB: with 20 of 35 MiB done it is 2 * 100 / 3 = 66. The
    // max avoids a zero divisor for stores below one step, which report nothing.
    int per = (int)(done / (10u << 20) * 100 / std::max<uint64_t>(1, total / (10u << 20)));
    if (onProgress && total >= (10u << 20) && per != last) { onProgress(sender, std::min(per, 100)); last = per; }
  }
  // CreateBacking set the size to 262144, so a small store shrinks here: 1000 bytes of blocks
  // leave a size of 1001, which fSize repeats below, with fInsPos at 1000.
  if (!fBacking->SetSize((int64_t)total + 1)) {
    if (!fFileName.empty()) ::unlink(fFileName.c_str());
    fBacking = std::move(old);
    fFileName = oldName;
    return false;
  }
  // No step from here on reports failure, so the old images can go. Their loans lose the link,
  // which makes a later ReleaseBitmap write nothing back; the new images start unmapped and are
  // read on first use.
  for (auto& l : fBmpToRelease) l->image = nullptr;
  for (auto& im : fImageInfo) delete[] im->mem;
  fImageInfo = std::move(recs);
  fToDiscardList.clear();
  fImagesInMemory = 0;
  fFreeBlocks.clear();
  fSize = total + 1;
  fInsPos = total;
  // The old stream is destroyed before its file is removed by name.
  old.reset();
  if (!oldName.empty()) ::unlink(oldName.c_str());
  return true;
}
