/*
 * Reads and writes WebP through function tables bound at run time. Both reading functions get the
 * table, load the whole container into memory and open a demuxer over it. WebPReadImage takes
 * sizes, flags and frame count from the demuxer and then decodes either the still image or the
 * animation up to the wanted frame; both paths end in fromRGBA. WebPWriteImage packs colour and
 * alpha into one buffer and picks one of four encoders. Buffers and handles from the library go
 * back through the same table.
 */
#include "codecs/webp/webp.h"
#include "codecs/common/rows_as.h"
#include "platform/shared_library.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

namespace {

// libwebp and libwebpdemux are opened by the first WebP file read or written, not at start-up.
// The header's inline wrappers (WebPDemux, WebPGetFeatures, ...) call the *Internal functions
// with the ABI version; they are called here the same way.
#define LX_WEBP_FUNCTIONS(X)             \
  X(WebPDemuxInternal)                   \
  X(WebPDemuxDelete)                     \
  X(WebPDemuxGetI)                       \
  X(WebPDemuxGetFrame)                   \
  X(WebPDemuxReleaseIterator)            \
  X(WebPAnimDecoderOptionsInitInternal)  \
  X(WebPAnimDecoderNewInternal)          \
  X(WebPAnimDecoderGetNext)              \
  X(WebPAnimDecoderDelete)               \
  X(WebPGetFeaturesInternal)             \
  X(WebPDecodeRGBA)                      \
  X(WebPEncodeRGB)                       \
  X(WebPEncodeRGBA)                      \
  X(WebPEncodeLosslessRGB)               \
  X(WebPEncodeLosslessRGBA)              \
  X(WebPFree)

// The list above drives both this table and its binding, so a library function needed below is
// added there once.
struct TLXWebPApi {
  LX_WEBP_FUNCTIONS(LX_TABLE_SLOT)
};

// The bound table, or nullptr with the reason in why. The demuxer library depends on the codec
// library: its symbols come through it.
const TLXWebPApi* webpApi(std::string& why) {
  return LX_LAZY_LIBRARY(TLXWebPApi, LX_WEBP_FUNCTIONS, &why, "libwebp", "libwebpdemux.so.2", "libwebpdemux.so");
}

// The whole RIFF container, bounded by its declared size and by what the stream holds.
bool readContainer(TLXStream& s, std::vector<uint8_t>& data, std::string& why) {
  uint8_t h[12];
  const int64_t left = s.Remaining();
  if (left < 12 || !s.ReadExact(h, 12) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0) {
    why = "not a WebP image";
    return false;
  }
  const uint64_t riff = uint64_t(h[4]) | (uint64_t(h[5]) << 8) | (uint64_t(h[6]) << 16) | (uint64_t(h[7]) << 24);
  // The declared size leaves out the tag and the size field themselves, hence the 8. Bytes after
  // the container stay unread, and a declared size beyond the stream is cut to what is left.
  const int64_t total = std::min<int64_t>(int64_t(riff) + 8, left);
  // 12 bytes of RIFF header plus 8 for the header of a first chunk is the least that can hold an
  // image.
  if (total < 20) { why = "the WebP data are cut short"; return false; }
  data.resize((size_t)total);
  std::memcpy(data.data(), h, 12);
  if (!s.ReadExact(data.data() + 12, total - 12)) { why = "cannot read the WebP data"; return false; }
  return true;
}

// The deleters carry the table because the delete functions are known only through it.
struct DemuxDeleter {
  const TLXWebPApi* w;
  void operator()(WebPDemuxer* d) const { w->WebPDemuxDelete(d); }
};
struct AnimDeleter {
  const TLXWebPApi* w;
  void operator()(WebPAnimDecoder* d) const { w->WebPAnimDecoderDelete(d); }
};
using TLXDemux = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

// The 0 refuses partial data, so a truncated container gives null. The demuxer points into the
// bytes of wd without copying them: the caller's vector must outlive it and must not be resized
// meanwhile.
TLXDemux demux(const TLXWebPApi* w, const WebPData& wd) {
  return TLXDemux(w->WebPDemuxInternal(&wd, 0, nullptr, WEBP_DEMUX_ABI_VERSION), DemuxDeleter{w});
}

// Copies RGBA rows (top-down) into an lx24RGB bitmap and its alpha channel.
bool fromRGBA(const uint8_t* rgba, int w, int h, int stride, bool alpha, TLXBitmap& bmp) {
  if (!bmp.Allocate(w, h, lx24RGB)) return false;
  TLXBitmap* a = alpha ? bmp.AlphaChannel() : nullptr;
  if (alpha && !a) return false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = rgba + size_t(y) * stride;
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      // The bitmap keeps blue first, the library red first, so bytes 0 and 2 change places.
      row[3 * x] = p[4 * x + 2];
      row[3 * x + 1] = p[4 * x + 1];
      row[3 * x + 2] = p[4 * x];
    }
    if (a) {
      uint8_t* ar = static_cast<uint8_t*>(a->GetScanline(y));
      for (int x = 0; x < w; ++x) ar[x] = p[4 * x + 3];
    }
  }
  return true;
}

}  // namespace

