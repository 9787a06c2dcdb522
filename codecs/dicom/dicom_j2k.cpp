/*
 * Converts pictures between JPEG 2000 code streams in memory and interleaved little-endian sample
 * bytes. Both directions fetch OpenJPEG's function table from LXOpjLoad first, then attach message
 * handlers to the codec before set-up, and open the stream over a TLXMemoryStream after set-up.
 * OpenJPEG keeps one plane of 32-bit integers per component, so the pixel loops translate between
 * planes and interleaved bytes. A failure returns false with a prefixed text in why, where text
 * collected in the stream context takes precedence over the generic one.
 */
#include "codecs/dicom/dicom_j2k.h"
#include "codecs/j2k/opj_glue.h"
#include <algorithm>
#include <cstring>

// out is replaced once the whole picture has decoded and its components have passed the size
// check, so a false result leaves its old contents. info is filled a little earlier and may
// already be set when a component is refused.
bool LXJ2KDecodeMem(const uint8_t* data, size_t size, std::vector<uint8_t>& out, TLXJ2KInfo& info, std::string* why,
                    int64_t maxPixels) {
  auto fail = [&](const std::string& w) { if (why) *why = "JPEG 2000: " + w; return false; };
  std::string error;
  const TLXOpjApi* opj = LXOpjLoad(&error);
  if (!opj) return fail("decoder not available: " + error);
  // The signature comparison below reads 12 bytes, so shorter input has to be turned away first.
  if (size < 12) return fail("data too short");
  static const uint8_t jp2sig[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  OPJ_CODEC_FORMAT fmt;
  // A JP2 file opens with this 12-byte signature box; a bare code stream opens with the SOC marker
  // (FF 4F) followed directly by SIZ (FF 51).
  if (std::memcmp(data, jp2sig, 12) == 0) fmt = OPJ_CODEC_JP2;
  else if (data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51) fmt = OPJ_CODEC_J2K;
  else return fail("not a JPEG 2000 code stream");
  TLXMemoryStream src(data, (int64_t)size);
  TLXOpjStreamCtx err{&src, {}};
  TLXOpjHandles h;
  h.codec = opj->opj_create_decompress(fmt);
  if (!h.codec) return fail("decoder unavailable");
  LXOpjSetHandlers(h.codec, err);
  opj_dparameters_t dp;
  opj->opj_set_default_decoder_parameters(&dp);
  if (!opj->opj_setup_decoder(h.codec, &dp)) return fail("decoder set-up failed");
  h.stream = LXOpjCreateStream(err, true);
  if (!h.stream) return fail("decoder unavailable");
  if (!opj->opj_read_header(h.stream, h.codec, &h.image) || !h.image) return fail(err.error.empty() ? "bad header" : err.error);
  const opj_image_t* im = h.image;
  if (im->numcomps < 1 || im->numcomps > 4) return fail("unsupported component count");
  int64_t w = (int64_t)im->x1 - im->x0, hgt = (int64_t)im->y1 - im->y0;
  // Checked between header and decoding, so an image over the caller's limit is refused before its
  // samples are decoded.
  if (w <= 0 || hgt <= 0 || w * hgt > maxPixels) return fail("image size out of range");
  if (!opj->opj_decode(h.codec, h.stream, h.image) || !opj->opj_end_decompress(h.codec, h.stream))
    return fail(err.error.empty() ? "decoding failed" : err.error);
  info.Width = (int)w;
  info.Height = (int)hgt;
  info.Components = (int)im->numcomps;
  info.Precision = (int)im->comps[0].prec;
  info.Signed = im->comps[0].sgnd != 0;
  info.ColorTransform = false;
  // The copy loop uses one pixel index for all planes, so a smaller plane would be read past its
  // end.
  for (uint32_t c = 0; c < im->numcomps; ++c)
    if ((int64_t)im->comps[c].w != w || (int64_t)im->comps[c].h != hgt || !im->comps[c].data)
      return fail("subsampled components are not supported");
  // The first component's precision sets the sample size for all of them: 8 bits give 1 byte, 12
  // give 2, 20 give 4.
  const int bps = info.Precision <= 8 ? 1 : (info.Precision <= 16 ? 2 : 4);
  const size_t pixels = (size_t)w * (size_t)hgt, nc = im->numcomps;
  out.assign(pixels * nc * (size_t)bps, 0);
  for (size_t c = 0; c < nc; ++c) {
    const OPJ_INT32* s = im->comps[c].data;
    for (size_t i = 0; i < pixels; ++i) {
      // The unsigned copy keeps the two's complement pattern: -2 becomes 0xFFFFFFFE and is stored
      // in two bytes as FE FF.
      uint32_t v = (uint32_t)s[i];
      uint8_t* d = out.data() + (i * nc + c) * (size_t)bps;
      for (int b = 0; b < bps; ++b) d[b] = uint8_t(v >> (8 * b));
    }
  }
  return true;
}

bool LXJ2KEncodeMem(const uint8_t* pixels, int width, int height, int components, int precision, bool isSigned,
                    const TLXJ2KEncodeOptions& opt, std::vector<uint8_t>& out, std::string* why) {
  auto fail = [&](const std::string& w) { if (why) *why = "JPEG 2000: " + w; return false; };
  std::string error;
  const TLXOpjApi* opj = LXOpjLoad(&error);
  if (!opj) return fail("encoder not available: " + error);
  if (width <= 0 || height <= 0 || (components != 1 && components != 3) || precision < 1 || precision > 16)
    return fail("unsupported layout");
  opj_image_cmptparm_t cp[3];
  std::memset(cp, 0, sizeof cp);
  for (int c = 0; c < components; ++c) {
    cp[c].dx = cp[c].dy = 1;
    cp[c].w = (OPJ_UINT32)width;
    cp[c].h = (OPJ_UINT32)height;
    cp[c].prec = (OPJ_UINT32)precision;
    cp[c].sgnd = isSigned ? 1 : 0;
  }
  TLXOpjHandles h;
  h.image = opj->opj_image_create((OPJ_UINT32)components, cp, components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!h.image) return fail("out of memory");
  // opj_image_create sizes the planes from cp but leaves the image's own extent to the caller.
  h.image->x0 = h.image->y0 = 0;
  h.image->x1 = (OPJ_UINT32)width;
  h.image->y1 = (OPJ_UINT32)height;
  const int bps = precision <= 8 ? 1 : 2;
  const size_t n = (size_t)width * (size_t)height;
  for (int c = 0; c < components; ++c) {
    OPJ_INT32* d = h.image->comps[c].data;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* s = pixels + (i * (size_t)components + (size_t)c) * (size_t)bps;
      int32_t v = bps == 1 ? s[0] : (s[0] | (s[1] << 8));
      // The sign comes from the top bit of the byte or word, not from bit precision - 1, so narrow
      // signed samples must arrive sign-extended: 0xFFFE gives -2, but 0x0FFE gives 4094 even at
      // precision 12.
      if (isSigned) v = bps == 1 ? (int8_t)v : (int16_t)v;
      d[i] = v;
    }
  }
  opj_cparameters_t p;
  opj->opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  p.cp_disto_alloc = 1;
  p.irreversible = opt.Lossless ? 0 : 1;
  // OpenJPEG expects a compression ratio, so a Rate of 0.07 becomes about 14.3. Zero sets no size
  // limit and is used for lossless coding and for a Rate outside 0 to 1.
  p.tcp_rates[0] = opt.Lossless || opt.Rate <= 0 || opt.Rate >= 1 ? 0 : (float)(1.0 / opt.Rate);
  p.tcp_mct = components == 3 && opt.ColorTransform ? 1 : 0;
  // Counts how often the shorter side can be halved and still be at least 1, up to 5 times. A side
  // of 10 gives 5, 2, 1, so 3 levels and 4 resolutions; a side of 1 gives a single resolution.
  int minSide = std::min(width, height), levels = 0;
  while (levels < 5 && (minSide >> (levels + 1)) >= 1) ++levels;
  p.numresolution = levels + 1;
  TLXMemoryStream sink;
  TLXOpjStreamCtx err{&sink, {}};
  h.codec = opj->opj_create_compress(OPJ_CODEC_J2K);
  if (!h.codec) return fail("encoder unavailable");
  LXOpjSetHandlers(h.codec, err);
  if (!opj->opj_setup_encoder(h.codec, &p, h.image)) return fail(err.error.empty() ? "encoder set-up failed" : err.error);
  h.stream = LXOpjCreateStream(err, false);
  if (!h.stream) return fail("encoder unavailable");
  if (!opj->opj_start_compress(h.codec, h.image, h.stream) || !opj->opj_encode(h.codec, h.stream) ||
      !opj->opj_end_compress(h.codec, h.stream))
    return fail(err.error.empty() ? "encoding failed" : err.error);
  // Appended after the last step has succeeded, so a failed encoding adds nothing to out.
  out.insert(out.end(), sink.Bytes().begin(), sink.Bytes().end());
  return true;
}
