// Page operations on whole files: pages are copied from the old file into a new one with all the
// data their tags point to, so that nothing is decoded and no offset keeps pointing into the old
// layout; the result replaces the old file only once it is complete.
#include "codecs/common/tiff_ifd.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_page.h"
#include "codecs/tiff/tiff_write.h"
#include "platform/file_replace.h"
#include <algorithm>
#include <set>

namespace {

// Carries IFDs with their data from in to out in the input's byte order and offset width, so raw
// values need no swapping. Input offsets count from ih.Base and output offsets from obase. ok only
// ever goes from true to false, and rebuild checks it after each copied page.
struct TCopier {
  TLXStream& in;
  TLXTIFFHeader ih;
  TLXStream& out;
  int64_t obase;
  std::set<uint64_t> visited;
  bool ok = true;
  std::string error;
  uint64_t lastNext = 0;

  uint64_t here() { return (uint64_t)(out.Position() - obase); }
  void align() {
    // TIFF wants data to begin on an even offset: at 13 one zero byte is written and the block
    // starts at 14.
    if (here() & 1) { uint8_t z = 0; if (!out.WriteAll(&z, 1)) ok = false; }
  }
  // Copies n bytes at input offset off; returns the new offset (0 when nothing could be copied).
  uint64_t copyBlock(uint64_t off, uint64_t n) {
    const int64_t size = in.Size() - ih.Base;
    if (off >= (uint64_t)size || n == 0) return 0;
    // A block that runs past the end of the input is cut: with size 1000, off 960 and n 100, 40
    // bytes are copied.
    n = std::min<uint64_t>(n, (uint64_t)size - off);
    align();
    // Taken after align(), since the padding byte may have moved the position.
    const uint64_t pos = here();
    in.SetPosition(ih.Base + (int64_t)off);
    if (out.CopyFrom(in, (int64_t)n) != (int64_t)n) { ok = false; error = "write error"; }
    return pos;
  }
  // Packs offsets as an entry's value, 8 bytes each in BigTIFF and 4 otherwise, and hands back the
  // matching field type for AddRawEntry.
  std::vector<uint8_t> putOffsets(const std::vector<uint64_t>& v, int& type) {
    type = ih.BigTIFF ? ttLong8 : ttLong;
    std::vector<uint8_t> b;
    TLXTIFFIFDWriter w(out, obase, ih.LittleEndian, ih.BigTIFF);
    for (auto x : v) w.PutValue(b, x, ih.BigTIFF ? 8 : 4);
    return b;
  }

