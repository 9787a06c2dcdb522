/*
 * Reads, edits and writes multi-page DCX data held wholly in memory. Loaded brings in the stream's
 * remaining bytes, LXDCXPages validates the offset table, and pagesOf turns the offsets into
 * pointer and length pairs. An edit is expressed as a list of page numbers, with negative numbers
 * standing for newly encoded pages, from which build assembles a complete new file. Existing pages
 * are copied byte for byte, so only new bitmaps pass through the PCX encoder. The destination
 * stream is written only once the whole result exists, so a failure before that leaves its
 * contents as they were.
 */
#include "codecs/pcx/pcx.h"
#include "platform/byte_view.h"
#include "platform/file_replace.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Stores v with its low byte first; the four bytes at o[at] must already exist, since nothing is
// grown here.
void put32(std::vector<uint8_t>& o, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) o[at + i] = uint8_t(v >> (8 * i)); }

// The input bytes from the stream's position to its end. Page pointers lead into data, so this
// object must outlive them, and with a memory stream so must that stream's unchanged buffer.
struct Loaded {
  std::vector<uint8_t> own;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t start = 0;
  bool load(TLXStream& s) {
    start = s.Position();
    int64_t n = s.Remaining();
    // A memory stream is borrowed rather than copied: own stays empty and the stream's position
    // does not move. For other streams the read below does move it.
    if (auto* ms = dynamic_cast<TLXMemoryStream*>(&s)) { data = ms->Data() + start; size = (size_t)n; return true; }
    own.resize((size_t)n);
    // A short read counts as failure, because offsets checked against the full size would
    // otherwise reach bytes that never arrived.
    if (n > 0 && s.Read(own.data(), n) != n) return false;
    data = own.data();
    size = own.size();
    return true;
  }
};

// Byte size of page i: up to the nearest page offset above it, or the end of the file.
int64_t pageSize(const std::vector<int64_t>& pages, size_t i, size_t fileSize) {
  // The table need not be in ascending order, so all offsets are searched. With offsets 4100, 9000
  // and 6000 in a file of 12000 bytes, the sizes are 1900, 3000 and 3000. Two entries with the
  // same offset get the same size, as only a strictly greater offset ends a page.
  int64_t end = (int64_t)fileSize;
  for (int64_t o : pages) if (o > pages[i] && o < end) end = o;
  return end - pages[i];
}

// A view into the bytes of a Loaded; it owns nothing.
struct Page { const uint8_t* data; int64_t size; };

bool pagesOf(const Loaded& l, std::vector<Page>& out, std::string* why) {
  bool dcx = false;
  auto offs = LXDCXPages(l.data, l.size, &dcx);
  // The flag decides, not the number of offsets: a valid file may hold no pages.
  if (!dcx) { if (why) *why = "not a DCX file"; return false; }
  for (size_t i = 0; i < offs.size(); ++i) out.push_back(Page{l.data + offs[i], pageSize(offs, i, l.size)});
  return true;
}

// Magic, a table of pages + 1 entries (the last 0), then the pages.
bool build(const std::vector<std::vector<uint8_t>>& fresh, const std::vector<Page>& pages, const std::vector<int>& order,
           std::vector<uint8_t>& out, std::string* why) {
  const size_t n = order.size();
  if ((int)n > LX_DCX_MAXPAGES) { if (why) *why = "a DCX file holds at most 1023 pages"; return false; }
  // The zero fill also supplies the closing table entry, which the loop never touches. For two
  // pages the table ends at 4 + 4 * 3 = 16, which is where the first page starts.
  out.assign(4 + 4 * (n + 1), 0);
  put32(out, 0, LX_DCX_MAGIC);
  for (size_t i = 0; i < n; ++i) {
    // The current size is the offset about to be stored, and a table entry has only 32 bits for
    // it.
    if (out.size() > 0xFFFFFFFFu) { if (why) *why = "the DCX file would exceed 4 GB"; return false; }
    put32(out, 4 + 4 * i, (uint32_t)out.size());
    // Zero and above picks a stored page; below zero picks fresh[-o - 1], so -1 is fresh[0] and -3
    // is fresh[2]. The shift by one is needed because 0 already means the first stored page.
    // Neither index is checked here: callers must pass valid ones.
    int o = order[i];
    if (o < 0) out.insert(out.end(), fresh[-o - 1].begin(), fresh[-o - 1].end());
    else out.insert(out.end(), pages[o].data, pages[o].data + pages[o].size);
  }
  return true;
}

bool encodePage(TLXBitmap& bmp, TIOParams& p, std::vector<uint8_t>& out, TProgressRec& pr) {
  TLXMemoryStream m;
  // The PCX writer gets a progress record of its own, so its reports for a single page do not mix
  // with the caller's progress over the list; only its error text is handed on.
  TLXLocalProgress inner;
  if (!PCXWriteImage(m, bmp, p, inner.rec)) { pr.Fail(inner.error.empty() ? "cannot encode the DCX page" : inner.error); return false; }
  out = std::move(m.Bytes());
  return true;
}

}  // namespace

