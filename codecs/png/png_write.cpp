// Writing PNG through libpng. The layout (palette, gray or RGB; 1 to 16 bits; alpha) follows
// the parameters and the bitmap, and every pixel format is written from its real samples:
// 16-bit data stays 16-bit, other formats are converted before writing.
#include "codecs/common/exif.h"
#include "codecs/codec_api.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/png/png_codec.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <png.h>
#include <unordered_map>

namespace {

// The same context is the error pointer for onError and the I/O pointer for onWrite. If error is
// still empty after a failed write, progress stopped it and the caller reports "aborted".
struct WriteCtx {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TLXStream* stream = nullptr;
  char error[256] = {0};
};

// libpng expects its error handler not to return, so this jumps back to the setjmp in writeAll.
// Only the first message is kept.
void onError(png_structp png, png_const_charp msg) {
  auto* c = static_cast<WriteCtx*>(png_get_error_ptr(png));
  if (c && !c->error[0]) std::snprintf(c->error, sizeof c->error, "%s", msg);
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}
void onWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* c = static_cast<WriteCtx*>(png_get_io_ptr(png));
  if (!c->stream->WriteAll(data, (int64_t)len)) png_error(png, "write error");
}
// Given explicitly because without a flush function libpng calls fflush on the I/O pointer, and
// here that pointer is a WriteCtx, not a FILE.
void onFlush(png_structp) {}

enum class Kind { Gray1, Gray8, GrayA8, Gray16, GrayA16, Palette, RGB8, RGBA8, RGB16, RGBA16 };

// The layout that PNGWriteImage chooses and writeAll carries out. src and alpha are borrowed and
// must outlive the write. A non-empty plte or trns makes writeAll emit PLTE or tRNS whatever the
// kind, so other layouts must leave them empty.
struct Plan {
  Kind kind = Kind::RGB8;
  int depth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  TLXBitmap* src = nullptr;     // what rows come from
  TLXBitmap* alpha = nullptr;   // alpha rows, when written
  std::vector<png_color> plte;  // palette kinds
  std::vector<png_byte> trns;
  std::unordered_map<uint32_t, int> index;  // 0xAARRGGBB -> palette index (from lx24RGB)
  bool fromIndexes = false;     // lx8p rows hold the indexes themselves
};

bool opaque(TLXBitmap* a) {
  if (!a) return true;
  for (int y = 0; y < a->Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(a->GetScanline(y));
    for (int x = 0; x < a->Width(); ++x)
      if (r[x] != 255) return false;
  }
  return true;
}

// An exact palette of at most 256 colour/alpha pairs, or false when there are more.
bool exactPalette(TLXBitmap& b, TLXBitmap* a, Plan& p, bool& allGray) {
  // An alpha channel rules out the gray result from the start, since that route in PNGWriteImage
  // writes Gray8 without alpha.
  allGray = !a;
  for (int y = 0; y < b.Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(b.GetScanline(y));
    auto* ar = a ? static_cast<const uint8_t*>(a->GetScanline(y)) : nullptr;
    for (int x = 0; x < b.Width(); ++x) {
      // Rows of lx24RGB hold blue first. The key has alpha on top: opaque red gives 0xFFFF0000.
      // One colour with two alpha values makes two keys and so two palette entries.
      const uint8_t B = r[x * 3], G = r[x * 3 + 1], R = r[x * 3 + 2], A = ar ? ar[x] : 255;
      if (allGray && !(R == G && G == B)) allGray = false;
      const uint32_t key = uint32_t(A) << 24 | uint32_t(R) << 16 | uint32_t(G) << 8 | B;
      if (p.index.count(key)) continue;
      if (p.index.size() == 256) {
        if (!allGray) return false;
        continue;  // keep looking: an all-gray image is written as gray anyway
      }
      // The index is taken before the push, so it is the position in both plte and trns, which
      // grow together.
      p.index.emplace(key, (int)p.plte.size());
      p.plte.push_back(png_color{R, G, B});
      p.trns.push_back(A);
    }
  }
  return p.index.size() <= 256;
}

