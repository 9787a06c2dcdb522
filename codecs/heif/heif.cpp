/*
 * Reads and writes HEIF images with libheif, whose functions are reached through a table that
 * bindHeif fetches. Reading loads the rest of the stream into memory, opens a context on it, picks
 * a frame with handleAt, sets the params and, unless only those are wanted, decodes to interleaved
 * RGB or RGBA and copies the rows into the bitmap. Writing copies the rows the other way, encodes
 * into a context and sends the result to the stream through writeTo. Binding must come before the
 * first library call.
 */
#include "codecs/heif/heif.h"
#include "platform/byte_view.h"
#include "codecs/heif/heif_api.h"
#include "codecs/common/exif.h"
#include "codecs/common/rows_as.h"
#include "platform/memory.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The library's functions through the table bound on first use (bindHeif).
const TLXHeifApi* gHeif = nullptr;
// From here on the plain library names expand to table slots. A macro is not expanded again inside
// its own result, so the name after the arrow stays as it is. A call while gHeif is null would
// dereference null.
#define heif_context_alloc gHeif->heif_context_alloc
#define heif_context_encode_image gHeif->heif_context_encode_image
#define heif_context_free gHeif->heif_context_free
#define heif_context_get_encoder_for_format gHeif->heif_context_get_encoder_for_format
#define heif_context_get_image_handle gHeif->heif_context_get_image_handle
#define heif_context_get_list_of_top_level_image_IDs gHeif->heif_context_get_list_of_top_level_image_IDs
#define heif_context_get_number_of_top_level_images gHeif->heif_context_get_number_of_top_level_images
#define heif_context_get_primary_image_ID gHeif->heif_context_get_primary_image_ID
#define heif_context_get_primary_image_handle gHeif->heif_context_get_primary_image_handle
#define heif_context_read_from_memory_without_copy gHeif->heif_context_read_from_memory_without_copy
#define heif_context_write gHeif->heif_context_write
#define heif_decode_image gHeif->heif_decode_image
#define heif_encoder_release gHeif->heif_encoder_release
#define heif_encoder_set_lossless gHeif->heif_encoder_set_lossless
#define heif_encoder_set_lossy_quality gHeif->heif_encoder_set_lossy_quality
#define heif_image_add_plane gHeif->heif_image_add_plane
#define heif_image_create gHeif->heif_image_create
#define heif_image_get_height gHeif->heif_image_get_height
#define heif_image_get_plane gHeif->heif_image_get_plane
#define heif_image_get_plane_readonly gHeif->heif_image_get_plane_readonly
#define heif_image_get_width gHeif->heif_image_get_width
#define heif_image_handle_get_height gHeif->heif_image_handle_get_height
#define heif_image_handle_get_list_of_metadata_block_IDs gHeif->heif_image_handle_get_list_of_metadata_block_IDs
#define heif_image_handle_get_metadata gHeif->heif_image_handle_get_metadata
#define heif_image_handle_get_metadata_size gHeif->heif_image_handle_get_metadata_size
#define heif_image_handle_get_width gHeif->heif_image_handle_get_width
#define heif_image_handle_has_alpha_channel gHeif->heif_image_handle_has_alpha_channel
#define heif_image_handle_release gHeif->heif_image_handle_release
#define heif_image_release gHeif->heif_image_release

bool bindHeif(std::string& why) {
  std::string missing;
  if ((gHeif = LXHeifApi(&missing))) return true;
  why = "HEIF needs libheif: " + missing;
  return false;
}

// unique_ptr does not call its deleter for null, so empty holders may exist before binding and
// after a failed one.
struct CtxFree { void operator()(heif_context* c) const { heif_context_free(c); } };
struct HandleFree { void operator()(heif_image_handle* h) const { heif_image_handle_release(h); } };
struct ImageFree { void operator()(heif_image* i) const { heif_image_release(i); } };
struct EncoderFree { void operator()(heif_encoder* e) const { heif_encoder_release(e); } };
using Ctx = std::unique_ptr<heif_context, CtxFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