  // Copies one IFD and everything it points to; returns its new offset (0 on failure).
  uint64_t copyIFD(uint64_t off, int depth, bool followChain) {
    // An offset already copied for this page gives 0, which ends loops between IFDs; the depth
    // limit bounds long nesting.
    if (depth > 8 || !visited.insert(off).second) return 0;
    TLXTIFFIFDReader r;
    if (!r.ReadIFD(in, ih, off)) return 0;
    TLXTIFFIFDWriter w(out, obase, ih.LittleEndian, ih.BigTIFF);
    // Copies the strips or tiles first, because the entry must hold their new offsets. A block
    // with no byte count, or with nothing to copy, keeps its place as 0, so the list still matches
    // the byte counts, which go through the default case.
    auto blocks = [&](uint16_t offTag, uint16_t cntTag) {
      auto offs = r.ReadIntegers(in, offTag);
      auto cnts = r.ReadIntegers(in, cntTag);
      std::vector<uint64_t> nv;
      for (size_t i = 0; i < offs.size(); ++i) {
        const uint64_t n = i < cnts.size() ? (uint64_t)std::max<int64_t>(0, cnts[i]) : 0;
        nv.push_back(offs[i] > 0 ? copyBlock((uint64_t)offs[i], n) : 0);
      }
      int type;
      auto b = putOffsets(nv, type);
      if (!nv.empty()) w.AddRawEntry(offTag, type, nv.size(), b);
    };
    for (const TLXTIFFEntry& e : r.Entries) {
      switch (e.Tag) {
        case tagStripOffsets: blocks(tagStripOffsets, tagStripByteCounts); break;
        case tagTileOffsets: blocks(tagTileOffsets, tagTileByteCounts); break;
        case tagJPEGIFOffset: {
          const int64_t o = r.ReadInteger(in, tagJPEGIFOffset, 0), n = r.ReadInteger(in, tagJPEGIFByteCount, 0);
          const int64_t size = in.Size() - ih.Base;
          // Without a byte count the stream is taken to run to the end of the file: size 5000 and
          // o 1200 give 3800 bytes.
          const uint64_t len = n > 0 ? (uint64_t)n : (o > 0 && o < size ? (uint64_t)(size - o) : 0);
          const uint64_t no = o > 0 ? copyBlock((uint64_t)o, len) : 0;
          if (no) w.AddInt(tagJPEGIFOffset, ttLong, no);
          break;
        }
        case tagJPEGQTables: case tagJPEGDCTables: case tagJPEGACTables: {
          std::vector<uint64_t> nv;
          for (auto o : r.ReadIntegers(in, e.Tag, 16)) {
            // A quantization table is 64 bytes. A Huffman table is 16 code counts followed by as
            // many values as they add up to, so counts totalling 12 give 28 bytes.
            uint64_t len = 64;
            if (e.Tag != tagJPEGQTables) {
              std::vector<uint8_t> counts(16, 0);
              in.SetPosition(ih.Base + o);
              in.Read(counts.data(), 16);
              len = 16;
              for (auto c : counts) len += c;
            }
            nv.push_back(o > 0 ? copyBlock((uint64_t)o, len) : 0);
          }
          w.AddInts(e.Tag, ttLong, nv);
          break;
        }
        case tagSubIFDs: case tagExifIFD: case tagGPSIFD: case tagInteropIFD: {
          std::vector<uint64_t> nv;
          for (auto o : r.ReadIntegers(in, e.Tag, 256))
            if (o > 0) {
              // Only SubIFDs may be chained to siblings, so only they follow the next-IFD link.
              // Children are written before their parent, which needs their offsets; a child that
              // cannot be copied is left out of the list.
              const uint64_t n = copyIFD((uint64_t)o, depth + 1, e.Tag == tagSubIFDs);
              if (n) nv.push_back(n);
            }
          if (!nv.empty()) {
            int type;
            auto b = putOffsets(nv, type);
            w.AddRawEntry(e.Tag, e.Tag == tagSubIFDs ? (ih.BigTIFF ? ttIFD8 : ttLongOffset) : type, nv.size(), b);
          }
          break;
        }
        case 288: case 289: break;  // free-space lists describe the old layout
        default: {
          // The value is written back with its type and count unchanged. An entry whose value
          // cannot be read is dropped, unless its count is 0 and there is nothing to read.
          auto raw = r.ReadRaw(in, e);
          if (!raw.empty() || e.Count == 0) w.AddRawEntry(e.Tag, e.Type, e.Count, raw);
        }
      }
    }
    uint64_t next = 0;
    // The rest of the chain is written first because Write needs the offset of the next IFD. Each
    // link also counts towards the depth limit.
    if (followChain && r.NextIFD) next = copyIFD(r.NextIFD, depth + 1, true);
    uint64_t nf = 0;
    const uint64_t pos = w.Write(next, &nf);
    // Only the page's own IFD matters here: rebuild later patches this field to point to the page
    // that follows.
    if (depth == 0) lastNext = nf;
    if (!w.Ok()) { ok = false; error = "write error"; }
    return pos;
  }
};

// One step of a rebuild: copy page `page` of the input, or write `bmp` as a new page.
struct TStep {
  // Zero-based index into the input's chain; rebuild looks at it only when bmp is null.
  int page = -1;
  TLXBitmap* bmp = nullptr;
  // Must be set whenever bmp is, since rebuild dereferences it.
  TIOParams* params = nullptr;
};

// Writes the steps in order and returns the number of pages written, or -1 with the reason in pr.
// The output begins at out's current position, and offsets count from there.
int rebuild(TLXStream& in, TLXStream& out, const std::vector<TStep>& steps, TProgressRec& pr) {
  // The values follow the field order of TCopier; ih is filled by the header read below.
  TCopier c{in, {}, out, out.Position(), {}, true, {}, 0};
  in.SetPosition(0);
  if (!LXTIFFReadHeader(in, c.ih)) { pr.Fail("not a TIFF file"); return -1; }
  auto chain = LXTIFFWalkChain(in, c.ih);
  uint64_t field;
  // The first-IFD offset is written as 0 and its place kept in field, because the first page's
  // position is not known yet.
  if (!LXTIFFWriteHeader(out, c.ih.LittleEndian, c.ih.BigTIFF, 0, &field)) { pr.Fail("write error"); return -1; }
  int written = 0;
  for (const TStep& st : steps) {
    uint64_t ifd = 0, next = 0;
    if (st.bmp) {
      TLXTIFFPageWritten w;
      TLXLocalProgress lp;
      if (!LXTIFFWritePage(out, c.obase, c.ih.LittleEndian, c.ih.BigTIFF, *st.bmp, *st.params, lp.rec, w)) {
        pr.Fail(lp.error.empty() ? "cannot write the page" : lp.error);
        return -1;
      }
      ifd = w.IFD;
      next = w.NextField;
    } else {
      if (st.page < 0 || st.page >= (int)chain.size()) continue;
      // The page's own next link is not followed, as the steps decide which page comes after it.
      ifd = c.copyIFD(chain[st.page], 0, false);
      if (!c.ok || !ifd) { pr.Fail(c.error.empty() ? "cannot copy a page" : c.error); return -1; }
      next = c.lastNext;
    }
    // Links the page into the chain: for pages A and B the header's field receives A's offset,
    // then A's next field receives B's.
    if (!LXTIFFPatchOffset(out, c.obase, field, ifd, c.ih.LittleEndian, c.ih.BigTIFF)) { pr.Fail("write error"); return -1; }
    field = next;
    ++written;
    // Without this a page listed twice would count as already visited and its second copy would
    // fail.
    c.visited.clear();
  }
  // Deleting all pages ends here, as an empty list of steps writes none.
  if (written == 0) { pr.Fail("a TIFF file needs at least one page"); return -1; }
  return written;
}

int pageCount(TLXStream& in) {
  in.SetPosition(0);
  TLXTIFFHeader h;
  if (!LXTIFFReadHeader(in, h)) return -1;
  return (int)LXTIFFWalkChain(in, h).size();
}

// Runs build from the file into memory and returns its page count, or -1 with the reason in *error
// when error is given. The whole new file must fit in memory.
template <class F>
int onFile(const std::string& path, std::string* error, F build) {
  TLXFileStream in(path, fmOpenRead);
  if (!in.IsOpen()) { if (error) *error = in.ErrorText(); return -1; }
  TLXMemoryStream out;
  TLXLocalProgress lp;
  const int n = build(in, out, lp.rec);
  if (n < 0) { if (error) *error = lp.error; return -1; }
  if (!LXReplaceFileContents(path, out.Data(), out.Size(), error)) return -1;
  return n;
}

}  // namespace