// Converts into `store` unless the bitmap already is in format pf.
TLXBitmap* as(TLXBitmap& bmp, TLXPixelFormat pf, TLXBitmap& store) {
  // No copy is made when the format matches, so the result may be the caller's own bitmap.
  // Otherwise it points at store, which must live as long as the pointer is used. Null means the
  // conversion failed.
  if (bmp.PixelFormat() == pf) return &bmp;
  if (!LXConvertTo(bmp, store, pf, bmp.DefaultDitherMethod())) return nullptr;
  return &store;
}

// Metadata chunks, prepared outside the libpng calls.
struct Meta {
  std::vector<png_text> texts;
  const std::vector<uint8_t>* icc = nullptr;
  std::vector<uint8_t> exif;
  bool hasBkgd = false;
  png_color_16 bkgd{};
};

// Does the encoding under one setjmp. A longjmp skips destructors, so whatever owns memory (row,
// plan, metadata) is built by the caller and passed in; locals here must not need destruction.
// False means a libpng error, with its text in c.error, or a stop asked for by progress.
bool writeAll(WriteCtx& c, Plan& p, const TIOParams& params, Meta& meta, std::vector<uint8_t>& row,
              TProgressRec& progress) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  TLXBitmap& b = *p.src;
  const png_uint_32 w = (png_uint_32)b.Width(), h = (png_uint_32)b.Height();
  png_set_IHDR(c.png, c.info, w, h, p.depth, p.colorType, params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.plte.empty()) png_set_PLTE(c.png, c.info, p.plte.data(), (int)p.plte.size());
  if (!p.trns.empty()) png_set_tRNS(c.png, c.info, p.trns.data(), (int)p.trns.size(), nullptr);
  // 300 dpi becomes 300 * 100 / 2.54 = 11811 dots per metre, 72 dpi becomes 2835. Both axes must
  // be positive, or no pHYs is written.
  if (params.DpiX > 0 && params.DpiY > 0) {
    // Dots per metre fit in 31 bits; a resolution beyond that cannot be stored and is left out.
    const double px = std::round(params.DpiX * 100.0 / 2.54), py = std::round(params.DpiY * 100.0 / 2.54);
    if (px <= 0x7FFFFFFF && py <= 0x7FFFFFFF)
      png_set_pHYs(c.png, c.info, (png_uint_32)px, (png_uint_32)py, PNG_RESOLUTION_METER);
  }
  // The clamp keeps PNG_Filter inside these six entries. Their order is not that of the PNG filter
  // types: Paeth sits at 2, before Up and Average.
  static const int kFilters[6] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_PAETH, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_ALL_FILTERS};
  png_set_filter(c.png, PNG_FILTER_TYPE_BASE, kFilters[std::clamp((int)params.PNG_Filter, 0, 5)]);
  png_set_compression_level(c.png, std::clamp(params.PNG_Compression, 0, 9));
  if (!meta.texts.empty()) png_set_text(c.png, c.info, meta.texts.data(), (int)meta.texts.size());
  if (meta.icc) png_set_iCCP(c.png, c.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, meta.icc->data(), (png_uint_32)meta.icc->size());
  if (!meta.exif.empty()) png_set_eXIf_1(c.png, c.info, (png_uint_32)meta.exif.size(), meta.exif.data());
  if (meta.hasBkgd) png_set_bKGD(c.png, c.info, &meta.bkgd);
  png_write_info(c.png, c.info);
  // lx24RGB rows are blue first and RGBA8 rows are built as BGRA below, so libpng has to swap
  // them. 16-bit samples go out in their stored order.
  if (p.kind == Kind::RGB8 || p.kind == Kind::RGBA8) png_set_bgr(c.png);
  // Palette rows hold one byte per pixel here, and packing makes libpng squeeze them to 1, 2 or 4
  // bits. Gray1 rows are packed already.
  if (p.kind == Kind::Palette && p.depth < 8) png_set_packing(c.png);
  // Seven passes for Adam7, otherwise one. Each pass is given all the full rows and libpng picks
  // the pixels it needs, so 100 interlaced rows count as 700 steps of progress.
  const int passes = png_set_interlace_handling(c.png);
  const double total = (double)h * passes;
  int done = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) {
      auto* s = static_cast<const uint8_t*>(b.GetScanline((int)y));
      auto* a = p.alpha ? static_cast<const uint8_t*>(p.alpha->GetScanline((int)y)) : nullptr;
      png_bytep out = row.data();
      switch (p.kind) {
        case Kind::Gray1: case Kind::Gray8: case Kind::RGB8:
          out = const_cast<png_bytep>(s);
          break;
        case Kind::GrayA8:
          for (png_uint_32 x = 0; x < w; ++x) row[x * 2] = s[x], row[x * 2 + 1] = a[x];
          break;
        case Kind::RGBA8:
          for (png_uint_32 x = 0; x < w; ++x) {
            std::memcpy(&row[x * 4], s + x * 3, 3);
            row[x * 4 + 3] = a[x];
          }
          break;
        case Kind::Gray16: case Kind::GrayA16: case Kind::RGB16: case Kind::RGBA16: {
          // ch counts the samples per written pixel, sch those per source pixel. RGBA16 has ch = 4
          // and sch = 3, so its alpha sample lands at index 3.
          const int ch = p.kind == Kind::Gray16 ? 1 : p.kind == Kind::RGB16 ? 3 : p.kind == Kind::GrayA16 ? 2 : 4;
          const int sch = ch - (p.alpha ? 1 : 0);
          for (png_uint_32 x = 0; x < w; ++x) {
            for (int k = 0; k < sch; ++k) {
              uint16_t v;
              // PNG stores the high byte first, and the shifts give that order on any host: 0x1234
              // goes out as 12 34.
              std::memcpy(&v, s + ((size_t)x * sch + k) * 2, 2);
              row[(x * ch + k) * 2] = uint8_t(v >> 8);
              row[(x * ch + k) * 2 + 1] = uint8_t(v);
            }
            // Repeating the 8-bit alpha in both bytes multiplies it by 257, so 255 becomes 65535
            // and 0x80 becomes 0x8080.
            if (p.alpha) row[(x * ch + sch) * 2] = row[(x * ch + sch) * 2 + 1] = a[x];
          }
          break;
        }
        case Kind::Palette:
          if (p.fromIndexes) {
            out = const_cast<png_bytep>(s);
          } else {
            for (png_uint_32 x = 0; x < w; ++x) {
              // The key must be built exactly as in exactPalette, from the same source and alpha,
              // so that each lookup finds its entry. Without alpha both sides use 255.
              const uint32_t key = uint32_t(a ? a[x] : 255) << 24 | uint32_t(s[x * 3 + 2]) << 16 | uint32_t(s[x * 3 + 1]) << 8 | s[x * 3];
              row[x] = (png_byte)p.index[key];
            }
          }
          break;
      }
      png_write_row(c.png, out);
      ++done;
      if (!progress.Report(done * 100.0 / total)) return false;
    }
  // The eXIf chunk went out before the image data; the end must not repeat it (libpng would).
  png_set_invalid(c.png, c.info, PNG_INFO_eXIf);
  png_write_end(c.png, c.info);
  return true;
}