bool readAll(TLXStream& s, std::vector<uint8_t>& data) {
  const int64_t n = s.Remaining();
  // Sizes under 16 bytes or over 2 GiB are refused before the buffer is allocated.
  if (n < 16 || n > (int64_t(1) << 31)) return false;
  data.resize((size_t)n);
  return s.ReadExact(data.data(), n);
}

bool open(const std::vector<uint8_t>& data, Ctx& ctx, std::string& why) {
  if (!bindHeif(why)) return false;
  ctx.reset(heif_context_alloc());
  if (!ctx) { why = "out of memory"; return false; }
  // The context keeps pointing into data, which must stay alive and unchanged until ctx is gone.
  // The callers declare data before ctx, so it is destroyed later.
  const heif_error e = heif_context_read_from_memory_without_copy(ctx.get(), data.data(), data.size(), nullptr);
  if (e.code != heif_error_Ok) { why = std::string("HEIF: ") + (e.message ? e.message : "cannot read the file"); return false; }
  return true;
}

// Frame 0 is the primary image, frames 1 on the other top-level images in file order.
bool handleAt(heif_context* ctx, int index, Handle& h, std::string& why) {
  heif_image_handle* raw = nullptr;
  heif_error e = heif_context_get_primary_image_handle(ctx, &raw);
  if (e.code != heif_error_Ok) { why = "HEIF: no primary image"; return false; }
  // Owned at once, so that the returns below release it; for another frame, the last reset swaps
  // it for that frame's handle.
  h.reset(raw);
  if (index == 0) return true;
  heif_item_id primary = 0;
  heif_context_get_primary_image_ID(ctx, &primary);
  const int n = heif_context_get_number_of_top_level_images(ctx);
  std::vector<heif_item_id> ids((size_t)std::max(n, 0));
  heif_context_get_list_of_top_level_image_IDs(ctx, ids.data(), n);
  // With ids 10, 20, 30 and primary 20 the list becomes 10, 30: frame 1 is 10, frame 2 is 30, and
  // frame 3 fails because 3 - 1 >= 2.
  ids.erase(std::remove(ids.begin(), ids.end(), primary), ids.end());
  if (index - 1 >= (int)ids.size()) { why = "HEIF: no image " + std::to_string(index); return false; }
  e = heif_context_get_image_handle(ctx, ids[size_t(index - 1)], &raw);
  if (e.code != heif_error_Ok) { why = "HEIF: cannot open image " + std::to_string(index); return false; }
  h.reset(raw);
  return true;
}

// Travels through libheif as the user pointer of writeTo. ok stays false after a failed write, so
// HEIFWriteImage can test it besides the library's own error.
struct Sink {
  TLXStream* s;
  bool ok = true;
};
heif_error writeTo(heif_context*, const void* data, size_t size, void* user) {
  Sink* k = static_cast<Sink*>(user);
  if (!k->s->WriteAll(data, (int64_t)size)) k->ok = false;
  return heif_error{k->ok ? heif_error_Ok : heif_error_Encoding_error, heif_suberror_Unspecified, k->ok ? "" : "write failed"};
}

}  // namespace

int HEIFCountImages(TLXStream& s) {
  std::vector<uint8_t> data;
  Ctx ctx;
  std::string why;
  // 0 stands for data that cannot be opened, or for a library that cannot be bound; an opened file
  // counts as at least one image.
  if (!readAll(s, data) || !open(data, ctx, why)) return 0;
  return std::max(1, heif_context_get_number_of_top_level_images(ctx.get()));
}

