/*
 * Edits TIFF files at the level of tags: pages are loaded as entry lists sorted by tag, changed in
 * memory and written back with new offsets. TReader pulls strips, tiles, tables and nested IFDs
 * into the entries, so a page no longer needs the stream it came from; TWriter puts them out again
 * and works out offsets and byte counts afresh. Plain values stay as raw bytes in the order told
 * by fBigEndian, and CopyTag converts them between handlers that differ. LXInjectTIFFEXIF builds a
 * small parameters-only TIFF, reads it with one handler and copies chosen tags into the handler
 * holding the target.
 */
#include "codecs/tiff/tiff_handler.h"
#include "codecs/common/exif.h"
#include "codecs/common/tiff_ifd.h"
#include "codecs/tiff/tiff_page.h"
#include "model/lxdefs.h"
#include "platform/file_replace.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// These tags point to a single IFD, which is carried as Entry::Sub. SubIFDs may hold several
// chains and go through SubChains instead.
bool isNested(uint16_t tag) { return tag == tagExifIFD || tag == tagGPSIFD || tag == tagInteropIFD; }
// The byte-count companion of an offset tag (0: lengths computed from the data).
int companion(uint16_t tag) {
  // A positive result is the tag that holds the lengths. -1 marks the table tags, whose block
  // lengths are fixed or read from the data, and 0 means that the tag carries no blocks. Callers
  // test for != 0 to recognise a block tag and > 0 to look for a count tag.
  switch (tag) {
    case tagStripOffsets: return tagStripByteCounts;
    case tagTileOffsets: return tagTileByteCounts;
    case tagJPEGIFOffset: return tagJPEGIFByteCount;
    case tagJPEGQTables: case tagJPEGDCTables: case tagJPEGACTables: return -1;
    default: return 0;
  }
}