int WebPCountFrames(TLXStream& s) {
  std::vector<uint8_t> data;
  std::string why;
  const TLXWebPApi* wp = webpApi(why);
  // A missing library and an unreadable container both count as 0 frames; a container that opens
  // counts as at least 1.
  if (!wp || !readContainer(s, data, why)) return 0;
  WebPData wd{data.data(), data.size()};
  TLXDemux dm = demux(wp, wd);
  if (!dm) return 0;
  return std::max<int>(1, int(wp->WebPDemuxGetI(dm.get(), WEBP_FF_FRAME_COUNT)));
}

bool WebPReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  std::vector<uint8_t> data;
  std::string why;
  const TLXWebPApi* wp = webpApi(why);
  if (!wp) { pr.Fail("WebP reading is not available: " + why, TLXResult::Unsupported); return false; }
  if (!readContainer(s, data, why)) { pr.Fail(why); return false; }
  WebPData wd{data.data(), data.size()};
  TLXDemux dm = demux(wp, wd);
  if (!dm) { pr.Fail("the WebP container is damaged"); return false; }
  const int w = int(wp->WebPDemuxGetI(dm.get(), WEBP_FF_CANVAS_WIDTH)), h = int(wp->WebPDemuxGetI(dm.get(), WEBP_FF_CANVAS_HEIGHT));
  const uint32_t flags = wp->WebPDemuxGetI(dm.get(), WEBP_FF_FORMAT_FLAGS);
  const int frames = std::max<int>(1, int(wp->WebPDemuxGetI(dm.get(), WEBP_FF_FRAME_COUNT)));
  if (!LXCheckImageSize(w, h, &why)) { pr.Fail(why, LXImageSizeResult(w, h)); return false; }
  // An index out of range is not an error: with 5 frames, 9 reads frame 4 and -1 reads frame 0.
  const int index = std::clamp(params.ImageIndex, 0, frames - 1);
  const bool animated = flags & ANIMATION_FLAG;
  WebPBitstreamFeatures feat{};
  WebPIterator it{};
  bool lossless = false;
  // The demuxer numbers frames from 1, and 0 would mean the last one. The features come from this
  // frame's own data, where format 2 is lossless. If either call fails, the image is reported as
  // lossy and reading goes on.
  if (wp->WebPDemuxGetFrame(dm.get(), index + 1, &it)) {
    if (wp->WebPGetFeaturesInternal(it.fragment.bytes, it.fragment.size, &feat, WEBP_DECODER_ABI_VERSION) == VP8_STATUS_OK)
      lossless = feat.format == 2;
    wp->WebPDemuxReleaseIterator(&it);
  }
  const bool alpha = flags & ALPHA_FLAG;
  params.Width = params.OriginalWidth = w;
  params.Height = params.OriginalHeight = h;
  params.ImageCount = frames;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = alpha ? 4 : 3;
  params.Lossless = lossless;
  // All parameters are set by now, so a header-only read decodes no pixels, though it has loaded
  // the whole container.
  if (paramsOnly) return true;

  if (!animated) {
    int ow = 0, oh = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> rgba(wp->WebPDecodeRGBA(data.data(), data.size(), &ow, &oh), wp->WebPFree);
    // fromRGBA walks the buffer by the canvas size, so a decoded image of another size must stop
    // here or the copy would run past its end.
    if (!rgba || ow != w || oh != h) { pr.Fail("the WebP image cannot be decoded"); return false; }
    if (!fromRGBA(rgba.get(), w, h, w * 4, alpha, bmp)) { pr.Fail("cannot allocate the WebP image", TLXResult::NoMemory); return false; }
    pr.Report(100);
    return true;
  }
  // Animation frames are composed in order: frame N is what a viewer shows at that point.
  WebPAnimDecoderOptions opt;
  if (!wp->WebPAnimDecoderOptionsInitInternal(&opt, WEBP_DEMUX_ABI_VERSION)) { pr.Fail("the WebP animation cannot be decoded"); return false; }
  opt.color_mode = MODE_RGBA;
  opt.use_threads = 0;
  // The animation decoder also reads from data without copying it. The frame buffer it hands out
  // belongs to it, so buf is not freed here and the decoder must stay alive until fromRGBA has
  // copied the pixels.
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(wp->WebPAnimDecoderNewInternal(&wd, &opt, WEBP_DEMUX_ABI_VERSION), AnimDeleter{wp});
  if (!dec) { pr.Fail("the WebP animation cannot be decoded"); return false; }
  uint8_t* buf = nullptr;
  int timestamp = 0;
  // A frame may change only part of the canvas, so the earlier ones cannot be skipped: index 2
  // takes three calls, and buf then holds the third composed canvas.
  for (int i = 0; i <= index; ++i) {
    if (!wp->WebPAnimDecoderGetNext(dec.get(), &buf, &timestamp)) { pr.Fail("the WebP animation ends before frame " + std::to_string(index), TLXResult::Incomplete); return false; }
    if (!pr.Report(100.0 * (i + 1) / (index + 1))) return false;
  }
  // Alpha is copied here whatever the container's alpha flag says, as composing can leave parts of
  // the canvas transparent.
  if (!fromRGBA(buf, w, h, w * 4, true, bmp)) { pr.Fail("cannot allocate the WebP image", TLXResult::NoMemory); return false; }
  bmp.HasAlphaChannel(true);  // a fully opaque animation keeps no alpha channel
  return true;
}

