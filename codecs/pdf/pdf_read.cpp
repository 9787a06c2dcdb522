/*
 * Turns one page of a PDF stream into a 24-bit bitmap through a renderer module loaded from a
 * shared library on first use. Counting pages and reading a page start the same way: the rest of
 * the stream is copied into memory, the module's function table is fetched and a document is
 * opened over that buffer. The document keeps using the buffer, so callers declare the vector
 * before the TDoc that closes the document. Pixels come back through takeRows, which the module
 * calls from inside Render. The function table and its load error are shared by the whole process
 * and set once.
 */
#include "codecs/pdf/pdf_read.h"
#include "codecs/pdf/pdf_render_module.h"
#include "platform/memory.h"
#include "platform/shared_library.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kDefaultDpi = 150;

// Where the renderer module may be: a folder named by LUMIVEX_MODULE_DIR, the installed layout
// next to the running program, the install folder, and the build tree's folder for programs run
// from the build tree only (elsewhere that compiled-in folder may not exist, or be anyone's to
// create, and code would be loaded from it).
std::vector<std::string> moduleCandidates() {
  const std::string name = "/lumivex_pdf_render.so";
  std::vector<std::string> c;
  // An empty variable counts as unset; otherwise the candidate would be a file in the root folder.
  if (const char* d = std::getenv("LUMIVEX_MODULE_DIR"); d && *d) c.push_back(d + name);
  std::string exeDir;
  char exe[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exeDir.assign(exe, (size_t)n);
    exeDir.erase(exeDir.find_last_of('/') + 1);
    c.push_back(exeDir + LUMIVEX_MODULE_REL_DIR + name);
  }
  c.push_back(std::string(LUMIVEX_MODULE_INSTALL_DIR) + name);
  std::string buildTree = LUMIVEX_MODULE_BUILD_DIR;
  // Leaves the parent folder with its slash: "/src/build/modules" becomes "/src/build/", which a
  // program in "/src/build2/" does not match.
  buildTree.erase(buildTree.find_last_of('/') + 1);
  if (!exeDir.empty() && exeDir.compare(0, buildTree.size(), buildTree) == 0)
    c.push_back(std::string(LUMIVEX_MODULE_BUILD_DIR) + name);
  return c;
}

// The search runs once per process and a failure is remembered too: a module installed later is
// not noticed until a restart. The first candidate with the right version wins, so the order of
// moduleCandidates is the order of preference.
const TLXPdfRenderApi* renderer(std::string& why) {
  static const TLXPdfRenderApi* api = nullptr;
  static std::string error;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string reasons;
    for (const std::string& path : moduleCandidates()) {
      // Unreadable candidates leave reasons untouched, so when none exists the message says that
      // the module is not installed.
      if (::access(path.c_str(), R_OK) != 0) continue;
      void* lib = LXOpenSharedLibrary({path.c_str()}, &reasons);
      auto entry = reinterpret_cast<const TLXPdfRenderApi* (*)()>(LXSharedLibrarySymbol(lib, LX_PDF_RENDER_ENTRY));
      const TLXPdfRenderApi* a = entry ? entry() : nullptr;
      if (a && a->Version == kLXPdfRenderVersion) { api = a; return; }
      if (lib && !a) reasons = path + " is not the page renderer";
    }
    error = reasons.empty() ? "the page renderer module is not installed" : reasons;
  });
  if (!api) why = "PDF pages need the page renderer: " + error;
  return api;
}

bool readAll(TLXStream& s, std::vector<char>& data) {
  const int64_t n = s.Remaining();
  if (n < 8 || n > (int64_t(1) << 31)) return false;
  data.resize((size_t)n);
  return s.ReadExact(data.data(), n);
}

// Owns the open document; api has to be set before doc, because closing goes through it.
struct TDoc {
  const TLXPdfRenderApi* api = nullptr;
  void* doc = nullptr;
  ~TDoc() { if (doc) api->Close(doc); }
};

bool openDoc(std::vector<char>& data, TDoc& d, std::string& why) {
  if (!(d.api = renderer(why))) return false;
  int status = 1;
  d.doc = d.api->Open(data.data(), int(data.size()), &status);
  // Tested before the null check: a locked document also comes back as null and would be reported
  // as unreadable.
  if (status == 2) { why = "the PDF document is protected by a password"; return false; }
  if (!d.doc) { why = "the PDF document cannot be read"; return false; }
  return true;
}

// The module cuts longer values to 4095 bytes and writes the terminating zero that the conversion
// to std::string relies on.
std::string infoOf(const TDoc& d, const char* key) {
  char b[4096];
  d.api->Info(d.doc, key, b, sizeof b);
  return b;
}

struct TTake {
  TLXBitmap* bmp;
  TProgressRec* pr;
  bool drawn = false;  // the renderer gave a page (what failed after that is reported already)
};