// Gathers n bytes, at most 8, into an unsigned number. No sign is extended here, so callers cast
// to the signed width they need.
uint64_t getU(const uint8_t* p, int n, bool big) {
  uint64_t v = 0;
  if (!big) for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  else for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
// Appends the low n bytes of v: 0x1234 with n = 2 becomes 12 34 when big is set and 34 12
// otherwise.
void putU(std::vector<uint8_t>& o, uint64_t v, int n, bool big) {
  for (int i = 0; i < n; ++i) o.push_back((uint8_t)(v >> (big ? 8 * (n - 1 - i) : 8 * i)));
}

void swapValues(std::vector<uint8_t>& b, int type) {
  int sz = LXTIFFTypeSize(type);
  // A rational is two 32-bit numbers, so each half is turned on its own; reversing all 8 bytes
  // would also exchange numerator and denominator.
  if (type == ttRational || type == ttSRational) sz = 4;
  if (sz <= 1) return;
  for (size_t i = 0; i + sz <= b.size(); i += sz) std::reverse(b.begin() + i, b.begin() + i + sz);
}

// Turns the byte order of a whole entry tree. The list passed in is changed in place, but nested
// lists are held by shared pointers that another page or handler may also hold, so each is copied
// before it is swapped.
void swapEntries(std::vector<TLXTIFFHandler::Entry>& es) {
  for (auto& e : es) {
    swapValues(e.Bytes, e.Type);
    if (e.Sub) {
      auto copy = std::make_shared<std::vector<TLXTIFFHandler::Entry>>(*e.Sub);
      swapEntries(*copy);
      e.Sub = copy;
    }
    for (auto& chain : e.SubChains)
      for (auto& ifd : chain) {
        auto copy = std::make_shared<std::vector<TLXTIFFHandler::Entry>>(*ifd);
        swapEntries(*copy);
        ifd = copy;
      }
  }
}

// SubIFD chains carried per page: enough for every real file, bounded for hostile ones.
constexpr size_t kMaxSubChains = 256, kMaxChainLength = 1024, kMaxSubReads = 1 << 16;

// Loads the IFDs of one stream into entries that own their data. One reader serves all pages of
// the stream.
struct TReader {
  TLXStream& s;
  TLXTIFFHeader h;
  // Offsets of the IFDs entered so far on the current page. An IFD that leads back to itself is
  // refused instead of being followed without end.
  std::set<uint64_t> visited;
  size_t subReads = 0;  // IFDs read for SubIFD chains: shared ones are read again, so this is bounded

  bool readIFD(uint64_t off, int depth, std::vector<TLXTIFFHandler::Entry>& out) {
    // Pages start at depth 0, so nesting goes down to depth 4. The offset is marked before the
    // entries are read, which is what stops an IFD from nesting itself.
    if (depth > 4 || !visited.insert(off).second) return false;
    TLXTIFFIFDReader r;
    if (!r.ReadIFD(s, h, off)) return false;
    const bool big = !h.LittleEndian;
    const int64_t size = s.Size() - h.Base;
    for (const TLXTIFFEntry& e : r.Entries) {
      // Entry::Count has 32 bits; a larger count would be cut short by the cast below, so the tag
      // is left out.
      if (e.Count > 0xFFFFFFFFull) continue;
      TLXTIFFHandler::Entry x;
      x.Tag = e.Tag;
      x.Type = e.Type;
      x.Count = (uint32_t)e.Count;
      if (e.Tag == 288 || e.Tag == 289) continue;  // free lists describe the old file's layout only
      if (e.Tag == tagSubIFDs) {
        // Each value starts a chain of IFDs. Chains may share IFDs, so each is walked with
        // what was visited before it, not what other chains visited.
        const auto starts = r.ReadIntegers(s, e.Tag, kMaxSubChains);
        const std::set<uint64_t> before = visited;
        for (int64_t o : starts) {
          std::vector<std::shared_ptr<std::vector<TLXTIFFHandler::Entry>>> chain;
          uint64_t at = o > 0 ? (uint64_t)o : 0;
          // Three things end a chain: a next offset of 0, the length limit and the budget of
          // reads. An IFD that cannot be read also ends it, but those already collected are kept.
          while (at && chain.size() < kMaxChainLength && ++subReads <= kMaxSubReads) {
            auto ifd = std::make_shared<std::vector<TLXTIFFHandler::Entry>>();
            if (!readIFD(at, depth + 1, *ifd)) break;
            chain.push_back(ifd);
            // readIFD hands back only the entries, so the IFD is read a second time to learn where
            // the next one lies.
            TLXTIFFIFDReader next;
            at = next.ReadIFD(s, h, at) ? next.NextIFD : 0;
          }
          visited = before;
          if (chain.empty()) continue;
          x.SubChains.push_back(std::move(chain));
          // Recorded together with the chain, so that ReadOffsets[k] belongs to SubChains[k] even
          // when an earlier start was skipped.
          x.ReadOffsets.push_back((uint64_t)o);
        }
        if (x.SubChains.empty()) continue;
        x.Type = e.Type == ttLongOffset ? ttLongOffset : ttLong;
        // Counts the chains that were kept, not the values in the file, because the writer emits
        // one offset for each chain.
        x.Count = (uint32_t)x.SubChains.size();
        out.push_back(std::move(x));
        continue;
      }
      if (isNested(e.Tag)) {
        const int64_t o = r.ReadInteger(s, e.Tag, 0);
        auto sub = std::make_shared<std::vector<TLXTIFFHandler::Entry>>();
        // A pointer to an IFD that cannot be read is dropped along with its tag; otherwise the
        // written file would hold an offset into the old layout.
        if (o <= 0 || !readIFD((uint64_t)o, depth + 1, *sub)) continue;
        x.Sub = sub;
        x.Type = ttLong;
        x.Count = 1;
        x.ReadOffsets.push_back((uint64_t)o);
        out.push_back(std::move(x));
        continue;
      }
      // For offset tags the data behind each offset is loaded as a block. The offsets themselves
      // lose their meaning as soon as the page is written elsewhere.
      const int comp = companion(e.Tag);
      if (comp != 0) {
        auto offs = r.ReadIntegers(s, e.Tag, 1u << 24);
        auto cnts = comp > 0 ? r.ReadIntegers(s, (uint16_t)comp, 1u << 24) : std::vector<int64_t>{};
        if (offs.empty()) continue;
        bool usable = true;
        for (size_t i = 0; i < offs.size() && usable; ++i) {
          uint64_t len;
          if (comp > 0) {
            // Only the JPEG interchange stream may lack a length: it is then taken to run to the
            // end of the data. A strip or tile without a byte count makes the whole tag unusable.
            if (i >= cnts.size()) { usable = e.Tag == tagJPEGIFOffset; len = usable ? (uint64_t)(size - std::min<int64_t>(size, offs[i])) : 0; }
            else len = (uint64_t)std::max<int64_t>(0, cnts[i]);
          } else if (e.Tag == tagJPEGQTables) {
            // A quantisation table has 64 one-byte values and no length field.
            len = 64;
          } else {
            // A Huffman table starts with 16 counts, one for each code length, followed by as many
            // symbols as the counts add up to. Counts with a sum of 12 give a block of 16 + 12 =
            // 28 bytes.
            uint8_t counts[16] = {};
            s.SetPosition(h.Base + offs[i]);
            len = s.Read(counts, 16) == 16 ? 16 : 0;
            for (uint8_t c : counts) len += c;
          }
          // The order of the tests matters: once the offset is known to lie within 0 and size, the
          // subtraction cannot wrap, and comparing len with the remainder avoids a sum that could
          // overflow. It also bounds the allocation below by the size of the stream.
          if (offs[i] < 0 || (uint64_t)offs[i] > (uint64_t)size || len > (uint64_t)size - (uint64_t)offs[i]) { usable = false; break; }
          std::vector<uint8_t> blk((size_t)len);
          s.SetPosition(h.Base + offs[i]);
          if (len && !s.ReadExact(blk.data(), (int64_t)len)) { usable = false; break; }
          x.Blocks.push_back(std::move(blk));
          x.ReadOffsets.push_back((uint64_t)offs[i]);
        }
        if (!usable) continue;  // drop a tag whose blocks cannot be had
        x.Type = ttLong;
        x.Count = (uint32_t)x.Blocks.size();
        out.push_back(std::move(x));
        continue;
      }
      x.Bytes = r.ReadRaw(s, e, 1ull << 30);
      // A value that could not be read in full is left out, so the entries kept here have as many
      // bytes as type and count call for.
      if (x.Bytes.size() != e.ByteSize()) continue;
      (void)big;
      out.push_back(std::move(x));
    }
    // Old-style JPEG: the strips go when they all lie inside the interchange stream.
    auto find = [&](uint16_t t) { return std::find_if(out.begin(), out.end(), [&](auto& e) { return e.Tag == t; }); };
    // Keeping such strips would store the same bytes twice. The tables go with them, and TWriter
    // later derives a new StripOffsets from the start-of-scan inside the stream.
    if (r.ReadInteger(s, tagCompression, 1) == 6 && find(tagJPEGIFOffset) != out.end() && find(tagStripOffsets) != out.end()) {
      const int64_t jif = r.ReadInteger(s, tagJPEGIFOffset, 0), jl = r.ReadInteger(s, tagJPEGIFByteCount, 0);
      // Without a positive length there is no range to test the strips against, so they are kept.
      bool inside = jl > 0;
      for (auto o : r.ReadIntegers(s, tagStripOffsets)) if (o < jif || o >= jif + jl) inside = false;
      if (inside)
        out.erase(std::remove_if(out.begin(), out.end(), [](auto& e) {
          return e.Tag == tagStripOffsets || e.Tag == tagStripByteCounts || e.Tag == tagJPEGQTables ||
                 e.Tag == tagJPEGDCTables || e.Tag == tagJPEGACTables;
        }), out.end());
    }
    // Puts entries that a file holds out of order into tag order, the order that Put and
    // ChangeTagCode also keep. Equal tags stay in file order, and FindTag finds the first of them.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.Tag < b.Tag; });
    return true;
  }
};

// Writes entry trees to a stream that begins with the TIFF header, so stream positions serve
// directly as TIFF offsets. A failure clears ok and stays there through the nested calls; callers
// test it after writeIFD.
struct TWriter {
  TLXStream& s;
  bool big;
  bool ok = true;

  uint64_t here() { return (uint64_t)s.Position(); }
  // Writes the blocks and nested IFDs of es, then the IFD; returns its offset.
  uint64_t writeIFD(const std::vector<TLXTIFFHandler::Entry>& es, uint64_t* nextField) {
    TLXTIFFIFDWriter w(s, 0, !big, false);
    uint64_t jifPos = 0, jifLen = 0;
    for (const auto& e : es) {
      if (e.Sub) {
        // The nested IFD is written before its parent, because the parent's entry needs the
        // finished offset.
        const uint64_t off = writeIFD(*e.Sub, nullptr);
        w.AddInt(e.Tag, ttLong, off);
      } else if (!e.SubChains.empty()) {
        std::vector<uint64_t> starts;
        for (const auto& chain : e.SubChains) {
          // Position of the next-IFD field of the IFD written last. The first IFD of a chain is
          // reached through the tag; each later one is linked by patching this field.
          uint64_t field = 0;
          for (size_t k = 0; k < chain.size(); ++k) {
            uint64_t next = 0;
            const uint64_t off = writeIFD(*chain[k], &next);
            if (k == 0) starts.push_back(off);
            else LXTIFFPatchOffset(s, 0, field, off, !big, false);
            field = next;
          }
        }
        w.AddInts(e.Tag, e.Type, starts);
      } else if (!e.Blocks.empty() || companion(e.Tag) != 0) {
        std::vector<uint64_t> offs;
        for (const auto& b : e.Blocks) {
          // Taken before the write, so it is the start of the block. An empty block still gets an
          // offset, which keeps offsets and byte counts equal in number.
          offs.push_back(here());
          if (!b.empty() && !s.WriteAll(b.data(), (int64_t)b.size())) ok = false;
        }
        // Remembered for the old-style JPEG step below. The header fills the start of the stream,
        // so a real position is not 0 and jifPos = 0 can mean that there is none.
        if (e.Tag == tagJPEGIFOffset && !e.Blocks.empty()) { jifPos = offs[0]; jifLen = e.Blocks[0].size(); }
        w.AddInts(e.Tag, ttLong, offs);
        // The counts come from the sizes of the blocks, and a count entry read from the file is
        // passed over below. Both therefore agree whatever the file said.
        if (companion(e.Tag) > 0 && !w.HasTag((uint16_t)companion(e.Tag))) {
          std::vector<uint64_t> n;
          for (const auto& b : e.Blocks) n.push_back(b.size());
          w.AddInts((uint16_t)companion(e.Tag), ttLong, n);
        }
      } else if (e.Tag == tagStripByteCounts || e.Tag == tagTileByteCounts || e.Tag == tagJPEGIFByteCount) {
        // Written with their offsets, from the blocks themselves.
      } else {
        w.AddRawEntry(e.Tag, e.Type, e.Count, e.Bytes);
      }
    }
    // An old-style JPEG page without strips gets StripOffsets at its start-of-scan, typed LONG in
    // its sorted place, so that libtiff reads the page.
    if (jifPos && !w.HasTag(tagStripOffsets)) {
      // Position of FF DA inside the interchange stream.
      const TLXTIFFHandler::Entry* jif = nullptr;
      for (const auto& e : es) if (e.Tag == tagJPEGIFOffset) jif = &e;
      const auto& b = jif->Blocks[0];
      for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {
          // With the stream at 1000, 500 bytes long and the marker at index 120, the strip starts
          // at 1120 and has 380 bytes. The search stops at the first marker.
          w.AddInt(tagStripOffsets, ttLong, jifPos + i);
          w.AddInt(tagStripByteCounts, ttLong, jifLen - i);
          break;
        }
    }
    // Comes last: by now all data and nested IFDs are in the stream and their offsets are known.
    // nextField receives the place where the caller can link a following IFD.
    const uint64_t pos = w.Write(0, nextField);
    if (!w.Ok()) ok = false;
    return pos;
  }
};

}  // namespace