int TIFFDeletePages(TLXStream& in, TLXStream& out, const std::vector<int>& pages, TProgressRec& pr) {
  const int n = pageCount(in);
  if (n < 0) { pr.Fail("not a TIFF file"); return -1; }
  // As a set, duplicates and numbers outside the file do no harm: {1, 1, 9} on three pages keeps
  // pages 0 and 2.
  std::set<int> del(pages.begin(), pages.end());
  std::vector<TStep> steps;
  for (int i = 0; i < n; ++i)
    if (!del.count(i)) steps.push_back(TStep{i});
  return rebuild(in, out, steps, pr);
}

int TIFFCopyPages(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
  const int n = pageCount(in);
  if (n < 0) { pr.Fail("not a TIFF file"); return -1; }
  std::vector<TStep> steps;
  // The order may repeat or omit pages, so {2, 0, 0} gives three. A bad index fails before
  // anything is written to out.
  for (int i : order) {
    if (i < 0 || i >= n) { pr.Fail("there is no page " + std::to_string(i)); return -1; }
    steps.push_back(TStep{i});
  }
  return rebuild(in, out, steps, pr);
}

int TIFFInsertPage(TLXStream& in, TLXStream& out, int index, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
  const int n = pageCount(in);
  if (n < 0) { pr.Fail("not a TIFF file"); return -1; }
  // Out-of-range positions are moved to the nearest end: with three pages, -1 inserts in front and
  // 9 appends.
  index = std::clamp(index, 0, n);
  std::vector<TStep> steps;
  for (int i = 0; i < n; ++i) {
    if (i == index) steps.push_back(TStep{-1, &bmp, &p});
    steps.push_back(TStep{i});
  }
  // The loop stops before i reaches n, so appending needs its own step.
  if (index == n) steps.push_back(TStep{-1, &bmp, &p});
  return rebuild(in, out, steps, pr);
}

int TIFFReplacePage(TLXStream& in, TLXStream& out, int index, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
  const int n = pageCount(in);
  if (n < 0) { pr.Fail("not a TIFF file"); return -1; }
  // Unlike an insertion, a replacement needs an existing page, so the index is refused rather than
  // clamped.
  if (index < 0 || index >= n) { pr.Fail("page index out of range"); return -1; }
  std::vector<TStep> steps;
  for (int i = 0; i < n; ++i) steps.push_back(i == index ? TStep{-1, &bmp, &p} : TStep{i});
  return rebuild(in, out, steps, pr);
}

int TIFFDeletePagesFile(const std::string& path, const std::vector<int>& pages, std::string* error) {
  return onFile(path, error, [&](TLXStream& in, TLXStream& out, TProgressRec& pr) { return TIFFDeletePages(in, out, pages, pr); });
}
int TIFFInsertPageFile(const std::string& path, int index, TLXBitmap& bmp, TIOParams& p, std::string* error) {
  return onFile(path, error, [&](TLXStream& in, TLXStream& out, TProgressRec& pr) { return TIFFInsertPage(in, out, index, bmp, p, pr); });
}
int TIFFReplacePageFile(const std::string& path, int index, TLXBitmap& bmp, TIOParams& p, std::string* error) {
  return onFile(path, error, [&](TLXStream& in, TLXStream& out, TProgressRec& pr) { return TIFFReplacePage(in, out, index, bmp, p, pr); });
}