// Key 1..79 Latin-1 characters without leading, trailing or double spaces (what libpng accepts).
bool validKey(const std::string& k) {
  if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ' || k.find("  ") != std::string::npos) return false;
  // As signed char, Latin-1 bytes from 161 up would be negative and fail the first test. The
  // excluded 127 to 160 are DEL, the C1 controls and the no-break space.
  for (unsigned char ch : k)
    if (ch < 32 || (ch > 126 && ch < 161)) return false;
  return true;
}

bool isAscii(const std::string& s) {
  for (unsigned char ch : s)
    if (ch >= 0x80) return false;
  return true;
}

}  // namespace

// Chooses a Plan from the parameters and pixel format, sets up libpng, gathers the metadata and
// hands it all to writeAll. The plan has to come first, since the profile and background depend on
// its colour type and depth. Nothing reaches the stream before writeAll.
bool PNGWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress) {
  if (bmp.IsEmpty() || bmp.Width() < 1 || bmp.Height() < 1) {
    progress.Fail("Invalid bitmap");
    return false;
  }
  // PNG has no depth between 8 and 16, so 9 and up become 16. With one sample per pixel, values
  // such as 0, 3 or 5 become 8.
  int bits = params.BitsPerSample >= 9 ? 16 : params.BitsPerSample;
  const int spp = params.SamplesPerPixel;
  if (spp == 1 && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) bits = 8;

  Plan p;
  TLXBitmap conv, alphaStore;
  TLXBitmap* alpha = bmp.AlphaChannelOpt();
  // A fully opaque alpha is treated as absent, which opens the 1-bit, indexed and plain gray or
  // RGB layouts below.
  if (alpha && opaque(alpha)) alpha = nullptr;
  const TLXPixelFormat pf = bmp.PixelFormat();
  auto use = [&](TLXPixelFormat f) { return (p.src = as(bmp, f, conv)) != nullptr; };
  bool ok = true;
  if (pf == lx1g && !alpha) {
    ok = use(lx1g), p.kind = Kind::Gray1, p.depth = 1, p.colorType = PNG_COLOR_TYPE_GRAY;
  } else if (bits == 1 && !alpha) {
    ok = use(lx1g), p.kind = Kind::Gray1, p.depth = 1, p.colorType = PNG_COLOR_TYPE_GRAY;
  } else if (bits == 16) {
    // An lx16g source stays gray even when three samples per pixel are asked for, and a colour
    // source becomes gray when one is.
    const bool gray = spp == 1 || pf == lx16g;
    ok = use(gray ? lx16g : lx48RGB);
    p.kind = gray ? (alpha ? Kind::GrayA16 : Kind::Gray16) : (alpha ? Kind::RGBA16 : Kind::RGB16);
    p.depth = 16;
    p.colorType = gray ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY) : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  } else if (spp != 1) {
    ok = use(lx24RGB);
    p.kind = alpha ? Kind::RGBA8 : Kind::RGB8;
    p.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  } else if (pf == lx8g || pf == lx16g || pf == lx32f) {
    ok = use(lx8g);
    p.kind = alpha ? Kind::GrayA8 : Kind::Gray8;
    p.colorType = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
  } else if (pf == lx8p && !alpha) {
    p.src = &bmp;
    p.fromIndexes = true;
    p.kind = Kind::Palette;
    p.colorType = PNG_COLOR_TYPE_PALETTE;
    // The indexes are written unchanged, so the palette must reach the highest one used and keeps
    // unused entries below it. A highest index of 9 gives 10 entries and depth 4.
    int maxIndex = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
      for (int x = 0; x < bmp.Width(); ++x) maxIndex = std::max<int>(maxIndex, r[x]);
    }
    for (int i = 0; i <= maxIndex; ++i) {
      TRGB c = bmp.GetPalette(i);
      p.plte.push_back(png_color{c.r, c.g, c.b});
    }
    p.depth = maxIndex < 2 ? 1 : maxIndex < 4 ? 2 : maxIndex < 16 ? 4 : 8;
    // The requested depth can only widen the result: highest index 1 with 4 bits asked for gives
    // 4, highest index 9 with 2 asked for stays at 4.
    if (bits >= 1 && bits < 8) p.depth = std::max(p.depth, bits);
  } else {
    // Palette (or gray) from the colours themselves when they fit; otherwise RGB, so that
    // nothing is lost.
    ok = use(lx24RGB);
    bool allGray = false;
    if (ok && exactPalette(*p.src, alpha, p, allGray) && !allGray) {
      p.kind = Kind::Palette;
      p.colorType = PNG_COLOR_TYPE_PALETTE;
      const size_t n = p.plte.size();
      p.depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
      // Entries missing from tRNS read as opaque, so the alphas 255, 0, 255, 255 can shrink to
      // 255, 0.
      if (std::all_of(p.trns.begin(), p.trns.end(), [](png_byte v) { return v == 255; })) p.trns.clear();
      else {
        // tRNS may stop at the last translucent entry; order is kept as found.
        while (!p.trns.empty() && p.trns.back() == 255) p.trns.pop_back();
      }
    } else if (ok && allGray) {
      // The tables must be emptied, or writeAll would add PLTE and tRNS to a gray image. The gray
      // form is made from bmp again and replaces whatever conv held.
      p.plte.clear(), p.trns.clear(), p.index.clear();
      ok = (p.src = as(bmp, lx8g, conv)) != nullptr;
      p.kind = Kind::Gray8;
      p.colorType = PNG_COLOR_TYPE_GRAY;
    } else if (ok) {
      // exactPalette stopped part way, and the entries it had collected by then must not reach the
      // file.
      p.plte.clear(), p.trns.clear(), p.index.clear();
      p.kind = alpha ? Kind::RGBA8 : Kind::RGB8;
      p.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    }
  }
  if (!ok || !p.src) {
    progress.Fail("PNG: cannot convert the bitmap");
    return false;
  }
  if (p.kind == Kind::RGBA8 || p.kind == Kind::GrayA8 || p.kind == Kind::RGBA16 || p.kind == Kind::GrayA16 ||
      (p.kind == Kind::Palette && !p.trns.empty()))
    p.alpha = alpha;

  std::vector<uint8_t> row;
  try {
    // Eight bytes per pixel cover the widest layout, RGBA16.
    row.resize((size_t)bmp.Width() * 8 + 16);
  } catch (const std::bad_alloc&) {
    progress.Fail("out of memory", TLXResult::NoMemory);
    return false;
  }
  WriteCtx c;
  c.stream = &s;
  c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, onError, onWarning);
  if (!c.png) {
    progress.Fail("Error on creating PNG");
    return false;
  }
  c.info = png_create_info_struct(c.png);
  // Runs on every return from here on, also when the info struct could not be made. The longjmp on
  // an error lands inside writeAll, so this destructor is not jumped over.
  struct Cleanup {
    WriteCtx& c;
    ~Cleanup() { png_destroy_write_struct(&c.png, c.info ? &c.info : nullptr); }
  } cleanup{c};
  if (!c.info) {
    progress.Fail("Error on creating PNG");
    return false;
  }
  png_set_write_fn(c.png, &c, onWrite, onFlush);
  // A profile libpng finds fault with is left out rather than failing the whole file.
  png_set_benign_errors(c.png, 1);

  // Metadata chunks; their storage lives here until the header is written.
  Meta meta;
  std::vector<std::string> keep;
  // The png_text entries point into these strings, so keep must not reallocate while it fills.
  // Each key adds at most two strings: 3 keys reserve 8 places and use up to 6.
  keep.reserve(params.PNG_TextKeys.size() * 2 + 2);
  const size_t nText = std::min(params.PNG_TextKeys.size(), params.PNG_TextValues.size());
  for (size_t i = 0; i < nText; ++i) {
    if (!validKey(params.PNG_TextKeys[i])) continue;
    if (!params.XMP_Info.empty() && params.PNG_TextKeys[i] == "XML:com.adobe.xmp") continue;  // written below
    keep.push_back(params.PNG_TextKeys[i]);
    const char* key = keep.back().c_str();
    keep.push_back(params.PNG_TextValues[i]);
    png_text t{};
    t.key = const_cast<char*>(key);
    t.text = const_cast<char*>(keep.back().c_str());
    t.text_length = keep.back().size();
    // Values outside ASCII are UTF-8 here, which only iTXt can hold.
    t.compression = isAscii(keep.back()) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    meta.texts.push_back(t);
  }
  if (!params.XMP_Info.empty()) {
    png_text t{};
    t.key = const_cast<char*>("XML:com.adobe.xmp");
    t.text = const_cast<char*>(params.XMP_Info.c_str());
    t.text_length = params.XMP_Info.size();
    t.compression = PNG_ITXT_COMPRESSION_NONE;
    meta.texts.push_back(t);
  }
  // A profile goes in only when it suits the colour type (libpng refuses the others).
  if (const TLXICC* icc = params.InputICCProfile.Opt(); icc && icc->IsValid()) {
    const bool colour = p.colorType & PNG_COLOR_MASK_COLOR || p.colorType == PNG_COLOR_TYPE_PALETTE;
    if (icc->ColorSpace() == (colour ? "RGB " : "GRAY")) meta.icc = &icc->Raw();
  }
  // EXIF from the parameters, so that edited fields are what the file says; else as carried.
  if (params.EXIF_HasEXIFData) meta.exif = LXWriteEXIFBlock(params);
  if (const TLXMarkerList* m = params.JPEG_MarkerList.Opt(); m && meta.exif.empty())
    for (int i = 0; i < m->Count(); ++i)
      if (LXJpegIsEXIF(*m, i) && m->MarkerLength(i) > 6) {
        // The first 6 bytes of the marker are the "Exif" identifier with its two zero bytes; the
        // eXIf chunk starts at the TIFF header behind them.
        meta.exif.assign(m->MarkerData(i).begin() + 6, m->MarkerData(i).end());
        break;
      }
  // With a palette, bKGD would hold an index instead of a colour, so none is written. 16-bit
  // values are scaled by 257 (128 becomes 32896), and at 1 bit the gray level becomes 0 or 1,
  // split at 128.
  if (p.kind != Kind::Palette) {
    png_color_16& bk = meta.bkgd;
    const TRGB b = params.PNG_Background;
    const bool sixteen = p.depth == 16;
    if (p.colorType & PNG_COLOR_MASK_COLOR) {
      bk.red = sixteen ? b.r * 257 : b.r, bk.green = sixteen ? b.g * 257 : b.g, bk.blue = sixteen ? b.b * 257 : b.b;
    } else {
      const int g = LXRGBToGray(b);
      bk.gray = png_uint_16(p.depth == 16 ? g * 257 : p.depth == 1 ? (g >= 128) : g);
    }
    meta.hasBkgd = true;
  }
  progress.per1 = 1;
  progress.per2 = 0;
  if (!writeAll(c, p, params, meta, row, progress)) {
    progress.Fail(std::string("PNG: ") + (c.error[0] ? c.error : "aborted"));
    return false;
  }
  return true;
}

void LXRegisterPngCodec() {
  TLXCodec c;
  c.FileType = fmtPNG;
  c.Name = "Portable Network Graphics";
  c.Extensions = "PNG";
  c.SniffPriority = 300;
  c.Sniff = [](const TLXSniffData& d) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Has is asked before the bytes are compared, and data of just the 8 signature bytes is turned
    // down.
    return d.Size > 8 && d.Has(0, 8) && std::memcmp(d.P(), kSignature, 8) == 0;
  };
  // An alpha channel that holds nothing but opaque is dropped rather than stored.
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) {
    if (LXGlobalSettings().AutoOptimizeOnSave) b.HasAlphaChannel(true);
  };
  c.Read = PNGReadImage;
  c.Write = PNGWriteImage;
  c.Count = [](TLXStream& s) { return PNGIsSignature(s) ? 1 : 0; };
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