// Shared by reading and inserting. The new pages are collected in a local list first, so a false
// return or an exception on the way leaves the pages already held untouched.
bool TLXTIFFHandler::ReadInto(TLXStream& s, int pageIndex, bool replace) {
  TLXTIFFHeader h;
  const int64_t start = s.Position();
  uint8_t sig[4] = {};
  if (s.Read(sig, 4) != 4 || !((sig[0] == 'I' && sig[1] == 'I') || (sig[0] == 'M' && sig[1] == 'M'))) return false;
  s.SetPosition(start);
  const bool bigEndian = sig[0] == 'M';
  // The two bytes after the order mark, read in that order: 2B 00 after II and 00 2B after MM both
  // give 43.
  const int ver = bigEndian ? (sig[2] << 8 | sig[3]) : (sig[3] << 8 | sig[2]);
  if (ver == 43) throw ELXException("BigTIFF unsupported by TLXTIFFHandler");
  if (!LXTIFFReadHeader(s, h)) return false;
  // Entries of all pages share the one fBigEndian, so pages of the other order cannot join them.
  // An empty handler has no such tie and takes over the order of the stream.
  if (!replace && !fPages.empty() && bigEndian != fBigEndian)
    throw ELXException("BigEndian files cannot be merged with LittleEndian content");
  std::vector<Page> pages;
  TReader r{s, h, {}};
  for (uint64_t off : LXTIFFWalkChain(s, h)) {
    Page p;
    // Different pages may share a nested IFD, so each page starts with nothing visited. subReads
    // is not reset: its limit holds for the whole stream.
    r.visited.clear();
    if (r.readIFD(off, 0, p)) pages.push_back(std::move(p));
  }
  if (replace) {
    fPages.clear();
    fBigEndian = bigEndian;
    fVersion = (uint16_t)ver;
  } else if (fPages.empty()) {
    fBigEndian = bigEndian;
  }
  // An index beyond the end appends, a negative one inserts at the front.
  pageIndex = std::clamp(pageIndex, 0, (int)fPages.size());
  fPages.insert(fPages.begin() + pageIndex, pages.begin(), pages.end());
  return true;
}

