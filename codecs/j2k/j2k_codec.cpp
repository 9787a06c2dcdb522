/*
 * Reads and writes JPEG 2000 images through the OpenJPEG function table that LXOpjLoad binds on
 * demand, and registers the boxed and bare forms as two codecs sharing the same code. A read
 * checks the signature, fills params from the header, stops there if that is all the caller wants,
 * and otherwise decodes into component planes that are then woven into bitmap rows. A write goes
 * the other way: convert to a supported format, split into planes, encode. Failures are put in the
 * progress record and returned as false, with the library's own error text carried over by the
 * stream context.
 */
#include "codecs/j2k/j2k_codec.h"
#include "codecs/j2k/opj_glue.h"
#include "codecs/codec_api.h"
#include "platform/sub_stream.h"
#include "model/convert.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <openjpeg.h>

namespace {

bool fail(TProgressRec& p, const std::string& why) {
  p.Fail(why);
  return false;
}

// Code streams may declare up to 38 bits per sample: the arithmetic is 64-bit.
int64_t unsignedSample(int64_t v, int prec, bool sgnd, int64_t& top) {
  // The largest code at this precision: 255 for 8 bits, 4095 for 12. Callers divide by it, so prec
  // must be at least 1.
  top = (int64_t(1) << prec) - 1;
  int64_t x = v;
  // Signed samples are centred on zero; adding half the range moves them to 0..top. At 8 bits,
  // -128 becomes 0 and 127 becomes 255.
  if (sgnd) x += int64_t(1) << (prec - 1);
  return std::clamp<int64_t>(x, 0, top);
}
// Short samples are stretched so that full scale stays full scale: 4-bit 15 gives 255 and 7 gives
// 7 * 255 / 15 = 119. Longer ones lose their low bits: 12-bit 4095 >> 4 = 255.
uint8_t to8(int64_t v, int prec, bool sgnd) {
  int64_t top;
  const int64_t x = unsignedSample(v, prec, sgnd, top);
  return prec == 8 ? uint8_t(x) : prec < 8 ? uint8_t(x * 255 / top) : uint8_t(x >> (prec - 8));
}
// Scales by 65535 / top, up or down: 8-bit 255 gives 65535, 12-bit 2048 gives 32775. Narrow
// components come here too when another component of the image is over 8 bits.
uint16_t to16(int64_t v, int prec, bool sgnd) {
  int64_t top;
  const int64_t x = unsignedSample(v, prec, sgnd, top);
  return prec == 16 ? uint16_t(x) : uint16_t(x * 65535 / top);
}

}  // namespace

// Peeks at the next n bytes and puts the position back, so the caller can go on to read from the
// signature. A stream shorter than n gives false. n must not exceed the 12-byte buffer.
static bool hasBytes(TLXStream& s, const uint8_t* sig, size_t n) {
  uint8_t b[12];
  const int64_t p = s.Position();
  const bool ok = s.Read(b, (int64_t)n) == (int64_t)n && std::memcmp(b, sig, n) == 0;
  s.SetPosition(p);
  return ok;
}