bool HEIFReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  std::vector<uint8_t> data;
  if (!readAll(s, data)) { pr.Fail("the HEIF data are cut short", TLXResult::Incomplete); return false; }
  Ctx ctx;
  Handle h;
  std::string why;
  // A negative ImageIndex selects the primary image.
  if (!open(data, ctx, why) || !handleAt(ctx.get(), std::max(0, params.ImageIndex), h, why)) { pr.Fail(why); return false; }
  const int w = heif_image_handle_get_width(h.get()), ht = heif_image_handle_get_height(h.get());
  if (!LXCheckImageSize(w, ht, &why)) { pr.Fail(why, LXImageSizeResult(w, ht)); return false; }
  const bool alpha = heif_image_handle_has_alpha_channel(h.get());
  params.Width = params.OriginalWidth = w;
  params.Height = params.OriginalHeight = ht;
  params.ImageCount = std::max(1, heif_context_get_number_of_top_level_images(ctx.get()));
  params.BitsPerSample = 8;
  params.SamplesPerPixel = alpha ? 4 : 3;
  // EXIF, after the four-byte offset to its TIFF header.
  heif_item_id exif;
  if (params.GetMetaData && heif_image_handle_get_list_of_metadata_block_IDs(h.get(), "Exif", &exif, 1) == 1) {
    const size_t n = heif_image_handle_get_metadata_size(h.get(), exif);
    // More than 4 bytes keeps n - 4 from wrapping. A block that is too large or unreadable is
    // skipped without failing the load.
    if (n > 4 && n < (64u << 20)) {
      std::vector<uint8_t> m(n);
      if (heif_image_handle_get_metadata(h.get(), exif, m.data()).code == heif_error_Ok) {
        // The offset counts from the end of its own field: n = 100 and off = 6 put the TIFF header
        // at byte 10, with 90 bytes left.
        const uint32_t off = LXBE32(m.data());
        if (off < n - 4) LXReadEXIFBlock({m.data() + 4 + off, n - 4 - off}, params);
      }
    }
  }
  // The decoder applies the file's rotation and mirroring: the pixels come out upright.
  params.EXIF_Orientation = 1;
  if (paramsOnly) return true;

  // libheif's own buffers are not counted by the allocator: the load is charged for them.
  const uint64_t cost = uint64_t(w) * ht * (alpha ? 4 : 3);
  // 4000 × 3000 with alpha is charged as 48,000,000 bytes. The object is declared before img, so
  // the charge lasts until the decoded image is released.
  const TLXLoadCharge charge(cost);
  if (!charge.Ok()) { pr.Fail("the HEIF image is larger than one load may allocate", TLXResult::NoMemory); return false; }
  heif_image* raw = nullptr;
  const heif_error e = heif_decode_image(h.get(), &raw, heif_colorspace_RGB,
                                         alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
  // Owned before the error check, so that each exit below releases it.
  Image img(raw);
  if (e.code != heif_error_Ok || !img) { pr.Fail(std::string("HEIF: ") + (e.message ? e.message : "cannot decode the image")); return false; }
  int stride = 0;
  const uint8_t* p = heif_image_get_plane_readonly(img.get(), heif_channel_interleaved, &stride);
  // The copy loops run over w and ht from the handle; a smaller decoded plane would be read past
  // its end.
  if (!p || heif_image_get_width(img.get(), heif_channel_interleaved) != w || heif_image_get_height(img.get(), heif_channel_interleaved) != ht) {
    pr.Fail("HEIF: the decoded image has an unexpected size");
    return false;
  }
  if (!bmp.Allocate(w, ht, lx24RGB)) { pr.Fail("cannot allocate the HEIF image", TLXResult::NoMemory); return false; }
  TLXBitmap* a = alpha ? bmp.AlphaChannel() : nullptr;
  const int ch = alpha ? 4 : 3;
  for (int y = 0; y < ht; ++y) {
    // Rows lie stride bytes apart, which may exceed w * ch; the size_t product avoids int overflow
    // on large images.
    const uint8_t* q = p + size_t(y) * stride;
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      // The library stores R, G, B and lx24RGB stores B, G, R. In an RGBA row pixel 2 starts at
      // byte 8, as ch steps over the alpha byte.
      row[3 * x] = q[ch * x + 2];
      row[3 * x + 1] = q[ch * x + 1];
      row[3 * x + 2] = q[ch * x];
    }
    if (a) {
      uint8_t* ar = static_cast<uint8_t*>(a->GetScanline(y));
      for (int x = 0; x < w; ++x) ar[x] = q[4 * x + 3];
    }
    // A false Report ends the load after this row, with the rows below not yet copied.
    if (!pr.Report(100.0 * (y + 1) / ht)) return false;
  }
  return true;
}

