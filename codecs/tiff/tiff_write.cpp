#include "codecs/tiff/tiff_write.h"
#include "codecs/common/ccitt.h"
#include "codecs/common/deflate.h"
#include "codecs/common/exif.h"
#include "codecs/common/lzw.h"
#include "codecs/common/packbits.h"
#include "codecs/common/predictor.h"
#include "codecs/common/tiff_ifd.h"
#include "codecs/jpeg/jpeg_mem.h"
#include "model/convert.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

enum TKind { kBilevel, kPalette, kGray8, kGray16, kFloat, kRGB8, kRGB16, kCMYK, kLab };

// Encoders append to a buffer lent by the page writer, drained between rows: it keeps its memory
// from strip to strip and page to page.
class TStripEncoder {
public:
  explicit TStripEncoder(std::vector<uint8_t>& out) : Out(out) {}
  virtual ~TStripEncoder() = default;
  virtual void Row(const uint8_t* row, size_t n) = 0;
  virtual void Finish() {}
  std::vector<uint8_t>& Out;
};
class TRawEnc : public TStripEncoder {
public:
  using TStripEncoder::TStripEncoder;
  void Row(const uint8_t* r, size_t n) override { Out.insert(Out.end(), r, r + n); }
};
class TLZWEnc : public TStripEncoder {
public:
  explicit TLZWEnc(std::vector<uint8_t>& out) : TStripEncoder(out), fE(Out) {}
  void Row(const uint8_t* r, size_t n) override { fE.Encode(r, n); }
  void Finish() override { fE.Finish(); }
private:
  TLXLZWEncoder fE;
};
class TPackBitsEnc : public TStripEncoder {
public:
  using TStripEncoder::TStripEncoder;
  void Row(const uint8_t* r, size_t n) override { LXPackBitsEncode(r, n, Out); }
};
class TDeflateEnc : public TStripEncoder {
public:
  TDeflateEnc(std::vector<uint8_t>& out, int level) : TStripEncoder(out), fE(Out, level) {}
  void Row(const uint8_t* r, size_t n) override { fE.Write(r, n); }
  void Finish() override { fE.Finish(); }
private:
  TLXDeflateEncoder fE;
};
class TFaxEnc : public TStripEncoder {
public:
  TFaxEnc(std::vector<uint8_t>& out, TLXFaxMode m, int w, bool lsb) : TStripEncoder(out), fMode(m), fE(m, w, Out, lsb) {}
  void Row(const uint8_t* r, size_t) override { fE.EncodeRow(r); }
  void Finish() override {
    fE.Finish();
    // libtiff's modified-Huffman reader looks ahead past the last row: give it a byte.
    if (fMode == lxfaxMH) Out.push_back(0);
  }
private:
  TLXFaxMode fMode;
  TLXFaxEncoder fE;
};

int tagCompression(TIOTIFFCompression c) {
  switch (c) {
    case ioTIFF_CCITT1D: return 2;
    case ioTIFF_G3FAX1D: case ioTIFF_G3FAX2D: return 3;
    case ioTIFF_G4FAX: return 4;
    case ioTIFF_LZW: return 5;
    case ioTIFF_OLDJPEG: case ioTIFF_JPEG: return 7;
    case ioTIFF_PACKBITS: return 32773;
    case ioTIFF_ZIP: case ioTIFF_DEFLATE: return 32946;
    default: return 1;
  }
}

// Colour keys (0xRRGGBB) to palette indexes: at most 256 colours in an open-addressed table.
class TColourIndex {
public:
  TColourIndex() { std::fill(std::begin(fKey), std::end(fKey), kEmpty); }
  // The slot of key: its own when present, else the empty one it would take.
  size_t Slot(uint32_t key) const {
    size_t i = (key * 2654435761u) >> 22;  // 10 bits
    while (fKey[i] != kEmpty && fKey[i] != key) i = (i + 1) & (kSize - 1);
    return i;
  }
  bool Has(size_t slot) const { return fKey[slot] != kEmpty; }
  void Put(size_t slot, uint32_t key, uint8_t index) { fKey[slot] = key; fIndex[slot] = index; }
  uint8_t Find(uint32_t key) const {
    const size_t i = Slot(key);
    return Has(i) ? fIndex[i] : 0;
  }
private:
  static constexpr size_t kSize = 1024;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no colour key has the top byte set
  uint32_t fKey[kSize];
  uint8_t fIndex[kSize];
};