bool J2KIsJP2(TLXStream& s) {
  static const uint8_t sig[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return hasBytes(s, sig, 12);
}

bool J2KIsCodestream(TLXStream& s) {
  static const uint8_t sig[4] = {0xFF, 0x4F, 0xFF, 0x51};
  return hasBytes(s, sig, 4);
}

bool J2KReadImage(TLXStream& in, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly, bool jp2) {
  if (!(jp2 ? J2KIsJP2(in) : J2KIsCodestream(in))) return fail(progress, jp2 ? "not a JP2 file" : "not a J2K codestream");
  std::string missing;
  const TLXOpjApi* opj = LXOpjLoad(&missing);
  if (!opj) return fail(progress, "JPEG 2000 reading is not available: " + missing);
  TLXSubStream s(in);  // the image may sit inside another container: its data start here
  TLXOpjStreamCtx c{&s, {}};
  // Declared after s and c and so destroyed before them, as the stream holds a pointer to c. Every
  // return below frees whatever handles exist by then.
  TLXOpjHandles h;
  h.stream = LXOpjCreateStream(c, true);
  h.codec = opj->opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!h.stream || !h.codec) return fail(progress, "cannot create the JPEG 2000 decoder");
  LXOpjSetHandlers(h.codec, c);
  opj_dparameters_t dp;
  opj->opj_set_default_decoder_parameters(&dp);
  // Each step of reduction halves both sides, so 2 gives a quarter of the width and height.
  // Clamping before the cast keeps a negative setting from turning into a huge unsigned one.
  dp.cp_reduce = (OPJ_UINT32)std::clamp(params.J2000_Reduce, 0, 32);
  if (!opj->opj_setup_decoder(h.codec, &dp) || !opj->opj_read_header(h.stream, h.codec, &h.image) || !h.image)
    return fail(progress, "JPEG 2000: " + (c.error.empty() ? std::string("bad header") : c.error));
  opj_image_t* im = h.image;
  // The image is an area on a reference grid and need not start at 0. The 64-bit difference goes
  // negative when x1 lies before x0, so the test below catches it instead of seeing a wrapped
  // value.
  const int64_t w = (int64_t)im->x1 - im->x0, hgt = (int64_t)im->y1 - im->y0;
  std::string why;
  if (w <= 0 || hgt <= 0 || im->numcomps == 0 || im->numcomps > 16384 || !LXCheckImageSize(w, hgt, &why))
    return fail(progress, "JPEG 2000 image size out of range" + (why.empty() ? "" : ": " + why));
  int prec = 0;
  for (OPJ_UINT32 i = 0; i < im->numcomps; ++i) {
    // Precision 0 would mean a negative shift and a division by zero in the sample conversions.
    // Samples arrive as 32-bit signed integers, which hold unsigned values of up to 31 bits.
    if (im->comps[i].prec == 0 || im->comps[i].prec > 31) return fail(progress, "JPEG 2000: unsupported sample precision");
    prec = std::max<int>(prec, (int)im->comps[i].prec);
  }
  const int nc = (int)im->numcomps;
  // One or two components make a gray image, three or more a color one built from the first three.
  const bool color = nc >= 3;
  params.SetImageCount(1);
  // The full size from the header, which is what a header-only read reports. After a reduced
  // decode Width and Height are overwritten, while the Original pair stays.
  params.Width = params.OriginalWidth = (int)w;
  params.Height = params.OriginalHeight = (int)hgt;
  params.BitsPerSample = prec;
  params.SamplesPerPixel = nc;
  params.J2000_ColorSpace = !color ? ioJ2000_GRAYLEV : im->color_space == OPJ_CLRSPC_SYCC ? ioJ2000_YCbCr : ioJ2000_RGB;
  if (paramsOnly) return true;

  if (!opj->opj_decode(h.codec, h.stream, im) || !opj->opj_end_decompress(h.codec, h.stream))
    return fail(progress, "JPEG 2000: " + (c.error.empty() ? std::string("bad image data") : c.error));
  // With reduction the components are smaller than the header said.
  const int ow = (int)im->comps[0].w, oh = (int)im->comps[0].h;
  // Checked before the pixel loop, which reads no component beyond the fourth. The nonzero size of
  // component 0 also keeps the divisions by ow and oh valid.
  for (int i = 0; i < std::min(nc, 4); ++i)
    if (!im->comps[i].data || im->comps[i].w == 0 || im->comps[i].h == 0) return fail(progress, "JPEG 2000: missing component data");
  const bool wide = prec > 8;
  const TLXPixelFormat pf = color ? (wide ? lx48RGB : lx24RGB) : (wide ? lx16g : lx8g);
  if (!bmp.Allocate(ow, oh, pf)) return fail(progress, "out of memory for the JPEG 2000 image");
  bmp.RemoveAlphaChannel();
  // With two or four components the last one is taken as alpha, index 1 or 3. Other counts have
  // none, marked by -1.
  const int alphaComp = (nc == 2 || nc == 4) ? nc - 1 : -1;
  const bool ycc = color && im->color_space == OPJ_CLRSPC_SYCC;
  // Component sample at output (x, y), components may be subsampled.
  auto at = [&](int k, int x, int y) {
    const opj_image_comp_t& cp = im->comps[k];
    // Nearest sample by proportion: with ow = 640 and a chroma plane 320 wide, x = 639 reads
    // column 319. The product is 64-bit because it can pass the int range on large images.
    const int cx = std::min<int>((int)cp.w - 1, (int)(x * (int64_t)cp.w / ow));
    const int cy = std::min<int>((int)cp.h - 1, (int)(y * (int64_t)cp.h / oh));
    return cp.data[(size_t)cy * cp.w + cx];
  };
  // One row is worth 100 / oh percent, so 0.5 for 200 rows.
  progress.per1 = 100.0 / std::max(oh, 1);
  progress.per2 = 0;
  for (int y = 0; y < oh; ++y) {
    auto* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    uint8_t* arow = alphaComp >= 0 ? static_cast<uint8_t*>(bmp.AlphaChannel()->GetScanline(y)) : nullptr;
    for (int x = 0; x < ow; ++x) {
      int64_t v[3];
      for (int k = 0; k < (color ? 3 : 1); ++k) {
        v[k] = at(k, x, y);
        // The sign offset is removed here, ahead of the color math, which is why the conversions
        // below pass false for sgnd. Passing the real flag would shift the sample twice. Alpha
        // skips this step and hands its own flag to to8.
        if (im->comps[k].sgnd) v[k] += int64_t(1) << (im->comps[k].prec - 1);
      }
      if (ycc) {
        const int64_t half = int64_t(1) << (prec - 1), maxv = (int64_t(1) << prec) - 1;
        // Copies are taken first because v is overwritten in place. Chroma is centred on half: at
        // 8 bits Y = 100, Cb = 128, Cr = 200 gives cr = 72 and R = 201, G = 49, B = 100. The clamp
        // catches combinations that fall outside the RGB range.
        const double Y = (double)v[0], cb = double(v[1] - half), cr = double(v[2] - half);
        v[0] = std::clamp<int64_t>(std::llround(Y + 1.402 * cr), 0, maxv);
        v[1] = std::clamp<int64_t>(std::llround(Y - 0.344136 * cb - 0.714136 * cr), 0, maxv);
        v[2] = std::clamp<int64_t>(std::llround(Y + 1.772 * cb), 0, maxv);
      }
      if (color && wide) {
        // 48-bit rows hold red, green, blue in that order, whereas the 24-bit rows below hold blue
        // first.
        uint16_t o[3] = {to16(v[0], im->comps[0].prec, false), to16(v[1], im->comps[1].prec, false), to16(v[2], im->comps[2].prec, false)};
        std::memcpy(row + (size_t)x * 6, o, 6);
      } else if (color) {
        row[x * 3] = to8(v[2], im->comps[2].prec, false);
        row[x * 3 + 1] = to8(v[1], im->comps[1].prec, false);
        row[x * 3 + 2] = to8(v[0], im->comps[0].prec, false);
      } else if (wide) {
        uint16_t o = to16(v[0], im->comps[0].prec, false);
        std::memcpy(row + (size_t)x * 2, &o, 2);
      } else {
        row[x] = to8(v[0], im->comps[0].prec, false);
      }
      // The alpha channel is 8-bit even beside 16-bit pixels.
      if (arow) arow[x] = to8(at(alphaComp, x, y), im->comps[alphaComp].prec, im->comps[alphaComp].sgnd);
    }
    // A false return from Report ends the read; the rows written so far stay in bmp.
    if (!progress.Report(y + 1)) return fail(progress, "aborted");
  }
  if (alphaComp >= 0) bmp.AlphaChannel()->SetFull(false);
  params.Width = ow;
  params.Height = oh;
  return true;
}