// Runs inside Render; returning false makes Render return false as well. The bitmap takes the size
// of the rendered image, not the size computed beforehand.
bool takeRows(void* user, int iw, int ih, const uint8_t* base, int stride) {
  auto& t = *static_cast<TTake*>(user);
  t.drawn = true;
  if (!t.bmp->Allocate(iw, ih, lx24RGB)) { t.pr->Fail("cannot allocate the PDF page"); return false; }
  for (int y = 0; y < ih; ++y) {
    // Native-endian ARGB words: blue, green, red, alpha in memory on this machine.
    const uint8_t* q = base + size_t(y) * stride;
    uint8_t* row = static_cast<uint8_t*>(t.bmp->GetScanline(y));
    // Pixel 2 moves from bytes 8 to 10 to bytes 6 to 8; its alpha at byte 11 is dropped.
    for (int x = 0; x < iw; ++x) std::memcpy(row + 3 * x, q + 4 * x, 3);
    if (!t.pr->Report(100.0 * (y + 1) / ih)) return false;
  }
  return true;
}

}  // namespace

// Leaves the stream after the bytes it read; the position is the caller's to restore.
bool PDFTry(TLXStream& s) {
  char b[5];
  return s.Read(b, 5) == 5 && std::memcmp(b, "%PDF-", 5) == 0;
}

// Any failure counts as 0 pages, and its reason is dropped.
int PDFCountPages(TLXStream& s) {
  std::vector<char> data;
  std::string why;
  TDoc d;
  if (!readAll(s, data) || !openDoc(data, d, why)) return 0;
  return d.api->Pages(d.doc);
}

bool PDFReadPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  std::vector<char> data;
  std::string why;
  if (!readAll(s, data)) { pr.Fail("the PDF data are cut short"); return false; }
  TDoc d;
  if (!openDoc(data, d, why)) { pr.Fail(why); return false; }
  const int pages = d.api->Pages(d.doc);
  if (pages < 1) { pr.Fail("the PDF document has no pages"); return false; }
  if (params.ImageIndex < 0 || params.ImageIndex >= pages) { pr.Fail("the PDF document has no page " + std::to_string(params.ImageIndex)); return false; }
  // The page as shown: its box in points, turned by its rotation.
  double wPt = 0, hPt = 0;
  if (!d.api->PageSize(d.doc, params.ImageIndex, &wPt, &hPt)) { pr.Fail("the PDF page cannot be read"); return false; }
  // The negated comparisons also refuse NaN, which would pass a plain "<= 0" test.
  if (!(wPt > 0) || !(hPt > 0) || wPt > 1e6 || hPt > 1e6) { pr.Fail("the PDF page has no size"); return false; }
  double dpi = kDefaultDpi;
  // The smaller scale fits the page into the box, and 1e9 stands for a side without a limit. A 612
  // x 792 point page in an 800 x 600 box gives 94.1 and 54.5 dpi; 54.5 wins and the page becomes
  // 464 x 600 pixels.
  if (params.LoadToWidth > 0 || params.LoadToHeight > 0) {
    const double sx = params.LoadToWidth > 0 ? params.LoadToWidth * 72.0 / wPt : 1e9;
    const double sy = params.LoadToHeight > 0 ? params.LoadToHeight * 72.0 / hPt : 1e9;
    dpi = std::max(1.0, std::min(sx, sy));
  }
  const int64_t w = std::max<int64_t>(1, std::llround(wPt * dpi / 72)), h = std::max<int64_t>(1, std::llround(hPt * dpi / 72));
  if (!LXCheckImageSize(w, h, &why)) { pr.Fail(why); return false; }
  params.Width = params.OriginalWidth = int(w);
  params.Height = params.OriginalHeight = int(h);
  params.ImageCount = pages;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.DpiX = params.DpiY = int(std::lround(dpi));
  params.PDF_Title = infoOf(d, "Title");
  params.PDF_Author = infoOf(d, "Author");
  if (paramsOnly) return true;

  // poppler's render buffer is not counted by the allocator: the load is charged for it.
  const uint64_t cost = uint64_t(w) * uint64_t(h) * 4;
  // Declared in function scope so that it spans the Render call; 1275 x 1650 pixels are charged as
  // 8,415,000 bytes.
  const TLXLoadCharge charge(cost);
  if (!charge.Ok()) { pr.Fail("the PDF page is larger than one load may allocate"); return false; }
  TTake take{&bmp, &pr};
  if (!d.api->Render(d.doc, params.ImageIndex, dpi, &take, takeRows)) {
    if (!take.drawn) pr.Fail("the PDF page cannot be drawn");
    return false;
  }
  // The renderer does its own rounding, so the parameters follow the bitmap actually made.
  params.Width = bmp.Width();
  params.Height = bmp.Height();
  return true;
}