bool TLXTIFFHandler::ReadStream(TLXStream& s) { return ReadInto(s, 0, true); }
bool TLXTIFFHandler::InsertTIFFStream(TLXStream& s, int pageIndex) { return ReadInto(s, pageIndex, false); }

bool TLXTIFFHandler::ReadFile(const std::string& path) {
  TLXFileStream f(path, fmOpenRead);
  return f.IsOpen() && ReadStream(f);
}
bool TLXTIFFHandler::InsertTIFFFile(const std::string& path, int pageIndex) {
  TLXFileStream f(path, fmOpenRead);
  return f.IsOpen() && InsertTIFFStream(f, pageIndex);
}

// A page index outside the range, such as -1, writes all pages. Nothing reaches out until the
// whole TIFF has been built, so a failure before that leaves out as it was.
bool TLXTIFFHandler::WriteStream(TLXStream& out, int page) const {
  if (fPages.empty()) return false;
  // Offsets are taken relative to the TIFF's start: build it in memory, then copy.
  TLXMemoryStream s;
  // Where the next IFD offset has to go: first the field in the header, then the next-IFD field of
  // each page written.
  uint64_t field;
  if (!LXTIFFWriteHeader(s, !fBigEndian, false, 0, &field)) return false;
  TWriter w{s, fBigEndian};
  const bool all = page < 0 || page >= (int)fPages.size();
  for (int i = 0; i < (int)fPages.size(); ++i) {
    if (!all && i != page) continue;
    uint64_t next = 0;
    const uint64_t off = w.writeIFD(fPages[i], &next);
    if (!w.ok || !off) return false;
    LXTIFFPatchOffset(s, 0, field, off, !fBigEndian, false);
    field = next;
  }
  return out.WriteAll(s.Data(), s.Size());
}