// The colour key of pixel x: straight from the bytes for 24-bit rows (blue, green, red).
inline uint32_t colourKey(TLXBitmap& bmp, bool rgb24, const uint8_t* r, int x) {
  if (rgb24) return (uint32_t)r[x * 3 + 2] << 16 | (uint32_t)r[x * 3 + 1] << 8 | r[x * 3];
  const TRGB c = LXPixelToRGB(bmp, r, x);
  return (uint32_t)c.r << 16 | c.g << 8 | c.b;
}

// An exact palette of the bitmap's colours when there are at most 256.
bool exactPalette(TLXBitmap& bmp, std::vector<TRGB>& pal, TColourIndex& index) {
  const bool rgb24 = bmp.PixelFormat() == lx24RGB;
  uint32_t last = 0xFFFFFFFFu;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint32_t k = colourKey(bmp, rgb24, r, x);
      if (k == last) continue;  // runs of one colour are common
      last = k;
      const size_t slot = index.Slot(k);
      if (index.Has(slot)) continue;
      if (pal.size() == 256) return false;
      index.Put(slot, k, (uint8_t)pal.size());
      pal.push_back(TRGB{(uint8_t)k, (uint8_t)(k >> 8), (uint8_t)(k >> 16)});
    }
  }
  return true;
}

bool isGray(TLXBitmap& bmp) {
  const bool rgb24 = bmp.PixelFormat() == lx24RGB;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint32_t k = colourKey(bmp, rgb24, r, x);
      if ((k >> 16) != ((k >> 8) & 0xFF) || (k & 0xFF) != ((k >> 8) & 0xFF)) return false;
    }
  }
  return true;
}

thread_local std::vector<uint8_t> tlCoded;

}  // namespace