bool J2KWriteImage(TLXStream& out, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool jp2) {
  if (bmp.IsEmpty()) return fail(progress, "empty bitmap");
  std::string missing;
  const TLXOpjApi* opj = LXOpjLoad(&missing);
  if (!opj) return fail(progress, "JPEG 2000 writing is not available: " + missing);
  // Gray, RGB, 8 or 16 bits; other formats are converted to the nearest of these.
  const TLXPixelFormat pf = bmp.PixelFormat();
  // A request for gray turns color sources into gray of the same depth: lx48RGB goes to lx16g,
  // lx24RGB to lx8g. Without it 16-bit sources keep their format.
  const bool wantGray = params.J2000_ColorSpace == ioJ2000_GRAYLEV;
  TLXPixelFormat target;
  if (pf == lx16g || pf == lx48RGB) target = wantGray ? lx16g : pf;
  else if (pf == lx1g || pf == lx8g || pf == lx32f || wantGray) target = lx8g;
  else target = lx24RGB;
  // Converted pixels go into conv, and src points at whichever bitmap is to be encoded, so the
  // caller's bitmap is not converted in place.
  TLXBitmap conv;
  TLXBitmap* src = &bmp;
  if (pf != target) {
    if (!LXConvertTo(bmp, conv, target, bmp.DefaultDitherMethod())) return fail(progress, "JPEG 2000: cannot convert the bitmap");
    src = &conv;
  }
  // Taken from the original bitmap, not from the converted one. An alpha of another size is left
  // out of the file, since the loop below indexes it with the width and height of src.
  TLXBitmap* alpha = bmp.AlphaChannelOpt();
  if (alpha && (alpha->Width() != src->Width() || alpha->Height() != src->Height())) alpha = nullptr;
  const int w = src->Width(), h = src->Height();
  const bool color = target == lx24RGB || target == lx48RGB;
  const int prec = (target == lx16g || target == lx48RGB) ? 16 : 8;
  const int nc = (color ? 3 : 1) + (alpha ? 1 : 0);
  opj_image_cmptparm_t cp[4];
  std::memset(cp, 0, sizeof cp);
  for (int i = 0; i < nc; ++i) {
    // A step of 1 in both directions: no component is subsampled.
    cp[i].dx = cp[i].dy = 1;
    cp[i].w = (OPJ_UINT32)w;
    cp[i].h = (OPJ_UINT32)h;
    cp[i].prec = (OPJ_UINT32)(alpha && i == nc - 1 ? 8 : prec);
    cp[i].sgnd = 0;
  }
  TLXOpjHandles hd;
  hd.image = opj->opj_image_create((OPJ_UINT32)nc, cp, color ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!hd.image) return fail(progress, "out of memory for the JPEG 2000 image");
  opj_image_t* im = hd.image;
  // opj_image_create sizes the component planes but leaves the image area to the caller.
  im->x0 = im->y0 = 0;
  im->x1 = (OPJ_UINT32)w;
  im->y1 = (OPJ_UINT32)h;
  // In a JP2 file this mark is what tells readers that the last channel is opacity.
  if (alpha) im->comps[nc - 1].alpha = 1;
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<const uint8_t*>(src->GetScanline(y));
    auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
    // The planes are w samples wide with no row padding. The offset is computed as size_t so that
    // it does not overflow int.
    const size_t o = (size_t)y * w;
    for (int x = 0; x < w; ++x) {
      if (target == lx24RGB) {
        // The bitmap has blue first, the planes are red, green, blue.
        im->comps[0].data[o + x] = r[x * 3 + 2];
        im->comps[1].data[o + x] = r[x * 3 + 1];
        im->comps[2].data[o + x] = r[x * 3];
      } else if (target == lx48RGB) {
        uint16_t v[3];
        std::memcpy(v, r + (size_t)x * 6, 6);
        for (int k = 0; k < 3; ++k) im->comps[k].data[o + x] = v[k];
      } else if (target == lx16g) {
        uint16_t v;
        std::memcpy(&v, r + (size_t)x * 2, 2);
        im->comps[0].data[o + x] = v;
      } else {
        im->comps[0].data[o + x] = r[x];
      }
      if (a) im->comps[nc - 1].data[o + x] = a[x];
    }
  }
  opj_cparameters_t ep;
  opj->opj_set_default_encoder_parameters(&ep);
  // Lossless unless a rate below 1 asks for a smaller file (rate = compressed / raw size).
  const bool lossless = params.Lossless || params.J2000_Rate >= 1.0 || params.J2000_Rate <= 0;
  ep.tcp_numlayers = 1;
  ep.cp_disto_alloc = 1;
  // The library wants a ratio, the inverse of our rate: 0.1 becomes 10, that is 10:1. A ratio of 0
  // means no truncation, and with the reversible wavelet that is lossless.
  ep.tcp_rates[0] = lossless ? 0 : (float)(1.0 / params.J2000_Rate);
  ep.irreversible = lossless ? 0 : 1;
  ep.tcp_mct = color ? 1 : 0;
  // Counts resolutions, full size included, while the shorter side can still be halved, up to 6.
  // For 5 x 100: 5 >> 1 = 2, 5 >> 2 = 1, 5 >> 3 = 0, so it stops at 3. A 1 x 1 image gets 1.
  int levels = 1;
  while (levels < 6 && (w >> levels) >= 1 && (h >> levels) >= 1) ++levels;
  ep.numresolution = levels;
  // RPCL stores the data resolution by resolution, so a reader can get a small image from the
  // start of the file. Otherwise the default order stays.
  if (params.J2000_ScalableBy == ioJ2000_Resolution) ep.prog_order = OPJ_RPCL;

  TLXSubStream s(out);
  TLXOpjStreamCtx c{&s, {}};
  hd.codec = opj->opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  hd.stream = LXOpjCreateStream(c, false);
  if (!hd.codec || !hd.stream) return fail(progress, "cannot create the JPEG 2000 encoder");
  LXOpjSetHandlers(hd.codec, c);
  // The order is fixed by the library: setup, start, encode, end. The first failure skips the
  // rest.
  if (!opj->opj_setup_encoder(hd.codec, &ep, im) || !opj->opj_start_compress(hd.codec, im, hd.stream) ||
      !opj->opj_encode(hd.codec, hd.stream) || !opj->opj_end_compress(hd.codec, hd.stream))
    return fail(progress, "JPEG 2000: " + (c.error.empty() ? std::string("encoding failed") : c.error));
  return true;
}