bool WebPWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  if (bmp.IsEmpty()) { pr.Fail("nothing to write"); return false; }
  std::string why;
  const TLXWebPApi* wp = webpApi(why);
  if (!wp) { pr.Fail("WebP writing is not available: " + why, TLXResult::Unsupported); return false; }
  const int w = bmp.Width(), h = bmp.Height();
  if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION) { pr.Fail("a WebP image is at most 16383 pixels on a side"); return false; }
  // Alpha is fetched from the source bitmap, since the converted rows below carry colour only.
  // Null means three bytes per pixel and the RGB encoders.
  TLXBitmap* alpha = bmp.HasAlphaChannel() ? bmp.AlphaChannelOpt() : nullptr;
  TLXRowsAs rows(bmp, lx24RGB);
  if (!rows.Ok()) { pr.Fail("cannot convert the image"); return false; }
  const int ch = alpha ? 4 : 3;
  std::vector<uint8_t> px(size_t(w) * h * ch);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rows.Row(y);
    const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
    uint8_t* o = &px[size_t(y) * w * ch];
    for (int x = 0; x < w; ++x, o += ch) {
      o[0] = row[3 * x + 2];
      o[1] = row[3 * x + 1];
      o[2] = row[3 * x];
      if (a) o[3] = a[x];
    }
  }
  uint8_t* out = nullptr;
  size_t n;
  // ImageQuality runs from 0 to 1 and the encoder's scale from 0 to 100: 0.8 becomes 80, and 1.5
  // is held at 100. Lossless encoding ignores it.
  const float q = float(std::clamp(params.ImageQuality * 100.0, 0.0, 100.0));
  if (params.Lossless)
    n = alpha ? wp->WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &out) : wp->WebPEncodeLosslessRGB(px.data(), w, h, w * 3, &out);
  else n = alpha ? wp->WebPEncodeRGBA(px.data(), w, h, w * 4, q, &out) : wp->WebPEncodeRGB(px.data(), w, h, w * 3, q, &out);
  // The encoder allocates the output, so its own free function must release it. Taking ownership
  // before the checks covers every return below.
  std::unique_ptr<uint8_t, void (*)(void*)> keep(out, wp->WebPFree);
  if (n == 0 || !out) { pr.Fail("WebP encoding failed"); return false; }
  if (!s.WriteAll(out, (int64_t)n)) { pr.Fail("cannot write the file"); return false; }
  pr.Report(100);
  return true;
}