bool LXTIFFWritePage(TLXStream& s, int64_t base, bool little, bool big, TLXBitmap& src, TIOParams& p,
                     TProgressRec& pr, TLXTIFFPageWritten& written) {
  if (src.IsEmpty()) { pr.Fail("nothing to write (empty bitmap)"); return false; }
  const int W = src.Width(), H = src.Height();
  TIOTIFFCompression comp = p.TIFF_Compression;
  int compTag = tagCompression(comp);
  const bool fax = compTag >= 2 && compTag <= 4;
  const TLXPixelFormat pf = src.PixelFormat();

  // Choose the layout from the bitmap and the request.
  TKind kind;
  const TIOTIFFPhotometInterpret ph = p.TIFF_PhotometInterpret;
  if (fax || pf == lx1g || (p.SamplesPerPixel == 1 && p.BitsPerSample == 1 && ph != ioTIFF_RGBPALETTE)) kind = kBilevel;
  else if (pf == lx8p) kind = kPalette;
  else if (pf == lx8g) kind = kGray8;
  else if (pf == lx16g) kind = kGray16;
  else if (pf == lx32f) kind = kFloat;
  else if (pf == lx48RGB) kind = kRGB16;
  else if (pf == lxCMYK || ph == ioTIFF_CMYK) kind = kCMYK;
  else if (pf == lxCIELab && (ph == ioTIFF_CIELAB || ph == ioTIFF_RGB)) kind = ph == ioTIFF_CIELAB ? kLab : kRGB8;
  else if (ph == ioTIFF_CIELAB) kind = kLab;
  else if (p.SamplesPerPixel == 1 && (ph == ioTIFF_BLACKISZERO || ph == ioTIFF_WHITEISZERO) && p.BitsPerSample >= 8)
    kind = p.BitsPerSample > 8 ? kGray16 : kGray8;
  else if (p.SamplesPerPixel == 1 && p.BitsPerSample <= 8) kind = kPalette;
  else kind = kRGB8;
  if (compTag == 7) {
    // JPEG pages are 8-bit gray, RGB (YCbCr) or CMYK.
    if (kind == kBilevel || kind == kPalette || kind == kRGB16 || kind == kLab || kind == kFloat) kind = kRGB8;
    if (kind == kGray16) kind = kGray8;
  }
  if (fax && kind != kBilevel) { compTag = 1; }

  // A working copy in the format the rows are taken from.
  TLXBitmap conv;
  TLXBitmap* bmp = &src;
  auto convertTo = [&](TLXPixelFormat f) -> bool {
    if (src.PixelFormat() == f) return true;
    if (!LXConvertTo(src, conv, f, src.DefaultDitherMethod())) return false;
    bmp = &conv;
    return true;
  };
  std::vector<TRGB> pal;
  TColourIndex palIndex;
  bool ok = true;
  switch (kind) {
    case kBilevel: ok = convertTo(lx1g); break;
    case kGray8: ok = convertTo(lx8g); break;
    case kGray16: ok = convertTo(lx16g); break;
    case kFloat: ok = convertTo(lx32f); break;
    case kRGB16: ok = convertTo(lx48RGB); break;
    case kCMYK: ok = convertTo(lxCMYK); break;
    case kLab: ok = convertTo(lxCIELab); break;
    case kRGB8: ok = convertTo(lx24RGB); break;
    case kPalette:
      if (pf == lx8p) {
        const int n = std::clamp(src.PaletteUsed(), 1, 256);
        for (int i = 0; i < n; ++i) pal.push_back(src.GetPalette(i));
      } else if (isGray(src)) {
        kind = kGray8;
        ok = convertTo(lx8g);
      } else if (exactPalette(src, pal, palIndex)) {
        // indexes looked up per pixel below
      } else {
        kind = kRGB8;  // more than 256 colours: keep them all
        ok = convertTo(lx24RGB);
      }
      break;
  }
  if (!ok) { pr.Fail("cannot convert the bitmap for writing"); return false; }

  // Alpha: an extra sample for uncompressed, LZW, PackBits and Deflate pages of RGB, gray and CMYK.
  TLXBitmap* alpha = src.AlphaChannelOpt();
  bool hasAlpha = alpha && !alpha->IsEmpty() && alpha->Width() == W && alpha->Height() == H &&
                  (kind == kRGB8 || kind == kRGB16 || kind == kGray8 || kind == kGray16 || kind == kCMYK) &&
                  compTag != 7 && !fax;
  if (hasAlpha) {
    bool full = true;
    for (int y = 0; y < H && full; ++y) {
      const uint8_t* a = static_cast<const uint8_t*>(alpha->GetScanline(y));
      for (int x = 0; x < W; ++x) if (a[x] != 255) { full = false; break; }
    }
    hasAlpha = !full;
  }

  int bps, spp, photometric;
  switch (kind) {
    case kBilevel: bps = 1; spp = 1; photometric = fax ? 0 : 1; break;
    case kPalette: bps = pal.size() <= 2 ? 1 : pal.size() <= 16 ? 4 : 8; spp = 1; photometric = 3; break;
    case kGray8: bps = 8; spp = 1; photometric = 1; break;
    case kGray16: bps = 16; spp = 1; photometric = 1; break;
    case kFloat: bps = 32; spp = 1; photometric = 1; break;
    case kRGB16: bps = 16; spp = 3; photometric = 2; break;
    case kCMYK: bps = 8; spp = 4; photometric = 5; break;
    case kLab: bps = 8; spp = 3; photometric = 8; break;
    default: bps = 8; spp = 3; photometric = 2; break;
  }
  if (kind == kPalette && (compTag == 7)) compTag = 1;
  if (hasAlpha) ++spp;
  const int64_t rowBytes = ((int64_t)W * spp * bps + 7) / 8;

  int predictor = 1;
  if (compTag == 5 || compTag == 32946 || compTag == 8) {
    const int want = p.TIFF_Predictor;
    if (want == 0) predictor = (compTag == 5 && kind == kRGB8 && !hasAlpha) ? 2 : 1;
    else if (want == 2 && bps >= 8) predictor = 2;
    else if (want == 3 && kind == kFloat) predictor = 3;
  }
  const bool lsb = fax && p.TIFF_FillOrder == 2;

  TLXTIFFIFDWriter ifd(s, base, little, big);
  std::vector<uint64_t> offsets, counts;
  uint32_t rowsPerStrip = (uint32_t)H;
  auto guard = [&](const std::vector<uint8_t>& b) -> bool {
    if (b.empty()) return true;
    if (!s.WriteAll(b.data(), (int64_t)b.size())) { pr.Fail("write error (disk full?)"); return false; }
    return true;
  };
  auto here = [&]() { return (uint64_t)(s.Position() - base); };
  pr.per1 = 100.0 / H;
  pr.per2 = 0;
  TLXBitmap* access = bmp;
  const TLXDataAccess oldAccess = access->Access();
  access->SetAccess(lxdRead);

  if (compTag == 7) {
    TLXJpegEncodeOptions o;
    o.Quality = std::clamp(p.TIFF_JPEGQuality, 1, 100);
    o.WriteJFIF = false;
    if (kind == kGray8) o.ColorSpace = ioJPEG_GRAYLEV, photometric = 1;
    else if (kind == kCMYK) o.ColorSpace = ioJPEG_CMYK, photometric = 5;
    else if (p.TIFF_JPEGColorSpace == ioJPEG_RGB) o.ColorSpace = ioJPEG_RGB, photometric = 2;
    else {
      o.ColorSpace = ioJPEG_YCbCr;
      photometric = 6;
      o.SamplingH = 2;
      o.SamplingV = 2;
    }
    std::vector<uint8_t> out;
    if (s.Position() & 1) { uint8_t z = 0; s.WriteAll(&z, 1); }
    TLXBitmap inv;
    TLXBitmap* enc = bmp;
    if (kind == kCMYK) {
      // TIFF stores ink as 255; the bitmap holds CMYK inverted.
      inv.Allocate(W, H, lxCMYK);
      for (int y = 0; y < H; ++y) {
        const uint8_t* a = static_cast<const uint8_t*>(bmp->GetScanline(y));
        uint8_t* b = static_cast<uint8_t*>(inv.GetScanline(y));
        for (int64_t i = 0; i < (int64_t)W * 4; ++i) b[i] = (uint8_t)~a[i];
      }
      enc = &inv;
    }
    TLXLocalProgress lp;
    if (!LXJpegEncodeMem(*enc, o, out, lp.rec)) { access->SetAccess(oldAccess); pr.Fail("JPEG encoding failed: " + lp.error); return false; }
    offsets.push_back(here());
    counts.push_back(out.size());
    if (!guard(out)) { access->SetAccess(oldAccess); return false; }
    pr.Report(H);
  } else {
    // Strips of about 512 KiB: rows per strip = ⌈height ÷ count⌉, count = ⌈height ÷ rows per strip⌉.
    int64_t want = p.TIFF_StripCount > 0 ? p.TIFF_StripCount : std::max<int64_t>(1, rowBytes * H / 524288);
    want = std::clamp<int64_t>(want, 1, H);
    rowsPerStrip = (uint32_t)((H + want - 1) / want);
    std::vector<uint8_t> row((size_t)rowBytes + 16), tmp((size_t)rowBytes + 16);
    const bool hostLittle = std::endian::native == std::endian::little;
    std::unique_ptr<TStripEncoder> enc;
    uint64_t stripStart = 0;
    std::vector<uint8_t>& coded = tlCoded;
    coded.clear();
    struct TRelease {  // a buffer grown past a few MiB by one odd page is not kept
      std::vector<uint8_t>& b;
      ~TRelease() { if (b.capacity() > (4u << 20)) std::vector<uint8_t>().swap(b); }
    } release{coded};
    const bool rgb24 = bmp->PixelFormat() == lx24RGB;
    for (int y = 0; y < H && ok; ++y) {
      if (y % rowsPerStrip == 0) {
        switch (compTag) {
          case 2: enc = std::make_unique<TFaxEnc>(coded, lxfaxMH, W, lsb); break;
          case 3: enc = std::make_unique<TFaxEnc>(coded, comp == ioTIFF_G3FAX2D ? lxfaxG3_2D : lxfaxG3_1D, W, lsb); break;
          case 4: enc = std::make_unique<TFaxEnc>(coded, lxfaxG4, W, lsb); break;
          case 5: enc = std::make_unique<TLZWEnc>(coded); break;
          case 32773: enc = std::make_unique<TPackBitsEnc>(coded); break;
          case 8: case 32946: {
            const int lv = p.TIFF_ZIPCompression <= 0 ? 1 : p.TIFF_ZIPCompression == 1 ? Z_DEFAULT_COMPRESSION : 9;
            enc = std::make_unique<TDeflateEnc>(coded, lv);
            break;
          }
          default: enc = std::make_unique<TRawEnc>(coded); break;
        }
        stripStart = here();
      }
      // The row in file order.
      const uint8_t* r = static_cast<const uint8_t*>(bmp->GetScanline(y));
      const uint8_t* a = hasAlpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
      uint8_t* d = row.data();
      std::memset(d, 0, (size_t)rowBytes);
      switch (kind) {
        case kBilevel:
          // lx1g holds 1 = white; file bits are 1 = black for CCITT (WhiteIsZero), 1 = white otherwise.
          for (int64_t i = 0; i < rowBytes; ++i) d[i] = fax ? (uint8_t)~r[i] : r[i];
          if (W % 8) d[rowBytes - 1] &= (uint8_t)(0xFF << (8 - W % 8));
          break;
        case kPalette:
          for (int x = 0; x < W; ++x) {
            uint8_t idx;
            if (pf == lx8p) idx = r[x];
            else idx = palIndex.Find(colourKey(*bmp, rgb24, r, x));
            if (bps == 8) d[x] = idx;
            else if (bps == 4) d[x >> 1] |= (uint8_t)((idx & 15) << ((x & 1) ? 0 : 4));
            else if (idx & 1) d[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
          }
          break;
        case kGray8: case kGray16: case kFloat: {
          const int bs = bps / 8;
          for (int x = 0; x < W; ++x) {
            std::memcpy(d + (size_t)x * spp * bs, r + (size_t)x * bs, bs);
            if (a) { if (bs == 1) d[(size_t)x * spp + 1] = a[x]; else { uint16_t v = (uint16_t)(a[x] * 257); std::memcpy(d + ((size_t)x * spp + 1) * 2, &v, 2); } }
          }
          break;
        }
        case kRGB8:
          if (!a && W > 1) {
            // Four-byte moves, byte-swapped: each writes one byte of the next pixel, which that
            // pixel then overwrites; the last pixel goes byte by byte.
            for (int x = 0; x < W - 1; ++x) {
              uint32_t v;
              std::memcpy(&v, r + x * 3, 4);
              if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v) >> 8;
              else v = __builtin_bswap32(v) << 8;
              std::memcpy(d + (size_t)x * 3, &v, 4);
            }
            uint8_t* q = d + (size_t)(W - 1) * 3;
            const uint8_t* t = r + (size_t)(W - 1) * 3;
            q[0] = t[2]; q[1] = t[1]; q[2] = t[0];
            break;
          }
          for (int x = 0; x < W; ++x) {
            uint8_t* q = d + (size_t)x * spp;
            q[0] = r[x * 3 + 2]; q[1] = r[x * 3 + 1]; q[2] = r[x * 3];
            if (a) q[3] = a[x];
          }
          break;
        case kRGB16:
          for (int x = 0; x < W; ++x) {
            std::memcpy(d + (size_t)x * spp * 2, r + (size_t)x * 6, 6);
            if (a) { uint16_t v = (uint16_t)(a[x] * 257); std::memcpy(d + ((size_t)x * spp + 3) * 2, &v, 2); }
          }
          break;
        case kCMYK:
          for (int x = 0; x < W; ++x) {
            uint8_t* q = d + (size_t)x * spp;
            for (int c = 0; c < 4; ++c) q[c] = (uint8_t)~r[x * 4 + c];
            if (a) q[4] = a[x];
          }
          break;
        case kLab:
          std::memcpy(d, r, (size_t)W * 3);
          break;
      }
      if (predictor == 2) LXHorizontalPredictorEncode(d, W, spp, bps);
      else if (predictor == 3) LXFloatPredictorEncode(d, W, spp, bps / 8, tmp.data());
      // Samples wider than a byte in the file's byte order (the float predictor's bytes are planes).
      if (bps >= 16 && predictor != 3 && little != hostLittle)
        for (int64_t i = 0; i < rowBytes; i += bps / 8) std::reverse(d + i, d + i + bps / 8);
      enc->Row(d, (size_t)rowBytes);
      const bool last = (y + 1) % rowsPerStrip == 0 || y + 1 == H;
      if (last) enc->Finish();
      if (last || enc->Out.size() > (1 << 20)) {
        if (!guard(enc->Out)) { ok = false; break; }
        enc->Out.clear();
      }
      if (last) {
        offsets.push_back(stripStart);
        counts.push_back(here() - stripStart);
      }
      if (!pr.Report(y + 1)) { ok = false; break; }
    }
  }
  access->SetAccess(oldAccess);
  if (!ok) return false;

  // Tags.
  const int offType = big ? ttLong8 : ttLong;
  if (p.TIFF_NewSubfileType) ifd.AddInt(254, ttLong, (uint64_t)p.TIFF_NewSubfileType);
  ifd.AddInt(256, ttLong, (uint64_t)W);
  ifd.AddInt(257, ttLong, (uint64_t)H);
  ifd.AddInts(258, ttShort, std::vector<uint64_t>((size_t)spp, (uint64_t)bps));
  ifd.AddInt(259, ttShort, (uint64_t)compTag);
  ifd.AddInt(262, ttShort, (uint64_t)photometric);
  if (fax) {
    ifd.AddInt(266, ttShort, lsb ? 2 : 1);
    ifd.AddInt(327, ttShort, 0);
  }
  ifd.AddString(269, p.TIFF_DocumentName);
  ifd.AddInts(273, offType, offsets);
  if (p.TIFF_Orientation > 1 && p.TIFF_Orientation <= 8) ifd.AddInt(274, ttShort, (uint64_t)p.TIFF_Orientation);
  ifd.AddInt(277, ttShort, (uint64_t)spp);
  ifd.AddInt(278, ttLong, rowsPerStrip);
  ifd.AddInts(279, offType, counts);
  ifd.AddInt(284, ttShort, 1);
  ifd.AddString(285, p.TIFF_PageName);
  if (p.TIFF_XPos) ifd.AddRationals(286, ttRational, {p.TIFF_XPos / (double)std::max(1, p.DpiX)});
  if (p.TIFF_YPos) ifd.AddRationals(287, ttRational, {p.TIFF_YPos / (double)std::max(1, p.DpiY)});
  if (compTag == 3) ifd.AddInt(292, ttLong, comp == ioTIFF_G3FAX2D ? 1 : 0);
  if (compTag == 4) ifd.AddInt(293, ttLong, 0);
  if (p.TIFF_PageNumber >= 0 || p.TIFF_PageCount >= 0)
    ifd.AddInts(297, ttShort, {(uint64_t)std::max(0, p.TIFF_PageNumber), (uint64_t)std::max(0, p.TIFF_PageCount)});
  if (predictor > 1) ifd.AddInt(317, ttShort, (uint64_t)predictor);
  if (kind == kPalette) {
    const size_t n = (size_t)1 << bps;
    std::vector<uint64_t> cm(n * 3, 0);
    for (size_t i = 0; i < pal.size() && i < n; ++i) {
      cm[i] = pal[i].r * 257u;
      cm[n + i] = pal[i].g * 257u;
      cm[2 * n + i] = pal[i].b * 257u;
    }
    ifd.AddInts(320, ttShort, cm);
  }
  if (hasAlpha) ifd.AddInt(338, ttShort, 2);  // unassociated: the bitmap holds straight colour
  if (kind == kFloat) ifd.AddInts(339, ttShort, std::vector<uint64_t>((size_t)spp, 3));
  if (photometric == 6) ifd.AddInts(530, ttShort, {2, 2});
  // Metadata.
  if (p.EXIF_HasEXIFData) {
    LXWriteEXIFTags(ifd, s, base, p);
  } else {
    ifd.AddString(270, p.TIFF_ImageDescription);
  }
  if (!ifd.HasTag(270)) ifd.AddString(270, p.TIFF_ImageDescription);
  ifd.AddRationals(282, ttRational, {(double)std::max(1, p.DpiX)});
  ifd.AddRationals(283, ttRational, {(double)std::max(1, p.DpiY)});
  ifd.AddInt(296, ttShort, 2);
  if (!p.XMP_Info.empty()) ifd.AddBytes(700, ttByte, p.XMP_Info.data(), p.XMP_Info.size());
  if (p.IPTC_Info.Assigned() && p.IPTC_Info.Opt()->Count() > 0) {
    auto b = p.IPTC_Info.Opt()->SaveToStandardBuffer();
    b.resize((b.size() + 3) / 4 * 4, 0);
    ifd.AddBytes(33723, ttLong, b.data(), b.size());
  }
  if (p.InputICCProfile.Assigned() && p.InputICCProfile.Opt()->IsValid()) {
    auto& icc = p.InputICCProfile.Opt()->Raw();
    ifd.AddBytes(34675, ttUndefined, icc.data(), icc.size());
  }
  if (!p.TIFF_PhotoshopImageResources.empty())
    ifd.AddBytes(34377, ttByte, p.TIFF_PhotoshopImageResources.data(), p.TIFF_PhotoshopImageResources.size());
  if (p.ImagingAnnot.Assigned() && !p.ImagingAnnot.Opt()->Empty())
    ifd.AddBytes(32932, ttByte, p.ImagingAnnot.Opt()->Data.data(), p.ImagingAnnot.Opt()->Data.size());
  const uint64_t off = ifd.Write(0, &written.NextField);
  if (!off || !ifd.Ok()) { pr.Fail("write error (disk full?)"); return false; }
  written.IFD = off;
  return true;
}
