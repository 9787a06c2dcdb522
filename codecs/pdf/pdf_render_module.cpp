// The page renderer module over poppler (see pdf_render_module.h).
#include "codecs/pdf/pdf_render_module.h"
#include <cstring>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <string>

namespace {

// Only status 0 hands the document to the caller, who gives it back through close. A locked
// document is destroyed here and reported by its status alone.
void* open(const char* data, int size, int* status) {
  // poppler reports damaged files on stderr; the engine reports them through its own result.
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(data, size));
  *status = !doc ? 1 : doc->is_locked() ? 2 : 0;
  return *status == 0 ? doc.release() : nullptr;
}

void close(void* doc) { delete static_cast<poppler::document*>(doc); }

int pages(void* doc) { return static_cast<poppler::document*>(doc)->pages(); }

bool pageSize(void* doc, int index, double* w, double* h) {
  std::unique_ptr<poppler::page> page(static_cast<poppler::document*>(doc)->create_page(index));
  if (!page) return false;
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  *w = box.width();
  *h = box.height();
  const poppler::page::orientation_enum o = page->orientation();
  // A quarter turn exchanges the sides: a 612 x 792 box is reported as 792 x 612.
  if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(*w, *h);
  return true;
}

// The output ends with a zero whenever size is positive: ten characters with size 5 give four and
// the zero.
void info(void* doc, const char* key, char* out, int size) {
  if (size <= 0) return;
  const std::string v = static_cast<poppler::document*>(doc)->info_key(key).to_latin1();
  const size_t n = std::min(v.size(), size_t(size - 1));
  std::memcpy(out, v.data(), n);
  out[n] = 0;
}

bool render(void* doc, int index, double dpi, void* user, bool (*take)(void*, int, int, const uint8_t*, int)) {
  std::unique_ptr<poppler::page> page(static_cast<poppler::document*>(doc)->create_page(index));
  if (!page) return false;
  poppler::page_renderer r;
  r.set_render_hint(poppler::page_renderer::antialiasing, true);
  r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  // Opaque white paper lets the receiver drop the alpha byte without blending.
  r.set_paper_color(0xFFFFFFFF);
  r.set_image_format(poppler::image::format_argb32);
  poppler::image img = r.render_page(page.get(), dpi, dpi);
  // Failing before take is called is how the caller learns that no page was drawn.
  if (!img.is_valid() || img.width() < 1 || img.height() < 1) return false;
  // The pixels belong to img and are valid only during this call, so take has to copy them.
  return take(user, img.width(), img.height(), reinterpret_cast<const uint8_t*>(img.const_data()), img.bytes_per_row());
}

// Filled by position, so the order must match the struct. A changed layout needs a new version
// number, because the loader accepts only an exact match.
const TLXPdfRenderApi kApi{kLXPdfRenderVersion, open, close, pages, pageSize, info, render};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TLXPdfRenderApi* LXPdfRenderModule() { return &kApi; }