bool HEIFWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  if (bmp.IsEmpty()) { pr.Fail("nothing to write"); return false; }
  if (std::string why; !bindHeif(why)) { pr.Fail(why); return false; }
  const int w = bmp.Width(), ht = bmp.Height();
  // Alpha is taken from bmp itself, since rows supplies just the three colour bytes.
  TLXBitmap* alpha = bmp.HasAlphaChannel() ? bmp.AlphaChannelOpt() : nullptr;
  TLXRowsAs rows(bmp, lx24RGB);
  if (!rows.Ok()) { pr.Fail("cannot convert the image"); return false; }
  // Without a dictionary, or with another value than "av1", HEVC is used.
  const bool av1 = params.DictAssigned() && params.Dict().GetString("HEIF_Codec") == "av1";
  Ctx ctx(heif_context_alloc());
  heif_encoder* rawEnc = nullptr;
  heif_error e = heif_context_get_encoder_for_format(ctx.get(), av1 ? heif_compression_AV1 : heif_compression_HEVC, &rawEnc);
  std::unique_ptr<heif_encoder, EncoderFree> enc(rawEnc);
  if (e.code != heif_error_Ok || !enc) { pr.Fail(std::string("HEIF: no ") + (av1 ? "AV1" : "HEVC") + " encoder in this system"); return false; }
  // A quality of 0.756 becomes int(75.6 + 0.5) = 76; the clamp keeps the result within libheif's
  // range of 0 to 100.
  if (params.Lossless) heif_encoder_set_lossless(enc.get(), 1);
  else heif_encoder_set_lossy_quality(enc.get(), std::clamp(int(params.ImageQuality * 100 + 0.5), 0, 100));
  heif_image* rawImg = nullptr;
  e = heif_image_create(w, ht, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImg);
  Image img(rawImg);
  // The plane is added only when creation succeeded, so img is not null in that call.
  if (e.code != heif_error_Ok || heif_image_add_plane(img.get(), heif_channel_interleaved, w, ht, 8).code != heif_error_Ok) {
    pr.Fail("HEIF: cannot make the image");
    return false;
  }
  int stride = 0;
  uint8_t* p = heif_image_get_plane(img.get(), heif_channel_interleaved, &stride);
  const int ch = alpha ? 4 : 3;
  for (int y = 0; y < ht; ++y) {
    const uint8_t* row = rows.Row(y);
    const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
    uint8_t* q = p + size_t(y) * stride;
    for (int x = 0; x < w; ++x) {
      q[ch * x] = row[3 * x + 2];
      q[ch * x + 1] = row[3 * x + 1];
      q[ch * x + 2] = row[3 * x];
      if (a) q[4 * x + 3] = a[x];
    }
  }
  heif_image_handle* out = nullptr;
  // The result stays in the context; nothing reaches the stream before heif_context_write, so an
  // encoding error leaves the stream untouched.
  e = heif_context_encode_image(ctx.get(), img.get(), enc.get(), nullptr, &out);
  // The handle is not needed further and is held just to be released, on the error path too.
  Handle outHandle(out);
  if (e.code != heif_error_Ok) { pr.Fail(std::string("HEIF: ") + (e.message ? e.message : "encoding failed")); return false; }
  Sink sink{&s};
  // 1 is the version of the writer structure, followed by its write callback.
  heif_writer writer{1, writeTo};
  e = heif_context_write(ctx.get(), &writer, &sink);
  if (e.code != heif_error_Ok || !sink.ok) { pr.Fail("cannot write the file"); return false; }
  pr.Report(100);
  return true;
}
