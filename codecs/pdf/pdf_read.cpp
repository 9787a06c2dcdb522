#include "codecs/pdf/pdf_read.h"
#include "platform/memory.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <vector>

namespace {

constexpr double kDefaultDpi = 150;

// poppler reports damaged files on stderr; the engine reports them through its own result.
void quiet() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

bool readAll(TLXStream& s, std::vector<char>& data) {
  const int64_t n = s.Remaining();
  if (n < 8 || n > (int64_t(1) << 31)) return false;
  data.resize((size_t)n);
  return s.ReadExact(data.data(), n);
}

std::unique_ptr<poppler::document> openDoc(std::vector<char>& data, std::string& why) {
  quiet();
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(data.data(), int(data.size())));
  if (!doc) { why = "the PDF document cannot be read"; return nullptr; }
  if (doc->is_locked()) { why = "the PDF document is protected by a password"; return nullptr; }
  return doc;
}

}  // namespace

bool PDFTry(TLXStream& s) {
  char b[5];
  return s.Read(b, 5) == 5 && std::memcmp(b, "%PDF-", 5) == 0;
}

int PDFCountPages(TLXStream& s) {
  std::vector<char> data;
  std::string why;
  if (!readAll(s, data)) return 0;
  auto doc = openDoc(data, why);
  return doc ? doc->pages() : 0;
}

bool PDFReadPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  std::vector<char> data;
  std::string why;
  if (!readAll(s, data)) { pr.Fail("the PDF data are cut short"); return false; }
  auto doc = openDoc(data, why);
  if (!doc) { pr.Fail(why); return false; }
  const int pages = doc->pages();
  if (pages < 1) { pr.Fail("the PDF document has no pages"); return false; }
  if (params.ImageIndex < 0 || params.ImageIndex >= pages) { pr.Fail("the PDF document has no page " + std::to_string(params.ImageIndex)); return false; }
  std::unique_ptr<poppler::page> page(doc->create_page(params.ImageIndex));
  if (!page) { pr.Fail("the PDF page cannot be read"); return false; }
  // The page as shown: its box in points, turned by its rotation.
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  double wPt = box.width(), hPt = box.height();
  const poppler::page::orientation_enum o = page->orientation();
  if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(wPt, hPt);
  if (!(wPt > 0) || !(hPt > 0) || wPt > 1e6 || hPt > 1e6) { pr.Fail("the PDF page has no size"); return false; }
  double dpi = kDefaultDpi;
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
  params.PDF_Title = doc->info_key("Title").to_latin1();
  params.PDF_Author = doc->info_key("Author").to_latin1();
  if (paramsOnly) return true;

  // poppler's render buffer is not counted by the allocator: the load is charged for it.
  const uint64_t cost = uint64_t(w) * uint64_t(h) * 4;
  const TLXLoadCharge charge(cost);
  if (!charge.Ok()) { pr.Fail("the PDF page is larger than one load may allocate"); return false; }
  poppler::page_renderer r;
  r.set_render_hint(poppler::page_renderer::antialiasing, true);
  r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  r.set_paper_color(0xFFFFFFFF);
  r.set_image_format(poppler::image::format_argb32);
  poppler::image img = r.render_page(page.get(), dpi, dpi);
  if (!img.is_valid() || img.width() < 1 || img.height() < 1) { pr.Fail("the PDF page cannot be drawn"); return false; }
  const int iw = img.width(), ih = img.height();
  params.Width = iw;
  params.Height = ih;
  if (!bmp.Allocate(iw, ih, lx24RGB)) { pr.Fail("cannot allocate the PDF page"); return false; }
  const char* base = img.const_data();
  for (int y = 0; y < ih; ++y) {
    // Native-endian ARGB words: blue, green, red, alpha in memory on this machine.
    const uint8_t* q = reinterpret_cast<const uint8_t*>(base) + size_t(y) * img.bytes_per_row();
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < iw; ++x) std::memcpy(row + 3 * x, q + 4 * x, 3);
    if (!pr.Report(100.0 * (y + 1) / ih)) return false;
  }
  return true;
}