void LXRegisterJ2KCodecs() {
  for (bool jp2 : {true, false}) {
    TLXCodec c;
    c.FileType = jp2 ? fmtJP2 : fmtJ2K;
    c.Name = jp2 ? "JPEG2000" : "JPEG2000 Code Stream";
    c.Extensions = jp2 ? "JP2" : "J2K;JPC;J2C";
    c.SniffPriority = jp2 ? 370 : 380;
    // The lambdas capture jp2 by value because they outlive the loop variable.
    c.Sniff = [jp2](const TLXSniffData& d) {
      static const uint8_t kJP2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
      static const uint8_t kSOCandSIZ[4] = {0xFF, 0x4F, 0xFF, 0x51};
      return jp2 ? d.Has(0, 12) && std::memcmp(d.P(), kJP2Signature, 12) == 0
                 : d.Has(0, 4) && std::memcmp(d.P(), kSOCandSIZ, 4) == 0;
    };
    // Changes the bitmap itself, while J2KWriteImage converts on a copy and so also serves callers
    // that skip this step.
    c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) {
      const TLXPixelFormat pf = b.PixelFormat();
      if (pf != lx1g && pf != lx8g && pf != lx16g && pf != lx24RGB && pf != lx48RGB) b.SetPixelFormat(lx24RGB);
    };
    c.Read = [jp2](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool only) {
      return J2KReadImage(s, b, p, pr, only, jp2);
    };
    c.Write = [jp2](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr) { return J2KWriteImage(s, b, p, pr, jp2); };
    c.Count = [jp2](TLXStream& s) { return (jp2 ? J2KIsJP2(s) : J2KIsCodestream(s)) ? 1 : 0; };
    // J2KReadImage honours this by returning before the decode when only the parameters are
    // wanted.
    c.Caps |= lxcHeaderOnlyRead;
    LXRegisterCodec(c);
  }
}
