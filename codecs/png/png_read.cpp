// Reading PNG through libpng. libpng reports errors by longjmp to the point its caller set;
// every function below that calls libpng sets that point itself and keeps no object with a
// destructor in its frame.
#include "codecs/png/png_codec.h"
#include "model/global_settings.h"
#include "platform/byte_view.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <png.h>

namespace {

struct ReadCtx {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TLXStream* stream = nullptr;
  char error[256] = {0};
  std::string warnings;  // libpng's complaints about damaged chunks, joined
  bool cut = false;      // a read ran into the end of the data
};

void onError(png_structp png, png_const_charp msg) {
  auto* c = static_cast<ReadCtx*>(png_get_error_ptr(png));
  if (c && !c->error[0]) std::snprintf(c->error, sizeof c->error, "%s", msg);
  png_longjmp(png, 1);
}
void onWarning(png_structp png, png_const_charp msg) {
  auto* c = static_cast<ReadCtx*>(png_get_error_ptr(png));
  if (c && c->warnings.size() < 512) c->warnings += std::string(c->warnings.empty() ? "" : "; ") + msg;
}

void onRead(png_structp png, png_bytep data, png_size_t len) {
  auto* c = static_cast<ReadCtx*>(png_get_io_ptr(png));
  if (c->stream->Read(data, (int64_t)len) != (int64_t)len) {
    c->cut = true;
    png_error(png, "truncated PNG data");
  }
}

struct Layout {
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0, passes = 1;
  bool native = false, hasTrns = false;
  TLXPixelFormat pf = lx24RGB;
  int channels = 3;  // delivered after the transformations
  size_t rowBytes = 0;
  int outDepth = 8;  // 16: rows are reduced to 8 bits here, rounding as v / 257
  // Palette files are read as indexes and expanded here through a zero-filled 256-entry map,
  // so that indexes beyond a short PLTE are seen (and reported) instead of read out of range.
  bool expandPalette = false;
  int paletteCount = 0;
  uint8_t map[256][3] = {};
  uint8_t alpha[256];
  bool badIndex = false;
};

bool readHeader(ReadCtx& c, Layout& L) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_info(c.png, c.info);
  int filter = 0, compression = 0;
  png_get_IHDR(c.png, c.info, &L.w, &L.h, &L.depth, &L.colorType, &L.interlace, &compression, &filter);
  L.hasTrns = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;
  if (L.hasTrns && L.colorType != PNG_COLOR_TYPE_PALETTE) {
    // A transparent colour no sample of this depth can take marks nothing transparent.
    png_color_16p tc = nullptr;
    png_get_tRNS(c.png, c.info, nullptr, nullptr, &tc);
    const int maxv = (1 << L.depth) - 1;
    if (!tc || (L.colorType == PNG_COLOR_TYPE_GRAY ? tc->gray > maxv : (tc->red > maxv || tc->green > maxv || tc->blue > maxv)))
      L.hasTrns = false;
  }
  return true;
}

// Chooses libpng's transformations and reads the transformed header.
bool setTransforms(ReadCtx& c, Layout& L, bool nativeWanted) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  const int ct = L.colorType;
  const bool gray = ct == PNG_COLOR_TYPE_GRAY, pal = ct == PNG_COLOR_TYPE_PALETTE;
  // 16-bit RGB without a transparent colour keeps its samples too (as red, green, blue words).
  const bool rgb16 = ct == PNG_COLOR_TYPE_RGB && L.depth == 16 && !L.hasTrns;
  L.native = nativeWanted && (((gray || pal) && (L.depth == 8 || L.depth == 16)) || rgb16);
  if (L.native) {
    if (L.depth == 16) png_set_swap(c.png);
    L.pf = pal ? lx8p : rgb16 ? lx48RGB : L.depth == 16 ? lx16g : lx8g;
  } else if (gray && L.depth == 1 && !L.hasTrns) {
    L.pf = lx1g;  // kept packed, one bit per pixel as the bitmap holds it
  } else {
    if (pal) {
      L.expandPalette = true;
      if (L.depth < 8) png_set_packing(c.png);
    } else {
      if (gray && L.depth < 8) png_set_expand_gray_1_2_4_to_8(c.png);
      if (L.hasTrns) png_set_tRNS_to_alpha(c.png);
    }
    if (gray || ct == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(c.png);
    if (!pal) png_set_bgr(c.png);
    L.pf = lx24RGB;
  }
  L.passes = png_set_interlace_handling(c.png);
  png_read_update_info(c.png, c.info);
  L.channels = png_get_channels(c.png, c.info);
  L.rowBytes = png_get_rowbytes(c.png, c.info);
  L.outDepth = png_get_bit_depth(c.png, c.info);
  return true;
}