std::vector<int64_t> LXDCXPages(const uint8_t* d, size_t size, bool* isDCX) {
  std::vector<int64_t> pages;
  if (isDCX) *isDCX = false;
  // Eight bytes are the smallest valid file: the magic and a closing zero entry.
  if (size < 8 || LXLE32(d) != LX_DCX_MAGIC) return pages;
  for (int i = 0; i < 1024; ++i) {
    size_t at = 4 + 4 * (size_t)i;
    if (at + 4 > size) return {};
    // Entry i sits at 4 + 4 * i. One bad entry rejects the whole file, with isDCX still false,
    // rather than returning the pages before it.
    uint32_t o = LXLE32(d + at);
    if (o == 0) break;
    // A page must lie after the table entry that names it and inside the file.
    if (o <= at + 4 || (size_t)o >= size) return {};
    pages.push_back(o);
  }
  if (isDCX) *isDCX = true;
  return pages;
}

int DCXCountPages(TLXStream& s) {
  Loaded l;
  int64_t pos = s.Position();
  int n = l.load(s) ? (int)LXDCXPages(l.data, l.size).size() : 0;
  // Counting leaves the stream where it was, also when loading failed.
  s.SetPosition(pos);
  return n;
}

bool DCXReadPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, bool paramsOnly, TProgressRec& pr) {
  try {
    Loaded l;
    if (!l.load(s)) { pr.Fail("cannot read the DCX stream"); return false; }
    std::vector<Page> pages;
    std::string why;
    if (!pagesOf(l, pages, &why)) { pr.Fail(why); return false; }
    // Must come before the clamp below, whose upper bound would be -1 without pages.
    if (pages.empty()) { pr.Fail("the DCX file holds no page"); return false; }
    int k = std::clamp(params.ImageIndex, 0, (int)pages.size() - 1);
    TLXMemoryStream page(pages[k].data, pages[k].size);
    // The page's size goes along as the bound, since the PCX reader looks for the palette at the
    // end of the image.
    if (!PCXReadImage(page, bmp, params, paramsOnly, pr, pages[k].size)) return false;
    params.ImageCount = (int)pages.size();
    params.ImageIndex = k;
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the DCX file", TLXResult::NoMemory);
    return false;
  }
}

bool DCXInsertPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    Loaded l;
    if (!l.load(s)) { pr.Fail("cannot read the DCX stream"); return false; }
    std::vector<Page> pages;
    std::string why;
    // Only an empty stream may lack a table; other data that are not DCX are refused rather than
    // overwritten.
    if (l.size > 0 && !pagesOf(l, pages, &why)) { pr.Fail(why); return false; }
    std::vector<std::vector<uint8_t>> fresh(1);
    if (!encodePage(bmp, params, fresh[0], pr)) return false;
    const int k = std::clamp(params.ImageIndex, 0, (int)pages.size());
    std::vector<int> order;
    for (int i = 0; i < (int)pages.size(); ++i) order.push_back(i);
    // With three pages and k = 1 the order becomes 0, -1, 1, 2. When k equals the page count the
    // new page goes last.
    order.insert(order.begin() + k, -1);
    std::vector<uint8_t> out;
    if (!build(fresh, pages, order, out, &why)) { pr.Fail(why); return false; }
    if (!LXReplaceStreamContents(s, l.start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the DCX stream"); return false; }
    params.ImageIndex = k;
    params.ImageCount = (int)order.size();
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory inserting a DCX page", TLXResult::NoMemory);
    return false;
  }
}

