/*
 * Renders one SVG drawing through librsvg and cairo into a 24-bit bitmap with a separate alpha
 * channel. SVGReadImage binds gSvg before anything else, because every library call here, the
 * deleters' too, goes through that table. It then parses the whole stream, takes a size from
 * sizeOf, fits it to the requested box and fills params; when pixels are wanted it renders to a
 * cairo surface and copies that out row by row.
 */
#include "codecs/svg/svg.h"
#include "codecs/svg/svg_api.h"
#include "platform/memory.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The library's functions through the table bound on first use (SVGReadImage binds it).
const TLXSvgApi* gSvg = nullptr;
// These names become lookups in gSvg, so calling one while gSvg is null crashes. They must stay
// below the includes, or the library headers' own declarations would be rewritten too. Another
// function needs a line here and an entry in LX_SVG_FUNCTIONS.
#define cairo_create gSvg->cairo_create
#define cairo_destroy gSvg->cairo_destroy
#define cairo_image_surface_create gSvg->cairo_image_surface_create
#define cairo_image_surface_get_data gSvg->cairo_image_surface_get_data
#define cairo_image_surface_get_stride gSvg->cairo_image_surface_get_stride
#define cairo_surface_destroy gSvg->cairo_surface_destroy
#define cairo_surface_flush gSvg->cairo_surface_flush
#define cairo_surface_status gSvg->cairo_surface_status
#define g_error_free gSvg->g_error_free
#define g_object_unref gSvg->g_object_unref
#define rsvg_handle_get_intrinsic_dimensions gSvg->rsvg_handle_get_intrinsic_dimensions
#define rsvg_handle_get_intrinsic_size_in_pixels gSvg->rsvg_handle_get_intrinsic_size_in_pixels
#define rsvg_handle_new_from_data gSvg->rsvg_handle_new_from_data
#define rsvg_handle_render_document gSvg->rsvg_handle_render_document

// Drawings without a size of their own get this one.
constexpr double kDefaultSide = 512;
// Files are read whole; a drawing larger than this is refused.
constexpr int64_t kMaxBytes = int64_t(64) << 20;

struct HandleFree { void operator()(RsvgHandle* h) const { g_object_unref(h); } };
struct SurfaceFree { void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); } };
struct CairoFree { void operator()(cairo_t* c) const { cairo_destroy(c); } };

// Takes ownership of e: the message is copied before the error is freed. A null e or a null
// message gives the fallback text.
std::string takeError(GError* e, const char* fallback) {
  std::string m = e && e->message ? e->message : fallback;
  if (e) g_error_free(e);
  return "SVG: " + m;
}

// Sets both sizes on each path and returns true, so the caller need not test the result.
bool sizeOf(RsvgHandle* h, double& w, double& ht) {
  gdouble pw = 0, ph = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &pw, &ph) && pw > 0 && ph > 0) {
    w = pw;
    ht = ph;
    return true;
  }
  // Only a view box (or nothing): its proportions at the default size.
  gboolean hasW, hasH, hasBox;
  RsvgLength lw, lh;
  RsvgRectangle box;
  rsvg_handle_get_intrinsic_dimensions(h, &hasW, &lw, &hasH, &lh, &hasBox, &box);
  if (hasBox && box.width > 0 && box.height > 0) {
    // The longer side becomes 512: a 200 x 100 box gives s = 2.56 and a size of 512 x 256.
    const double s = kDefaultSide / std::max(box.width, box.height);
    w = box.width * s;
    ht = box.height * s;
  } else {
    w = ht = kDefaultSide;
  }
  return true;
}

}  // namespace