// Rows straight into the bitmap (every pass updates the rows in place).
bool readDirect(ReadCtx& c, const Layout& L, TLXBitmap& bmp, TProgressRec& progress, volatile int& done) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  const double total = (double)L.h * L.passes;
  for (int pass = 0; pass < L.passes; ++pass)
    for (png_uint_32 y = 0; y < L.h; ++y) {
      png_read_row(c.png, static_cast<png_bytep>(bmp.GetScanline((int)y)), nullptr);
      done = done + 1;
      if (!progress.Report(done * 100.0 / total)) return true;
    }
  return true;
}

// Rows through a buffer: 16-bit samples reduced to 8 bits, a fourth channel into the alpha
// channel. Interlaced files go through a buffer of the whole image.
bool readBuffered(ReadCtx& c, Layout& L, uint8_t* buf, bool whole, TLXBitmap& bmp, TProgressRec& progress,
                  volatile int& done) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  const double total = (double)L.h * L.passes;
  const int ch = L.channels, wide = L.outDepth == 16 ? 2 : 1;
  for (int pass = 0; pass < L.passes; ++pass)
    for (png_uint_32 y = 0; y < L.h; ++y) {
      uint8_t* row = whole ? buf + (size_t)y * L.rowBytes : buf;
      png_read_row(c.png, row, nullptr);
      done = done + 1;
      if (pass == L.passes - 1) {
        auto* d = static_cast<uint8_t*>(bmp.GetScanline((int)y));
        auto* a = ch == 4 || (L.expandPalette && L.hasTrns) ? static_cast<uint8_t*>(bmp.AlphaChannel()->GetScanline((int)y)) : nullptr;
        if (L.expandPalette) {
          for (png_uint_32 x = 0; x < L.w; ++x) {
            const uint8_t i = row[x];
            if (i >= L.paletteCount) L.badIndex = true;
            std::memcpy(d + x * 3, L.map[i], 3);
            if (a) a[x] = L.alpha[i];
          }
          if (!progress.Report(done * 100.0 / total)) return true;
          continue;
        }
        for (png_uint_32 x = 0; x < L.w; ++x) {
          const uint8_t* px = row + (size_t)x * ch * wide;
          uint8_t v[4];
          for (int k = 0; k < ch; ++k) v[k] = wide == 2 ? uint8_t(((px[2 * k] << 8 | px[2 * k + 1]) + 128) / 257) : px[k];
          d[x * 3] = v[0];
          d[x * 3 + 1] = v[1];
          d[x * 3 + 2] = v[2];
          if (a) a[x] = v[3];
        }
      }
      if (!progress.Report(done * 100.0 / total)) return true;
    }
  return true;
}

// libpng allocates a chunk's declared length before reading it, so a damaged length near 2^31
// would cost that much memory for a file of a few bytes. Walks the chunk headers and says where
// the first chunk (other than image data, which is streamed) runs past the end of the file.
enum class Overrun { none, beforeImage, afterImage };
Overrun findOverrun(TLXStream& s) {
  const int64_t start = s.Position(), size = s.Size();
  Overrun found = Overrun::none;
  bool seenImage = false;
  uint8_t hdr[8];
  s.SetPosition(start + 8);
  while (s.ReadExact(hdr, 8)) {
    const int64_t len = (int64_t)hdr[0] << 24 | hdr[1] << 16 | hdr[2] << 8 | hdr[3];
    const bool idat = std::memcmp(hdr + 4, "IDAT", 4) == 0;
    if (std::memcmp(hdr + 4, "IEND", 4) == 0) break;
    if (len + 4 > size - s.Position()) {
      if (!idat) found = seenImage ? Overrun::afterImage : Overrun::beforeImage;
      break;
    }
    seenImage |= idat;
    s.SetPosition(s.Position() + len + 4);
  }
  s.SetPosition(start);
  return found;
}

bool readEnd(ReadCtx& c) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_end(c.png, c.info);
  return true;
}

}  // namespace

bool PNGIsSignature(TLXStream& s) {
  uint8_t sig[8];
  const int64_t p = s.Position();
  const bool ok = s.ReadExact(sig, 8) && png_sig_cmp(sig, 0, 8) == 0;
  s.SetPosition(p);
  return ok;
}