// The file is replaced only once the complete TIFF is in memory. error may be null.
bool TLXTIFFHandler::WriteFile(const std::string& path, int page, std::string* error) const {
  TLXMemoryStream s;
  if (!WriteStream(s, page)) { if (error) *error = "nothing to write"; return false; }
  return LXReplaceFileContents(path, s.Data(), s.Size(), error);
}

void TLXTIFFHandler::DeletePage(int i) {
  if (i < 0 || i >= PageCount()) throw ELXException("Page index out of range");
  fPages.erase(fPages.begin() + i);
}
void TLXTIFFHandler::ExchangePage(int a, int b) {
  if (a < 0 || b < 0 || a >= PageCount() || b >= PageCount()) throw ELXException("Page index out of range");
  std::swap(fPages[a], fPages[b]);
}
// dest is the index the page has afterwards: moving page 0 to 2 in A B C D gives B C A D. Since
// dest is below the old count, it is still a valid insert position after the erase.
void TLXTIFFHandler::MovePage(int cur, int dest) {
  if (cur < 0 || dest < 0 || cur >= PageCount() || dest >= PageCount()) throw ELXException("Page index out of range");
  Page p = std::move(fPages[cur]);
  fPages.erase(fPages.begin() + cur);
  fPages.insert(fPages.begin() + dest, std::move(p));
}
// An index out of range appends. The return value tells where the empty page really went.
int TLXTIFFHandler::InsertPage(int i) {
  if (i < 0 || i > PageCount()) i = PageCount();
  fPages.insert(fPages.begin() + i, Page{});
  return i;
}

// tagIndex is a position in the sorted list, not a tag code. Returns nullptr for a bad page or
// index, which the getters turn into a default value. The pointer goes stale when tags or pages
// are added or removed.
const TLXTIFFHandler::Entry* TLXTIFFHandler::At(int page, int tagIndex) const {
  if (page < 0 || page >= PageCount() || tagIndex < 0 || tagIndex >= (int)fPages[page].size()) return nullptr;
  return &fPages[page][tagIndex];
}
int TLXTIFFHandler::GetTagsCount(int page) const { return page >= 0 && page < PageCount() ? (int)fPages[page].size() : 0; }
int TLXTIFFHandler::GetTagCode(int page, int t) const { auto* e = At(page, t); return e ? e->Tag : -1; }
int TLXTIFFHandler::GetTagType(int page, int t) const { auto* e = At(page, t); return e ? e->Type : 0; }
int TLXTIFFHandler::GetTagLength(int page, int t) const { auto* e = At(page, t); return e ? (int)e->Count : 0; }
// Turns a tag code into the position the other methods take, or -1. For a bad page GetTagsCount
// gives 0 and the loop does not run.
int TLXTIFFHandler::FindTag(int page, int code) const {
  for (int i = 0; i < GetTagsCount(page); ++i)
    if (fPages[page][i].Tag == code) return i;
  return -1;
}
void TLXTIFFHandler::DeleteTag(int page, int t) {
  if (!At(page, t)) throw ELXException("Tag index out of range");
  fPages[page].erase(fPages[page].begin() + t);
}
void TLXTIFFHandler::ChangeTagCode(int page, int t, int code) {
  auto* e = At(page, t);
  if (!e) throw ELXException("Tag index out of range");
  // The code of such an entry decides how its blocks or nested IFD are written, so it is left
  // alone without an error.
  if (e->Sub || !e->Blocks.empty() || companion(e->Tag) != 0) return;
  fPages[page][t].Tag = (uint16_t)code;
  // The entry may move to a new position, so an index the caller holds may afterwards name another
  // tag.
  std::stable_sort(fPages[page].begin(), fPages[page].end(), [](auto& a, auto& b) { return a.Tag < b.Tag; });
}

