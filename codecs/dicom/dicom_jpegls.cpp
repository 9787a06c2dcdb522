#include "codecs/dicom/dicom_jpegls.h"
#include "platform/shared_library.h"
#include <charls/charls.h>
#include <cstring>
#include <memory>

namespace {

// CharLS is opened by the first JPEG-LS frame: loading it (it builds its tables when loaded)
// would otherwise cost every start of every program.
#define LX_CHARLS_FUNCTIONS(X)                     \
  X(charls_jpegls_decoder_create)                  \
  X(charls_jpegls_decoder_destroy)                 \
  X(charls_jpegls_decoder_set_source_buffer)       \
  X(charls_jpegls_decoder_read_header)             \
  X(charls_jpegls_decoder_get_frame_info)          \
  X(charls_jpegls_decoder_get_interleave_mode)     \
  X(charls_jpegls_decoder_get_destination_size)    \
  X(charls_jpegls_decoder_decode_to_buffer)        \
  X(charls_get_error_message)

struct TLXCharlsApi {
  LX_CHARLS_FUNCTIONS(LX_TABLE_SLOT)
};

const TLXCharlsApi* charlsApi(std::string* why) {
  return LX_LAZY_LIBRARY(TLXCharlsApi, LX_CHARLS_FUNCTIONS, why, "libcharls", "libcharls.so.2", "libcharls.so");
}

}  // namespace

bool LXJpegLSDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& out, TLXJpegLSInfo& info,
                    std::string* why, int64_t maxPixels) {
  out.clear();
  std::string error;
  const TLXCharlsApi* cl = charlsApi(&error);
  if (!cl) {
    if (why) *why = "JPEG-LS decoder not available: " + error;
    return false;
  }
  auto fail = [why, cl](const char* what, charls_jpegls_errc rc) {
    if (why) *why = std::string("JPEG-LS ") + what + ": " + cl->charls_get_error_message(rc);
    return false;
  };
  auto destroy = [cl](charls_jpegls_decoder* d) { cl->charls_jpegls_decoder_destroy(d); };
  std::unique_ptr<charls_jpegls_decoder, decltype(destroy)> dec(cl->charls_jpegls_decoder_create(), destroy);
  if (!dec) {
    if (why) *why = "JPEG-LS decoder could not be created";
    return false;
  }
  // CharLS 2.4 spins for seconds when the entropy data runs out without a marker (a cut or
  // damaged frame); an end-of-image marker after such data makes it fail at once.
  std::vector<uint8_t> closed;
  size_t end = size;
  while (end > 0 && data[end - 1] == 0) --end;  // fragments are padded to even lengths
  if (end < 2 || data[end - 2] != 0xFF || data[end - 1] != 0xD9) {
    closed.assign(data, data + size);
    closed.insert(closed.end(), {0xFF, 0xD9});
    data = closed.data();
    size = closed.size();
  }
  charls_jpegls_errc rc = cl->charls_jpegls_decoder_set_source_buffer(dec.get(), data, size);
  if (rc != charls::jpegls_errc::success) return fail("data", rc);
  if ((rc = cl->charls_jpegls_decoder_read_header(dec.get())) != charls::jpegls_errc::success) return fail("header", rc);
  charls_frame_info fi{};
  if ((rc = cl->charls_jpegls_decoder_get_frame_info(dec.get(), &fi)) != charls::jpegls_errc::success)
    return fail("frame", rc);
  charls_interleave_mode mode{};
  if ((rc = cl->charls_jpegls_decoder_get_interleave_mode(dec.get(), &mode)) != charls::jpegls_errc::success)
    return fail("scan", rc);
  info.Width = (int)fi.width;
  info.Height = (int)fi.height;
  info.Components = fi.component_count;
  info.Precision = fi.bits_per_sample;
  if (info.Precision < 2 || info.Precision > 16 || info.Components < 1 || info.Components > 4) {
    if (why) *why = "JPEG-LS frame of an unsupported precision or component count";
    return false;
  }
  const int64_t pixels = (int64_t)fi.width * fi.height;
  if (pixels <= 0 || pixels > maxPixels) {
    if (why) *why = "JPEG-LS frame larger than the limit";
    return false;
  }
  // Nothing is decoded from a stream far too short to hold the frame (a frame costs at least
  // about one bit per sample in run mode; the margin covers small images).
  if ((int64_t)size * 64 + 4096 < pixels * info.Components) {
    if (why) *why = "JPEG-LS frame too short for its image size";
    return false;
  }
  size_t need = 0;
  if ((rc = cl->charls_jpegls_decoder_get_destination_size(dec.get(), 0, &need)) != charls::jpegls_errc::success)
    return fail("frame", rc);
  std::vector<uint8_t> buf(need);
  if ((rc = cl->charls_jpegls_decoder_decode_to_buffer(dec.get(), buf.data(), buf.size(), 0)) != charls::jpegls_errc::success)
    return fail("data", rc);
  const size_t bytes = info.Precision <= 8 ? 1 : 2;
  const size_t comps = (size_t)info.Components, plane = (size_t)pixels * bytes;
  if (buf.size() < plane * comps) {
    if (why) *why = "JPEG-LS decoder gave fewer samples than the frame holds";
    return false;
  }
  if (comps == 1 || mode != charls::interleave_mode::none) {
    buf.resize(plane * comps);
    out.swap(buf);
    return true;
  }
  // Without interleaving the decoder returns one plane per component.
  out.resize(plane * comps);
  for (size_t c = 0; c < comps; ++c)
    for (size_t i = 0; i < (size_t)pixels; ++i)
      std::memcpy(&out[(i * comps + c) * bytes], &buf[c * plane + i * bytes], bytes);
  return true;
}