bool DCXDeletePage(TLXStream& s, int index, TProgressRec& pr) {
  try {
    Loaded l;
    if (!l.load(s)) { pr.Fail("cannot read the DCX stream"); return false; }
    std::vector<Page> pages;
    std::string why;
    if (!pagesOf(l, pages, &why)) { pr.Fail(why); return false; }
    // Unlike reading and inserting, deleting does not clamp: a wrong index must not remove a
    // neighbouring page.
    if (index < 0 || index >= (int)pages.size()) { pr.Fail("DCX page index out of range"); return false; }
    std::vector<int> order;
    for (int i = 0; i < (int)pages.size(); ++i) if (i != index) order.push_back(i);
    std::vector<uint8_t> out;
    // Deleting the sole page leaves an empty order and thus an 8-byte file, which LXDCXPages still
    // accepts as DCX with no pages.
    if (!build({}, pages, order, out, &why)) { pr.Fail(why); return false; }
    if (!LXReplaceStreamContents(s, l.start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the DCX stream"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory deleting a DCX page", TLXResult::NoMemory);
    return false;
  }
}

bool LXDCXWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    const int n = src.Count();
    if (n <= 0) { pr.Fail("nothing to write: the list is empty"); return false; }
    if (n > LX_DCX_MAXPAGES) { pr.Fail("a DCX file holds at most 1023 pages"); return false; }
    // All encoded pages stay in memory until build, because the table in front needs their sizes.
    std::vector<std::vector<uint8_t>> fresh((size_t)n);
    std::vector<int> order;
    for (int i = 0; i < n; ++i) {
      TLXBitmap bmp;
      TIOParams p;
      if (!src.GetImage(i, bmp, p)) { pr.Fail("cannot get image " + std::to_string(i) + " of the list"); return false; }
      if (!encodePage(bmp, p, fresh[i], pr)) return false;
      order.push_back(-i - 1);
      // A false answer from Report stops the work before anything is written to s.
      if (!pr.Report(100.0 * (i + 1) / n)) return false;
    }
    std::vector<uint8_t> out;
    std::string why;
    if (!build(fresh, {}, order, out, &why)) { pr.Fail(why); return false; }
    if (!s.WriteAll(out.data(), (int64_t)out.size())) { pr.Fail("cannot write the DCX file"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory writing the DCX file", TLXResult::NoMemory);
    return false;
  }
}

bool LXDCXWrite(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  std::vector<std::vector<uint8_t>> fresh(1);
  if (!encodePage(bmp, params, fresh[0], pr)) return false;
  std::vector<uint8_t> out;
  std::string why;
  if (!build(fresh, {}, {-1}, out, &why)) { pr.Fail(why); return false; }
  if (!s.WriteAll(out.data(), (int64_t)out.size())) { pr.Fail("cannot write the DCX file"); return false; }
  return true;
}

bool DCXReplacePage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    Loaded l;
    if (!l.load(s)) { pr.Fail("cannot read the DCX stream"); return false; }
    std::vector<Page> pages;
    std::string why;
    if (!pagesOf(l, pages, &why)) { pr.Fail(why); return false; }
    const int k = params.ImageIndex;
    if (k < 0 || k >= (int)pages.size()) { pr.Fail("DCX page index out of range"); return false; }
    std::vector<std::vector<uint8_t>> fresh(1);
    if (!encodePage(bmp, params, fresh[0], pr)) return false;
    std::vector<int> order;
    // Replacing page 1 of three gives 0, -1, 2; the later pages get new offsets if the new one
    // differs in size.
    for (int i = 0; i < (int)pages.size(); ++i) order.push_back(i == k ? -1 : i);
    std::vector<uint8_t> out;
    if (!build(fresh, pages, order, out, &why)) { pr.Fail(why); return false; }
    if (!LXReplaceStreamContents(s, l.start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the DCX stream"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory replacing a DCX page", TLXResult::NoMemory);
    return false;
  }
}

bool DCXAppendPages(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    Loaded l;
    if (!l.load(s)) { pr.Fail("cannot read the DCX stream"); return false; }
    std::vector<Page> pages;
    std::string why;
    if (l.size > 0 && !pagesOf(l, pages, &why)) { pr.Fail(why); return false; }
    const int n = src.Count();
    // A negative count is raised to 0, as its conversion to size_t would ask for an enormous
    // vector.
    std::vector<std::vector<uint8_t>> fresh((size_t)std::max(n, 0));
    std::vector<int> order;
    for (int i = 0; i < (int)pages.size(); ++i) order.push_back(i);
    for (int i = 0; i < n; ++i) {
      TLXBitmap bmp;
      TIOParams p;
      if (!src.GetImage(i, bmp, p)) { pr.Fail("cannot get image " + std::to_string(i) + " of the list"); return false; }
      if (!encodePage(bmp, p, fresh[i], pr)) return false;
      // New pages follow the stored ones: two images added to two pages give 0, 1, -1, -2. The
      // page limit applies to the sum and is checked in build.
      order.push_back(-i - 1);
      if (!pr.Report(100.0 * (i + 1) / n)) return false;
    }
    std::vector<uint8_t> out;
    if (!build(fresh, pages, order, out, &why)) { pr.Fail(why); return false; }
    if (!LXReplaceStreamContents(s, l.start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the DCX stream"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory appending DCX pages", TLXResult::NoMemory);
    return false;
  }
}

bool DCXCopyPages(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
  try {
    Loaded l;
    if (!l.load(in)) { pr.Fail("cannot read the DCX stream"); return false; }
    std::vector<Page> pages;
    std::string why;
    if (!pagesOf(l, pages, &why)) { pr.Fail(why); return false; }
    if (order.empty()) { pr.Fail("no page to copy"); return false; }
    // Checked up front because build would take a negative number as a fresh page, and there are
    // none here. Repeated numbers are allowed and store the page's bytes again.
    for (int o : order)
      if (o < 0 || o >= (int)pages.size()) { pr.Fail("DCX page index out of range"); return false; }
    std::vector<uint8_t> bytes;
    if (!build({}, pages, order, bytes, &why)) { pr.Fail(why); return false; }
    if (!out.WriteAll(bytes.data(), (int64_t)bytes.size())) { pr.Fail("cannot write the DCX file"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory copying DCX pages", TLXResult::NoMemory);
    return false;
  }
}