bool SVGReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  std::string missing;
  if (!(gSvg = LXSvgApi(&missing))) { pr.Fail("SVG reading needs librsvg: " + missing); return false; }
  const int64_t n = s.Remaining();
  if (n < 5) { pr.Fail("the SVG data are cut short", TLXResult::Incomplete); return false; }
  if (n > kMaxBytes) { pr.Fail("the SVG drawing is larger than 64 MB"); return false; }
  std::vector<uint8_t> data((size_t)n);
  if (!s.ReadExact(data.data(), n)) { pr.Fail("cannot read the SVG data"); return false; }
  GError* err = nullptr;
  // No base file: references to other files are not followed.
  std::unique_ptr<RsvgHandle, HandleFree> h(rsvg_handle_new_from_data(data.data(), gsize(data.size()), &err));
  if (!h) { pr.Fail(takeError(err, "not a drawing librsvg reads")); return false; }
  double w0, h0;
  sizeOf(h.get(), w0, h0);
  double scale = 1;
  if (params.LoadToWidth > 0 || params.LoadToHeight > 0) {
    // 1e9 stands for a side without a limit, so min picks the other one. With LoadToWidth 400
    // alone, a 200 x 100 drawing gets scale 2 and becomes 400 x 200; fitting can enlarge.
    const double sx = params.LoadToWidth > 0 ? params.LoadToWidth / w0 : 1e9;
    const double sy = params.LoadToHeight > 0 ? params.LoadToHeight / h0 : 1e9;
    scale = std::min(sx, sy);
  }
  // A side that rounds to 0 is kept at 1 pixel, as when a 1000 x 1 drawing is scaled by 0.1.
  const int64_t w = std::max<int64_t>(1, std::llround(w0 * scale)), ht = std::max<int64_t>(1, std::llround(h0 * scale));
  std::string why;
  if (!LXCheckImageSize(w, ht, &why) || w > 32767 || ht > 32767) { pr.Fail(why.empty() ? "the SVG drawing is too large" : why); return false; }
  params.Width = params.OriginalWidth = int(w);
  params.Height = params.OriginalHeight = int(ht);
  params.ImageCount = 1;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 4;
  params.DpiX = params.DpiY = 96;
  if (paramsOnly) return true;

  // cairo's surface is not counted by the allocator: the load is charged for it.
  const uint64_t cost = uint64_t(w) * uint64_t(ht) * 4;
  const TLXLoadCharge charge(cost);
  if (!charge.Ok()) { pr.Fail("the SVG drawing is larger than one load may allocate", TLXResult::NoMemory); return false; }
  std::unique_ptr<cairo_surface_t, SurfaceFree> surf(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(ht)));
  // cairo returns a surface object even on failure, so the status is tested, not the pointer.
  if (cairo_surface_status(surf.get()) != CAIRO_STATUS_SUCCESS) { pr.Fail("cannot allocate the SVG canvas", TLXResult::NoMemory); return false; }
  std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surf.get()));
  const RsvgRectangle viewport{0, 0, double(w), double(ht)};
  if (!rsvg_handle_render_document(h.get(), cr.get(), &viewport, &err)) { pr.Fail(takeError(err, "the drawing cannot be rendered")); return false; }
  // Pending drawing must reach the pixel memory before it is read directly.
  cairo_surface_flush(surf.get());
  if (!bmp.Allocate(int(w), int(ht), lx24RGB)) { pr.Fail("cannot allocate the SVG image", TLXResult::NoMemory); return false; }
  TLXBitmap* a = bmp.AlphaChannel();
  if (!a) { pr.Fail("cannot allocate the alpha channel", TLXResult::NoMemory); return false; }
  const uint8_t* base = cairo_image_surface_get_data(surf.get());
  const int stride = cairo_image_surface_get_stride(surf.get());
  for (int y = 0; y < ht; ++y) {
    // Premultiplied native-endian ARGB words: blue, green, red, alpha in memory here.
    const uint8_t* q = base + size_t(y) * stride;
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    uint8_t* ar = static_cast<uint8_t*>(a->GetScanline(y));
    for (int x = 0; x < w; ++x) {
      const unsigned av = q[4 * x + 3];
      ar[x] = uint8_t(av);
      // Undoes the premultiplication with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64)
      // / 128 = 128. Alpha 0 gives black and avoids a division by zero; min guards the byte
      // against a colour above its alpha.
      for (int k = 0; k < 3; ++k) row[3 * x + k] = av ? uint8_t(std::min(255u, (q[4 * x + k] * 255u + av / 2) / av)) : 0;
    }
    if (!pr.Report(100.0 * (y + 1) / ht)) return false;
  }
  bmp.HasAlphaChannel(true);  // an opaque drawing keeps no alpha channel
  return true;
}