// Reads value k of a tag, or 0 when there is none. Fractions and floating values go through
// GetFloat and are cut toward zero, so 7/2 gives 3.
int64_t TLXTIFFHandler::GetInteger(int page, int t, int k) const {
  auto* e = At(page, t);
  if (!e || k < 0 || (uint32_t)k >= e->Count) return 0;
  const int sz = LXTIFFTypeSize(e->Type);
  // Offsets of carried blocks and IFDs: as they were in the file read.
  if (!e->Blocks.empty() || e->Sub || !e->SubChains.empty())
    return (size_t)k < e->ReadOffsets.size() ? (int64_t)e->ReadOffsets[(size_t)k] : 0;
  if ((size_t)(k + 1) * sz > e->Bytes.size()) return 0;
  // getU delivers raw bits; the casts below bring the sign back: FF FE as ttSShort becomes 0xFFFE
  // and then -2.
  const uint64_t v = getU(e->Bytes.data() + k * sz, std::min(sz, 8), fBigEndian);
  switch (e->Type) {
    case ttSByte: return (int8_t)v;
    case ttSShort: return (int16_t)v;
    case ttSLong: return (int32_t)v;
    case ttRational: case ttSRational: case ttFloat: case ttDouble: return (int64_t)GetFloat(page, t, k);
    default: return (int64_t)v;
  }
}

// Handles the fraction and floating types itself and passes the others to GetInteger, which sends
// only those four back. The two therefore do not call each other in a circle.
double TLXTIFFHandler::GetFloat(int page, int t, int k) const {
  auto* e = At(page, t);
  if (!e || k < 0 || (uint32_t)k >= e->Count) return 0;
  const int sz = LXTIFFTypeSize(e->Type);
  if ((size_t)(k + 1) * sz > e->Bytes.size()) return 0;
  const uint8_t* p = e->Bytes.data() + k * sz;
  switch (e->Type) {
    // A denominator of 0 yields the numerator, so 72/0 reads as 72 and no division by zero takes
    // place.
    case ttRational: { uint32_t n = (uint32_t)getU(p, 4, fBigEndian), d = (uint32_t)getU(p + 4, 4, fBigEndian); return d ? (double)n / d : n; }
    case ttSRational: { int32_t n = (int32_t)getU(p, 4, fBigEndian), d = (int32_t)getU(p + 4, 4, fBigEndian); return d ? (double)n / d : n; }
    case ttFloat: { uint32_t u = (uint32_t)getU(p, 4, fBigEndian); float f; std::memcpy(&f, &u, 4); return f; }
    case ttDouble: { uint64_t u = getU(p, 8, fBigEndian); double d; std::memcpy(&d, &u, 8); return d; }
    default: return (double)GetInteger(page, t, k);
  }
}

// Gives the raw bytes whatever the type. NULs at the end are removed, while those between the
// strings of a multi-part value stay in.
std::string TLXTIFFHandler::GetString(int page, int t) const {
  auto* e = At(page, t);
  if (!e) return {};
  std::string s(e->Bytes.begin(), e->Bytes.end());
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// The common end of all setters and of CopyTag: replaces entries with the same tag and restores
// the tag order. Bytes must already be in the order of fBigEndian. Tag positions may shift.
void TLXTIFFHandler::Put(int page, Entry e) {
  if (page < 0 || page >= PageCount()) throw ELXException("Page index out of range");
  auto& p = fPages[page];
  p.erase(std::remove_if(p.begin(), p.end(), [&](auto& x) { return x.Tag == e.Tag; }), p.end());
  p.push_back(std::move(e));
  std::stable_sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.Tag < b.Tag; });
}

void TLXTIFFHandler::SetValue(int page, int code, int type, int64_t v) {
  // The cast picks the double overload, which stores these four types itself, so the call does not
  // come back here.
  if (type == ttRational || type == ttSRational || type == ttFloat || type == ttDouble) return SetValue(page, code, type, (double)v);
  const int sz = LXTIFFTypeSize(type);
  if (sz == 0 || type == ttUndefined || type == ttAscii) throw ELXException("Unsupported tag type");
  Entry e{(uint16_t)code, (uint16_t)type, 1, {}, {}, nullptr};
  putU(e.Bytes, (uint64_t)v, sz, fBigEndian);
  Put(page, std::move(e));
}