bool PNGReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly) {
  if (!PNGIsSignature(s)) {
    progress.Fail("not a PNG file");
    return false;
  }
  const int64_t start = s.Position();
  PNGScanChunks(s, params);
  const Overrun overrun = findOverrun(s);
  if (overrun == Overrun::beforeImage) {
    progress.Fail("PNG: a chunk runs past the end of the file", TLXResult::Incomplete);
    return false;
  }
  ReadCtx c;
  c.stream = &s;
  c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, onError, onWarning);
  if (!c.png) {
    progress.Fail("cannot create the PNG decoder");
    return false;
  }
  c.info = png_create_info_struct(c.png);
  struct Cleanup {
    ReadCtx& c;
    ~Cleanup() { png_destroy_read_struct(&c.png, c.info ? &c.info : nullptr, nullptr); }
  } cleanup{c};
  if (!c.info) {
    progress.Fail("cannot create the PNG decoder");
    return false;
  }
  png_set_read_fn(c.png, &c, onRead);
  // Sizes from the file are checked by libpng against these before it allocates.
  const TLXReadLimits& lim = LXGlobalSettings().Limits;
  png_set_user_limits(c.png, (png_uint_32)std::min<int64_t>(lim.MaxWidth, 0x7FFFFFFF),
                      (png_uint_32)std::min<int64_t>(lim.MaxHeight, 0x7FFFFFFF));
  png_set_chunk_cache_max(c.png, 1000);
  png_set_chunk_malloc_max(c.png, 16u << 20);

  auto failed = [&](const char* what, TLXResult code = TLXResult::Invalid) {
    progress.Fail(std::string("PNG: ") + (c.error[0] ? c.error : what), c.cut ? TLXResult::Incomplete : code);
    return false;
  };
  Layout L;
  if (!readHeader(c, L)) {
    // libpng refuses a size over the limits as a damaged header: tell the refusal apart.
    uint8_t ihdr[24] = {0};
    const bool read = s.Seek(start, soBeginning) == start && s.Read(ihdr, 24) == 24;
    const TLXByteView v{ihdr};
    std::string limit;
    if (read && v.Eq(12, "IHDR") && v.BE32(16) && v.BE32(20) && !LXCheckImageSize(v.BE32(16), v.BE32(20), &limit)) {
      progress.Fail("PNG: " + limit, TLXResult::NoMemory);
      return false;
    }
    return failed("bad header");
  }
  std::string why;
  if (!LXCheckImageSize(L.w, L.h, &why)) return failed(why.c_str(), LXImageSizeResult(L.w, L.h));

  // Background, resolution, palette.
  png_color_16p bk = nullptr;
  params.PNG_Background = TRGB{0, 0, 0};
  png_colorp plte = nullptr;
  int nplte = 0;
  png_get_PLTE(c.png, c.info, &plte, &nplte);
  if (png_get_bKGD(c.png, c.info, &bk) && bk) {
    if (L.colorType == PNG_COLOR_TYPE_PALETTE) {
      if (plte && bk->index < nplte) params.PNG_Background = TRGB{plte[bk->index].blue, plte[bk->index].green, plte[bk->index].red};
    } else {
      const int sh = L.depth == 16 ? 8 : 0;
      auto scale = [&](int v) { return uint8_t(L.depth < 8 ? v * 255 / ((1 << L.depth) - 1) : v >> sh); };
      if (L.colorType & PNG_COLOR_MASK_COLOR) params.PNG_Background = TRGB{scale(bk->blue), scale(bk->green), scale(bk->red)};
      else { uint8_t g = scale(bk->gray); params.PNG_Background = TRGB{g, g, g}; }
    }
  }
  params.SetImageCount(1);
  params.Width = params.OriginalWidth = (int)L.w;
  params.Height = params.OriginalHeight = (int)L.h;
  params.BitsPerSample = L.depth;
  switch (L.colorType) {
    case PNG_COLOR_TYPE_GRAY: params.SamplesPerPixel = 1; break;
    case PNG_COLOR_TYPE_PALETTE: params.SamplesPerPixel = 1; params.BitsPerSample = 8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: params.SamplesPerPixel = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: params.SamplesPerPixel = 4; break;
    default: params.SamplesPerPixel = 3; break;
  }
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  if (png_get_pHYs(c.png, c.info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER)
    params.UpdateDpi(rx / 100.0 * 2.54, ry / 100.0 * 2.54);
  params.FreeColorMap();
  if (L.colorType == PNG_COLOR_TYPE_PALETTE && plte && nplte > 0) {
    std::vector<TRGB> map(nplte);
    for (int i = 0; i < nplte; ++i) map[i] = TRGB{plte[i].blue, plte[i].green, plte[i].red};
    params.InitColorMap(nplte, map.data());
  }
  params.PNG_Interlaced = L.interlace != PNG_INTERLACE_NONE;
  if (paramsOnly) return true;
  {
    // Deflate expands at most 1032 times: a file that cannot hold the image's filtered rows
    // is refused before a bitmap or an interlace buffer is sized from its header.
    const int64_t raw = (((int64_t)L.w * png_get_channels(c.png, c.info) * L.depth + 7) / 8 + 1) * (int64_t)L.h;
    if (raw / 1032 > s.Size() + 1024) return failed("image data far too short for the image size", TLXResult::Incomplete);
  }

  if (!setTransforms(c, L, params.NativePixelFormat)) return failed("bad header");
  if (!bmp.Allocate((int)L.w, (int)L.h, L.pf)) return failed("out of memory for the PNG image", TLXResult::NoMemory);
  bmp.RemoveAlphaChannel();
  if (L.pf == lx8p) {
    // A short PLTE leaves the remaining entries black, so every index is defined.
    for (int i = 0; i < 256; ++i) bmp.SetPalette(i, i < nplte ? TRGB{plte[i].blue, plte[i].green, plte[i].red} : TRGB{});
    bmp.SetPaletteUsed(1 << std::min(L.depth, 8));
  }
  if (L.expandPalette) {
    L.paletteCount = nplte;
    for (int i = 0; i < nplte && i < 256; ++i) L.map[i][0] = plte[i].blue, L.map[i][1] = plte[i].green, L.map[i][2] = plte[i].red;
    std::memset(L.alpha, 255, sizeof L.alpha);
    png_bytep trns = nullptr;
    int ntrns = 0;
    if (L.hasTrns && png_get_tRNS(c.png, c.info, &trns, &ntrns, nullptr) && trns)
      for (int i = 0; i < ntrns && i < 256; ++i) L.alpha[i] = trns[i];
    if (L.hasTrns) bmp.AlphaChannel()->SetFull(false);
  }
  const bool buffered = !L.native && L.pf == lx24RGB && (L.channels == 4 || L.outDepth == 16 || L.expandPalette);
  std::vector<uint8_t> buf;
  const bool whole = buffered && L.passes > 1;
  if (buffered) {
    if (whole && L.rowBytes > (size_t)(lim.MaxPixels * 4) / std::max<png_uint_32>(L.h, 1))
      return failed("interlaced PNG too large", TLXResult::NoMemory);
    try {
      buf.resize(whole ? L.rowBytes * L.h : L.rowBytes);
    } catch (const std::bad_alloc&) {
      return failed("out of memory for the PNG image", TLXResult::NoMemory);
    }
    if (L.channels == 4) bmp.AlphaChannel()->SetFull(false);
  } else if ((int64_t)L.rowBytes > bmp.RowLen()) {
    return failed("unexpected PNG row layout");
  }
  progress.per1 = 1;
  progress.per2 = 0;
  volatile int done = 0;
  bool ok = buffered ? readBuffered(c, L, buf.data(), whole, bmp, progress, done) : readDirect(c, L, bmp, progress, done);
  if (!ok) return failed("bad image data");
  if (progress.IsAborting()) return failed("aborted", TLXResult::Aborted);
  if (overrun == Overrun::none) readEnd(c);  // a problem after the image data no longer makes the image bad
  if (L.badIndex) return failed("palette index beyond the colour map");  // decoded with those entries black
  for (const char* bad : {"CRC error", "bad compression", "out of place", "invalid", "too short", "bad keyword", "malformed"})
    if (c.warnings.find(bad) != std::string::npos) return failed(("damaged chunks: " + c.warnings).c_str());
  if (L.native && L.pf == lx8p && L.hasTrns) {
    png_bytep trns = nullptr;
    int ntrns = 0;
    png_get_tRNS(c.png, c.info, &trns, &ntrns, nullptr);
    TLXBitmap* a = bmp.AlphaChannel();
    a->SetFull(false);
    for (png_uint_32 y = 0; y < L.h; ++y) {
      auto* r = static_cast<const uint8_t*>(bmp.GetScanline((int)y));
      auto* d = static_cast<uint8_t*>(a->GetScanline((int)y));
      for (png_uint_32 x = 0; x < L.w; ++x) d[x] = r[x] < ntrns ? trns[r[x]] : 255;
    }
  }
  return true;
}