// Stores the fraction and floating types bit by bit in the handler's byte order. Other types are
// rounded to the nearest integer and handed to the integer overload, which also refuses the
// unsupported ones.
void TLXTIFFHandler::SetValue(int page, int code, int type, double v) {
  Entry e{(uint16_t)code, (uint16_t)type, 1, {}, {}, nullptr};
  if (type == ttRational || type == ttSRational) {
    uint32_t n, d;
    LXTIFFRational(v, type == ttSRational, n, d);
    putU(e.Bytes, n, 4, fBigEndian);
    putU(e.Bytes, d, 4, fBigEndian);
  } else if (type == ttFloat) {
    float f = (float)v;
    uint32_t u;
    // Copies the bit pattern rather than the value, so that putU can order its bytes like those of
    // an integer.
    std::memcpy(&u, &f, 4);
    putU(e.Bytes, u, 4, fBigEndian);
  } else if (type == ttDouble) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    putU(e.Bytes, u, 8, fBigEndian);
  } else {
    return SetValue(page, code, type, (int64_t)std::llround(v));
  }
  Put(page, std::move(e));
}

void TLXTIFFHandler::SetValue(int page, int code, const std::string& text) {
  // The count includes the closing NUL, as TIFF asks for ASCII values: "abc" is stored with a
  // count of 4.
  Entry e{(uint16_t)code, ttAscii, (uint32_t)text.size() + 1, std::vector<uint8_t>(text.begin(), text.end()), {}, nullptr};
  e.Bytes.push_back(0);
  Put(page, std::move(e));
}

// Takes n values as they lie in memory: buf must hold n times the type size in bytes, already in
// this handler's byte order, because nothing is swapped here.
void TLXTIFFHandler::SetValueRAW(int page, int code, int type, int n, const void* buf) {
  const int sz = LXTIFFTypeSize(type);
  if (sz == 0 || n < 0) throw ELXException("Unsupported tag type");
  auto* b = static_cast<const uint8_t*>(buf);
  Put(page, Entry{(uint16_t)code, (uint16_t)type, (uint32_t)n, std::vector<uint8_t>(b, b + (size_t)n * sz), {}, nullptr});
}

bool TLXTIFFHandler::CopyTag(int srcPage, int srcTag, const TLXTIFFHandler& src, int dstPage) {
  const Entry* e = src.At(srcPage, srcTag);
  if (!e || dstPage < 0 || dstPage >= PageCount()) return false;
  Entry c = *e;
  // Gives the copy its own first-level lists, since swapEntries changes the list it is given in
  // place and would otherwise alter the source handler. Deeper lists are copied there when needed.
  if (c.Sub) c.Sub = std::make_shared<std::vector<Entry>>(*e->Sub);
  for (auto& chain : c.SubChains)
    for (auto& ifd : chain) ifd = std::make_shared<std::vector<Entry>>(*ifd);
  // Nested lists need the same turn as the entry's own values, as all of them are read with the
  // one fBigEndian of this handler.
  if (src.fBigEndian != fBigEndian) {
    swapValues(c.Bytes, c.Type);
    if (c.Sub) swapEntries(*c.Sub);
    for (auto& chain : c.SubChains)
      for (auto& ifd : chain) swapEntries(*ifd);
  }
  Put(dstPage, std::move(c));
  return true;
}

std::string TLXTIFFHandler::GetTagDescription(int code) {
  static const std::pair<int, const char*> names[] = {
      {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageHeight"}, {258, "BitsPerSample"},
      {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Thresholding"}, {264, "CellWidth"},
      {265, "CellHeight"}, {266, "FillOrder"}, {269, "DocumentName"}, {270, "ImageDescription"}, {271, "Manufacturer"},
      {272, "Model"}, {273, "StripOffsets"}, {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},
      {279, "StripByteCounts"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"}, {282, "XResolution"},
      {283, "YResolution"}, {284, "PlanarConfiguration"}, {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"},
      {288, "FreeOffsets"}, {289, "FreeByteCounts"}, {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"},
      {292, "T4Options"}, {293, "T6Options"}, {296, "ResolutionUnit"}, {297, "PageNumber"}, {301, "TransferFunc"},
      {305, "Software"}, {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"},
      {318, "WhitePoint"}, {319, "PrimaryChromaticities"}, {320, "ColorMap"}, {321, "HalftoneHints"},
      {322, "TileWidth"}, {323, "TileLength"}, {324, "TileOffsets"}, {325, "TileByteCounts"}, {326, "BadFaxLines"},
      {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"}, {330, "SubIFDs"}, {332, "InkSet"}, {333, "InkNames"},
      {334, "NumberOfInks"}, {336, "DotRange"}, {337, "TargetPrinter"}, {338, "ExtraSamples"}, {339, "SampleFormat"},
      {340, "SMinSampleValue"}, {341, "SMaxSampleValue"}, {342, "TransferRange"}, {347, "JPEGTables"},
      {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"}, {514, "JPEGInterchangeFormatLength"},
      {515, "JPEGRestartInterval"}, {517, "JPEGLosslessPredictors"}, {518, "JPEGPointTransforms"},
      {519, "JPEGQTables"}, {520, "JPEGDCTables"}, {521, "JPEGACTables"}, {529, "YCbCrCoefficients"},
      {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"}, {700, "XMP"},
      {32932, "Wang Imaging Annot."}, {33432, "Copyright"}, {33723, "IPTC Info"}, {34377, "PhotoshopTags"},
      {34665, "Sub EXIF"}, {34675, "ICC Color Profile"}, {34853, "EXIF GPS IFD"}, {37398, "EP Standard"},
      {40965, "Interoperability IFD"}, {50706, "DNGVersion"}};
  for (auto& n : names)
    if (n.first == code) return n.second;
  return "Unknown";
}

bool LXInjectTIFFEXIF(const TIOParams& params, TLXStream& in, TLXStream& out, int page) {
  // A parameters-only TIFF holding the tags to copy.
  TLXMemoryStream src;
  uint64_t field;
  LXTIFFWriteHeader(src, true, false, 0, &field);
  TLXTIFFIFDWriter w(src, 0, true, false);
  TIOParams p = params;
  LXWriteEXIFTags(w, src, 0, p);
  // 1 to 8 are the orientations TIFF defines; other values are taken as not set.
  if (p.TIFF_Orientation >= 1 && p.TIFF_Orientation <= 8) w.AddInt(274, ttShort, (uint64_t)p.TIFF_Orientation);
  if (p.EXIF_XResolution > 0) w.AddRationals(282, ttRational, {p.EXIF_XResolution});
  if (p.EXIF_YResolution > 0) w.AddRationals(283, ttRational, {p.EXIF_YResolution});
  if (p.EXIF_ResolutionUnit > 0) w.AddInt(296, ttShort, (uint64_t)p.EXIF_ResolutionUnit);
  w.AddInt(256, ttLong, 1);  // keeps the structure a plausible TIFF for the reader
  const uint64_t off = w.Write(0);
  // Links the IFD into the header; without it the reader below would find no page.
  LXTIFFPatchOffset(src, 0, field, off, true, false);
  src.SetPosition(0);
  TLXTIFFHandler source, target;
  if (!source.ReadStream(src)) return false;
  // Noted before reading moves the position, since replacing in place has to begin where the TIFF
  // began.
  const int64_t start = in.Position();
  if (!target.ReadStream(in) || page < 0 || page >= target.PageCount()) return false;
  // Only these tags are carried over. The ImageWidth added above is not among them, so the target
  // keeps its own size.
  static const int kTags[] = {271, 272, 306, 274, 282, 283, 296, 305, 315, 318, 531, 319, 529, 532,
                              33432, 18246, 40091, 40092, 40093, 40094, 40095, 34665, 34853};
  int copied = 0;
  for (int tag : kTags) {
    const int i = source.FindTag(0, tag);
    // The source is little-endian; CopyTag adapts the values when the target is not. A tag that
    // the target page already has is replaced.
    if (i >= 0 && target.CopyTag(0, i, source, page)) ++copied;
  }
  // With nothing to change, out is not written at all and the caller sees false.
  if (copied == 0) return false;
  TLXMemoryStream result;
  if (!target.WriteStream(result)) return false;
  // When both are the same stream, its contents from start on are exchanged for the result, which
  // is complete in memory by now.
  if (&in == &out) return LXReplaceStreamContents(out, start, result.Data(), result.Size());
  return out.WriteAll(result.Data(), result.Size());
}

bool LXInjectTIFFEXIF(const TIOParams& params, const std::string& inFile, const std::string& outFile, int page,
                      std::string* error) {
  TLXFileStream in(inFile, fmOpenRead);
  if (!in.IsOpen()) { if (error) *error = in.ErrorText(); return false; }
  TLXMemoryStream result;
  bool ok;
  // The stream overload lets exceptions through, for instance for BigTIFF input; here they become
  // an error text and a false return.
  try {
    ok = LXInjectTIFFEXIF(params, in, result, page);
  } catch (const ELXException& e) {
    if (error) *error = e.what();
    return false;
  }
  if (!ok) { if (error) *error = "nothing injected (page out of range or no EXIF values)"; return false; }
  // Reached only with a finished result, so a failed injection leaves outFile as it was.
  return LXReplaceFileContents(outFile, result.Data(), result.Size(), error);
}
