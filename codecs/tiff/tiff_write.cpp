/*
 * Turns one bitmap into one TIFF page: coded pixel data first, then the directory that points at
 * it. LXTIFFWritePage fills a TPage step by step: the page's kind, rows converted to suit it, then
 * samples, bits and predictor. The pixels go out as a single JPEG stream or as strips, where each
 * row is laid out, predicted, byte-swapped if needed and fed to a strip encoder. Both paths record
 * offsets and byte counts in the TPage, so the tags can be built only afterwards. Strip encoders
 * share one thread-local buffer, which is drained to the stream as it fills.
 */
#include "codecs/tiff/tiff_write.h"
#include "codecs/tiff/tiff_colorimetry.h"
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

// The layout of the page's samples. chooseKind picks it, prepareRows may still change kPalette to
// kGray8 or kRGB8, and from then on bits, samples, photometric and row layout all follow from it.
enum TKind { kBilevel, kPalette, kGray8, kGray16, kFloat, kRGB8, kRGB16, kCMYK, kLab };

// Encoders append to a buffer lent by the page writer, drained between rows: it keeps its memory
// from strip to strip and page to page.
class TStripEncoder {
public:
  // Only a reference is kept, so the buffer has to outlive the encoder. The owner may clear it
  // between rows.
  explicit TStripEncoder(std::vector<uint8_t>& out) : Out(out) {}
  virtual ~TStripEncoder() = default;
  virtual void Row(const uint8_t* row, size_t n) = 0;
  // Called once after a strip's last row, to flush what the coder still holds. Coders that hold
  // nothing back keep this empty version.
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
  // The coder is built on Out, the base class's reference, which is already bound when fE is
  // initialised. Coded bytes thus land directly in the shared buffer.
  explicit TLZWEnc(std::vector<uint8_t>& out) : TStripEncoder(out), fE(Out) {}
  void Row(const uint8_t* r, size_t n) override { fE.Encode({r, n}); }
  void Finish() override { fE.Finish(); }
private:
  TLXLZWEncoder fE;
};
class TPackBitsEnc : public TStripEncoder {
public:
  using TStripEncoder::TStripEncoder;
  void Row(const uint8_t* r, size_t n) override { LXPackBitsEncode({r, n}, Out); }
};
class TDeflateEnc : public TStripEncoder {
public:
  TDeflateEnc(std::vector<uint8_t>& out, int level) : TStripEncoder(out), fE(Out, level) {}
  void Row(const uint8_t* r, size_t n) override { fE.Write({r, n}); }
  void Finish() override { fE.Finish(); }
private:
  TLXDeflateEncoder fE;
};
class TFaxEnc : public TStripEncoder {
public:
  TFaxEnc(std::vector<uint8_t>& out, TLXFaxMode m, int w, bool lsb) : TStripEncoder(out), fMode(m), fE(m, w, Out, lsb) {}
  // The length is ignored: the fax coder was given the width in pixels and reads a packed 1-bit
  // row of that width.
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

// Maps the requested compression to the value stored in tag 259, which the rest of the writer also
// switches on. Several requests share a value: both JPEG choices give 7, and both Group 3 choices
// give 3, so TPage::comp is kept to tell 1D from 2D. A request not listed is written uncompressed,
// as 1.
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
    // Multiplicative hashing: the product wraps at 32 bits and its top 10 bits are the start slot,
    // so key 1 starts at 632 and key 2 at 241. Collisions step to the next slot and wrap at the
    // end. The search ends because the table is never full: exactPalette stores at most 256 keys
    // in 1024 slots.
    size_t i = (key * 2654435761u) >> 22;  // 10 bits
    while (fKey[i] != kEmpty && fKey[i] != key) i = (i + 1) & (kSize - 1);
    return i;
  }
  bool Has(size_t slot) const { return fKey[slot] != kEmpty; }
  void Put(size_t slot, uint32_t key, uint8_t index) { fKey[slot] = key; fIndex[slot] = index; }
  // An unknown colour gives index 0. Rows laid out after exactPalette succeeded hold only colours
  // that are in the table.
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
  // Must give the same key for the same pixel in exactPalette and in layOutRow, since the second
  // looks up what the first stored.
  if (rgb24) return (uint32_t)r[x * 3 + 2] << 16 | (uint32_t)r[x * 3 + 1] << 8 | r[x * 3];
  const TRGB c = LXPixelToRGB(bmp, r, x);
  return (uint32_t)c.r << 16 | c.g << 8 | c.b;
}

// An exact palette of the bitmap's colours when there are at most 256.
bool exactPalette(TLXBitmap& bmp, std::vector<TRGB>& pal, TColourIndex& index) {
  const bool rgb24 = bmp.PixelFormat() == lx24RGB;
  // Starts as a value no colour key can have, so the first pixel is always looked up.
  uint32_t last = 0xFFFFFFFFu;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint32_t k = colourKey(bmp, rgb24, r, x);
      if (k == last) continue;  // runs of one colour are common
      last = k;
      const size_t slot = index.Slot(k);
      if (index.Has(slot)) continue;
      // Tested before adding, so exactly 256 colours still succeed and the 257th ends the scan.
      // The palette then keeps its 256 entries, but the caller moves to kRGB8 and does not use
      // them.
      if (pal.size() == 256) return false;
      index.Put(slot, k, (uint8_t)pal.size());
      // TRGB is filled blue first: key 0x112233 becomes 0x33, 0x22, 0x11.
      pal.push_back(TRGB{(uint8_t)k, (uint8_t)(k >> 8), (uint8_t)(k >> 16)});
    }
  }
  return true;
}

// True when red, green and blue are equal in every pixel. The scan stops at the first coloured
// one, so only gray images pay for a full pass.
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

// One buffer per thread, so pages written on different threads do not mix their coded bytes.
thread_local std::vector<uint8_t> tlCoded;

// What one page becomes in the file: its pixel layout, the bitmap its rows come from, and the
// strips written so far.
struct TPage {
  int W = 0, H = 0;
  TIOTIFFCompression comp = ioTIFF_UNCOMPRESSED;
  int compTag = 1;
  bool fax = false;
  TLXPixelFormat pf = lx24RGB;  // of the source bitmap
  TKind kind = kRGB8;
  TLXBitmap conv;               // the working copy, when the source is not in the rows' format
  // Points at the caller's bitmap or at conv inside this same object, so a TPage must not be
  // copied or moved once prepareRows has run.
  TLXBitmap* bmp = nullptr;     // where the rows are taken from
  TLXBitmap* alpha = nullptr;
  bool hasAlpha = false;
  std::vector<TRGB> pal;
  // Filled only when the palette was gathered from a bitmap that has none of its own; lx8p pixels
  // already are indexes.
  TColourIndex palIndex;
  int bps = 8, spp = 3, photometric = 2, predictor = 1;
  bool lsb = false;
  int64_t rowBytes = 0;
  uint32_t rowsPerStrip = 0;
  std::vector<uint64_t> offsets, counts;
};

// The kind of page from the bitmap and the request.
TKind chooseKind(const TPage& pg, const TIOParams& p) {
  const TLXPixelFormat pf = pg.pf;
  const TIOTIFFPhotometInterpret ph = p.TIFF_PhotometInterpret;
  // The first match wins, so the order is the rule. Fax compression forces bilevel whatever the
  // source is, and special source formats such as lx8p or lx48RGB come before the requested
  // photometric. For an lx24RGB source with one sample of 8 bits, BLACKISZERO gives kGray8 and
  // RGBPALETTE gives kPalette.
  TKind kind;
  if (pg.fax || pf == lx1g || (p.SamplesPerPixel == 1 && p.BitsPerSample == 1 && ph != ioTIFF_RGBPALETTE)) kind = kBilevel;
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
  if (pg.compTag == 7) {
    // JPEG pages are 8-bit gray, RGB (YCbCr) or CMYK.
    if (kind == kBilevel || kind == kPalette || kind == kRGB16 || kind == kLab || kind == kFloat) kind = kRGB8;
    // The kind has to be lowered here, before prepareRows, because that is what makes the rows get
    // converted to 8 bits.
    if (kind == kGray16) kind = kGray8;
  }
  return kind;
}

// Brings the rows into the kind's pixel format (a palette of at most 256 exact colours, else
// gray or RGB); false when the conversion fails.
bool prepareRows(TPage& pg, TLXBitmap& src) {
  pg.bmp = &src;
  // Leaves pg.bmp on the source when the format already fits, so no copy is made. Otherwise the
  // converted copy is kept in pg.conv and the rows are read from there.
  auto convertTo = [&](TLXPixelFormat f) -> bool {
    if (src.PixelFormat() == f) return true;
    if (!LXConvertTo(src, pg.conv, f, src.DefaultDitherMethod())) return false;
    pg.bmp = &pg.conv;
    return true;
  };
  switch (pg.kind) {
    case kBilevel: return convertTo(lx1g);
    case kGray8: return convertTo(lx8g);
    case kGray16: return convertTo(lx16g);
    case kFloat: return convertTo(lx32f);
    case kRGB16: return convertTo(lx48RGB);
    case kCMYK: return convertTo(lxCMYK);
    case kLab: return convertTo(lxCIELab);
    case kRGB8: return convertTo(lx24RGB);
    case kPalette:
      if (pg.pf == lx8p) {
        // Clamped to 1..256, so there is at least one entry and every index fits in a byte.
        const int n = std::clamp(src.PaletteUsed(), 1, 256);
        for (int i = 0; i < n; ++i) pg.pal.push_back(src.GetPalette(i));
      } else if (isGray(src)) {
        // A gray image needs no colour map. The kind is changed before chooseSamples runs, which
        // then sees an ordinary gray page.
        pg.kind = kGray8;
        return convertTo(lx8g);
      } else if (exactPalette(src, pg.pal, pg.palIndex)) {
        // indexes looked up per pixel when the rows are laid out
      } else {
        pg.kind = kRGB8;  // more than 256 colours: keep them all
        return convertTo(lx24RGB);
      }
      return true;
  }
  return true;
}

// Alpha, samples, bits, photometric and predictor of the page.
void chooseSamples(TPage& pg, TLXBitmap& src, const TIOParams& p) {
  // Alpha: an extra sample for uncompressed, LZW, PackBits and Deflate pages of RGB, gray and CMYK.
  const TKind kind = pg.kind;
  pg.alpha = src.AlphaChannelOpt();
  TLXBitmap* alpha = pg.alpha;
  // The alpha channel is used only if it matches the page pixel for pixel in size, as layOutRow
  // reads both with the same x and y.
  bool hasAlpha = alpha && !alpha->IsEmpty() && alpha->Width() == pg.W && alpha->Height() == pg.H &&
                  (kind == kRGB8 || kind == kRGB16 || kind == kGray8 || kind == kGray16 || kind == kCMYK) &&
                  pg.compTag != 7 && !pg.fax;
  if (hasAlpha) {
    // An alpha channel that is 255 everywhere adds nothing, so it is dropped and the page is
    // written without the extra sample. One lower value is enough to keep it.
    bool full = true;
    for (int y = 0; y < pg.H && full; ++y) {
      const uint8_t* a = static_cast<const uint8_t*>(alpha->GetScanline(y));
      for (int x = 0; x < pg.W; ++x) if (a[x] != 255) { full = false; break; }
    }
    hasAlpha = !full;
  }
  pg.hasAlpha = hasAlpha;

  int& bps = pg.bps; int& spp = pg.spp; int& photometric = pg.photometric;
  switch (kind) {
    // Fax pages are written as WhiteIsZero, which goes with the bit inversion in layOutRow;
    // changing one without the other would give a negative.
    case kBilevel: bps = 1; spp = 1; photometric = pg.fax ? 0 : 1; break;
    // Uses the fewest bits that hold the indexes: 2 colours take 1 bit, 3 to 16 take 4, and 17 or
    // more take 8. The colour map in addTags is sized from the same bps.
    case kPalette: bps = pg.pal.size() <= 2 ? 1 : pg.pal.size() <= 16 ? 4 : 8; spp = 1; photometric = 3; break;
    case kGray8: bps = 8; spp = 1; photometric = 1; break;
    case kGray16: bps = 16; spp = 1; photometric = 1; break;
    case kFloat: bps = 32; spp = 1; photometric = 1; break;
    case kRGB16: bps = 16; spp = 3; photometric = 2; break;
    case kCMYK: bps = 8; spp = 4; photometric = 5; break;
    case kLab: bps = 8; spp = 3; photometric = 8; break;
    default: bps = 8; spp = 3; photometric = 2; break;
  }
  if (kind == kPalette && (pg.compTag == 7)) pg.compTag = 1;
  if (hasAlpha) ++spp;
  // Rows are padded to whole bytes: 5 pixels of 4 bits are 20 bits, (20 + 7) / 8 = 3 bytes. Has to
  // follow the alpha step, which may have raised spp. The product is taken in 64 bits so that wide
  // rows don't overflow.
  pg.rowBytes = ((int64_t)pg.W * spp * bps + 7) / 8;

  const int compTag = pg.compTag;
  pg.predictor = 1;
  if (compTag == 5 || compTag == 32946 || compTag == 8) {
    // 0 means automatic: horizontal prediction for LZW on plain 8-bit RGB, none otherwise. An
    // explicit 2 or 3 is honoured only where the samples allow it, so a 4-bit palette page stays
    // at 1.
    const int want = p.TIFF_Predictor;
    if (want == 0) pg.predictor = (compTag == 5 && kind == kRGB8 && !hasAlpha) ? 2 : 1;
    else if (want == 2 && bps >= 8) pg.predictor = 2;
    else if (want == 3 && kind == kFloat) pg.predictor = 3;
  }
  pg.lsb = pg.fax && p.TIFF_FillOrder == 2;
}

// Row y of the bitmap in the file's sample layout (before prediction), rowBytes bytes at d.
void layOutRow(const TPage& pg, int y, uint8_t* d) {
  const int W = pg.W, spp = pg.spp, bps = pg.bps;
  const int64_t rowBytes = pg.rowBytes;
  const bool rgb24 = pg.bmp->PixelFormat() == lx24RGB;
  const uint8_t* r = static_cast<const uint8_t*>(pg.bmp->GetScanline(y));
  const uint8_t* a = pg.hasAlpha ? static_cast<const uint8_t*>(pg.alpha->GetScanline(y)) : nullptr;
  // Palette rows of 1 and 4 bits are built by OR-ing into the bytes, so bits left from the
  // previous row would show through.
  std::memset(d, 0, (size_t)rowBytes);
  switch (pg.kind) {
    case kBilevel:
      // lx1g holds 1 = white; file bits are 1 = black for CCITT (WhiteIsZero), 1 = white otherwise.
      for (int64_t i = 0; i < rowBytes; ++i) d[i] = pg.fax ? (uint8_t)~r[i] : r[i];
      // Clears the padding bits after the last pixel, which the fax inversion may have set. With W
      // = 10 the mask is 0xFF << 6, cut to 0xC0, keeping two pixels.
      if (W % 8) d[rowBytes - 1] &= (uint8_t)(0xFF << (8 - W % 8));
      break;
    case kPalette:
      for (int x = 0; x < W; ++x) {
        uint8_t idx;
        if (pg.pf == lx8p) idx = r[x];
        else idx = pg.palIndex.Find(colourKey(*pg.bmp, rgb24, r, x));
        // Packed indexes go high bits first: at 4 bits, pixel 0 is the upper half of byte 0 and
        // pixel 1 the lower half.
        if (bps == 8) d[x] = idx;
        else if (bps == 4) d[x >> 1] |= (uint8_t)((idx & 15) << ((x & 1) ? 0 : 4));
        else if (idx & 1) d[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
      }
      break;
    case kGray8: case kGray16: case kFloat: {
      // Gray and alpha are interleaved at a stride of spp samples. For 16 bits with alpha, pixel 3
      // has its gray at byte 12 and its alpha at byte 14. Multiplying by 257 stretches 8-bit alpha
      // to the full 16-bit range, so 255 becomes 65535.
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
          // On a little-endian host the bytes 10 20 30 40 are stored as 30 20 10 00, and the next
          // pixel overwrites the 00. The last move starts at pixel W - 2 and ends at byte 3W - 2,
          // so it neither reads nor writes past the row.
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
        // The bitmap holds inverted CMYK, so the complement gives the file's convention of 255 for
        // full ink. Alpha is not inverted.
        for (int c = 0; c < 4; ++c) q[c] = (uint8_t)~r[x * 4 + c];
        if (a) q[4] = a[x];
      }
      break;
    case kLab:
      std::memcpy(d, r, (size_t)W * 3);
      break;
  }
}

// A fresh encoder for the next strip of the page's compression.
std::unique_ptr<TStripEncoder> stripEncoder(const TPage& pg, const TIOParams& p, std::vector<uint8_t>& coded) {
  switch (pg.compTag) {
    case 2: return std::make_unique<TFaxEnc>(coded, lxfaxMH, pg.W, pg.lsb);
    case 3: return std::make_unique<TFaxEnc>(coded, pg.comp == ioTIFF_G3FAX2D ? lxfaxG3_2D : lxfaxG3_1D, pg.W, pg.lsb);
    case 4: return std::make_unique<TFaxEnc>(coded, lxfaxG4, pg.W, pg.lsb);
    case 5: return std::make_unique<TLZWEnc>(coded);
    case 32773: return std::make_unique<TPackBitsEnc>(coded);
    case 8: case 32946: {
      // Zero or less picks the fastest level, 1 the zlib default and anything higher the maximum,
      // 9.
      const int lv = p.TIFF_ZIPCompression <= 0 ? 1 : p.TIFF_ZIPCompression == 1 ? Z_DEFAULT_COMPRESSION : 9;
      return std::make_unique<TDeflateEnc>(coded, lv);
    }
    default: return std::make_unique<TRawEnc>(coded);
  }
}

// The output stream with its error reporting. base is the stream position where the TIFF begins,
// and offsets in the file count from there: at position 1008 with base 1000, Here() gives 8.
struct TOut {
  TLXStream& s;
  int64_t base;
  TProgressRec& pr;
  bool Write(const std::vector<uint8_t>& b) {
    if (b.empty()) return true;
    if (!s.WriteAll(b.data(), (int64_t)b.size())) { pr.Fail("write error (disk full?)"); return false; }
    return true;
  }
  uint64_t Here() const { return (uint64_t)(s.Position() - base); }
};

// The whole page as one JPEG stream (a single strip); sets the photometric the stream holds.
bool writeJpegStrip(TPage& pg, const TIOParams& p, TOut& out) {
  TLXJpegEncodeOptions o;
  o.Quality = std::clamp(p.TIFF_JPEGQuality, 1, 100);
  o.WriteJFIF = false;
  if (pg.kind == kGray8) o.ColorSpace = ioJPEG_GRAYLEV, pg.photometric = 1;
  else if (pg.kind == kCMYK) o.ColorSpace = ioJPEG_CMYK, pg.photometric = 5;
  else if (p.TIFF_JPEGColorSpace == ioJPEG_RGB) o.ColorSpace = ioJPEG_RGB, pg.photometric = 2;
  else {
    o.ColorSpace = ioJPEG_YCbCr;
    pg.photometric = 6;
    // Has to agree with the {2, 2} that addTags writes to tag 530 whenever the photometric is 6.
    o.SamplingH = 2;
    o.SamplingV = 2;
  }
  std::vector<uint8_t> data;
  // Adds a zero byte if needed so that the JPEG data starts at an even stream position. The offset
  // is taken later, after this padding.
  if (out.s.Position() & 1) { uint8_t z = 0; out.s.WriteAll(&z, 1); }
  TLXBitmap inv;
  TLXBitmap* enc = pg.bmp;
  if (pg.kind == kCMYK) {
    // TIFF stores ink as 255; the bitmap holds CMYK inverted.
    inv.Allocate(pg.W, pg.H, lxCMYK);
    for (int y = 0; y < pg.H; ++y) {
      const uint8_t* a = static_cast<const uint8_t*>(pg.bmp->GetScanline(y));
      uint8_t* b = static_cast<uint8_t*>(inv.GetScanline(y));
      for (int64_t i = 0; i < (int64_t)pg.W * 4; ++i) b[i] = (uint8_t)~a[i];
    }
    enc = &inv;
  }
  TLXLocalProgress lp;
  // The encoder reports to a progress record of its own, so the caller's percentage isn't
  // disturbed. Its error text is passed on, and the page's progress is reported in one step after
  // the data is written.
  if (!LXJpegEncodeMem(*enc, o, data, lp.rec)) { out.pr.Fail("JPEG encoding failed: " + lp.error); return false; }
  pg.offsets.push_back(out.Here());
  pg.counts.push_back(data.size());
  if (!out.Write(data)) return false;
  out.pr.Report(pg.H);
  return true;
}

// The rows in strips of about 512 KiB, each through its own encoder.
bool writeStrips(TPage& pg, const TIOParams& p, TOut& out, bool little) {
  const int H = pg.H;
  // Rows per strip = ⌈height ÷ count⌉, count = ⌈height ÷ rows per strip⌉.
  int64_t want = p.TIFF_StripCount > 0 ? p.TIFF_StripCount : std::max<int64_t>(1, pg.rowBytes * H / 524288);
  want = std::clamp<int64_t>(want, 1, H);
  // Rounding up can give fewer strips than asked for. A page of 10 rows with want = 4 gets 3 rows
  // per strip, so 3, 3, 3 and 1; with want = 6 it gets 2 rows per strip and only 5 strips. The
  // clamp above keeps want between 1 and H, so a strip has at least one row.
  pg.rowsPerStrip = (uint32_t)((H + want - 1) / want);
  const uint32_t rowsPerStrip = pg.rowsPerStrip;
  const int64_t rowBytes = pg.rowBytes;
  const int bps = pg.bps;
  std::vector<uint8_t> row((size_t)rowBytes + 16), tmp((size_t)rowBytes + 16);
  const bool hostLittle = std::endian::native == std::endian::little;
  std::unique_ptr<TStripEncoder> enc;
  uint64_t stripStart = 0;
  std::vector<uint8_t>& coded = tlCoded;
  // An earlier page on this thread that stopped on a write error or a cancel may have left bytes
  // here.
  coded.clear();
  struct TRelease {  // a buffer grown past a few MiB by one odd page is not kept
    std::vector<uint8_t>& b;
    ~TRelease() { if (b.capacity() > (4u << 20)) std::vector<uint8_t>().swap(b); }
  } release{coded};
  for (int y = 0; y < H; ++y) {
    if (y % rowsPerStrip == 0) {
      // Each strip starts with a fresh coder, as TIFF strips are decoded independently. The buffer
      // is empty at this point, because the previous strip was drained after its Finish, so Here()
      // is the true start of the new strip.
      enc = stripEncoder(pg, p, coded);
      stripStart = out.Here();
    }
    uint8_t* d = row.data();
    layOutRow(pg, y, d);
    // Prediction runs on samples in host order and so comes before the byte swap below. Swapping
    // first would make it subtract scrambled values.
    if (pg.predictor == 2) LXHorizontalPredictorEncode(d, pg.W, pg.spp, bps);
    else if (pg.predictor == 3) LXFloatPredictorEncode(d, pg.W, pg.spp, bps / 8, tmp.data());
    // Samples wider than a byte in the file's byte order (the float predictor's bytes are planes).
    if (bps >= 16 && pg.predictor != 3 && little != hostLittle)
      for (int64_t i = 0; i < rowBytes; i += bps / 8) std::reverse(d + i, d + i + bps / 8);
    enc->Row(d, (size_t)rowBytes);
    const bool last = (y + 1) % rowsPerStrip == 0 || y + 1 == H;
    if (last) enc->Finish();
    // Long strips are drained in the middle once the buffer passes 1 MiB, which bounds memory use.
    // Counts stay right because they come from stream positions, not from the buffer's size.
    if (last || enc->Out.size() > (1 << 20)) {
      if (!out.Write(enc->Out)) return false;
      enc->Out.clear();
    }
    if (last) {
      pg.offsets.push_back(stripStart);
      pg.counts.push_back(out.Here() - stripStart);
    }
    // A false result stops the page here. Strips already written stay in the stream, but no
    // directory is written for them.
    if (!out.pr.Report(y + 1)) return false;
  }
  return true;
}

// The page's tags: layout and strips first, then resolution and metadata.
void addTags(TLXTIFFIFDWriter& ifd, const TPage& pg, TIOParams& p, TLXStream& s, int64_t base, bool big) {
  // Strip offsets and byte counts take 8-byte fields in a BigTIFF and 4-byte ones otherwise.
  const int offType = big ? ttLong8 : ttLong;
  const int compTag = pg.compTag, spp = pg.spp, bps = pg.bps;
  if (p.TIFF_NewSubfileType) ifd.AddInt(254, ttLong, (uint64_t)p.TIFF_NewSubfileType);
  ifd.AddInt(256, ttLong, (uint64_t)pg.W);
  ifd.AddInt(257, ttLong, (uint64_t)pg.H);
  // One entry per sample, alpha included: RGB with alpha at 8 bits writes 8, 8, 8, 8.
  ifd.AddInts(258, ttShort, std::vector<uint64_t>((size_t)spp, (uint64_t)bps));
  ifd.AddInt(259, ttShort, (uint64_t)compTag);
  ifd.AddInt(262, ttShort, (uint64_t)pg.photometric);
  if (pg.fax) {
    ifd.AddInt(266, ttShort, pg.lsb ? 2 : 1);
    ifd.AddInt(327, ttShort, 0);
  }
  ifd.AddString(269, p.TIFF_DocumentName);
  ifd.AddInts(273, offType, pg.offsets);
  if (p.TIFF_Orientation > 1 && p.TIFF_Orientation <= 8) ifd.AddInt(274, ttShort, (uint64_t)p.TIFF_Orientation);
  ifd.AddInt(277, ttShort, (uint64_t)spp);
  ifd.AddInt(278, ttLong, pg.rowsPerStrip);
  ifd.AddInts(279, offType, pg.counts);
  ifd.AddInt(284, ttShort, 1);
  ifd.AddString(285, p.TIFF_PageName);
  // Positions are held in pixels but stored in the resolution unit, which tag 296 below sets to
  // inches: 300 pixels at 150 DPI become 2. The lower bound of 1 avoids a division by zero.
  if (p.TIFF_XPos) ifd.AddRationals(286, ttRational, {p.TIFF_XPos / (double)std::max(1, p.DpiX)});
  if (p.TIFF_YPos) ifd.AddRationals(287, ttRational, {p.TIFF_YPos / (double)std::max(1, p.DpiY)});
  if (compTag == 3) ifd.AddInt(292, ttLong, pg.comp == ioTIFF_G3FAX2D ? 1 : 0);
  if (compTag == 4) ifd.AddInt(293, ttLong, 0);
  // If either number is set, both are written, with a negative one stored as 0.
  if (p.TIFF_PageNumber >= 0 || p.TIFF_PageCount >= 0)
    ifd.AddInts(297, ttShort, {(uint64_t)std::max(0, p.TIFF_PageNumber), (uint64_t)std::max(0, p.TIFF_PageCount)});
  if (pg.predictor > 1) ifd.AddInt(317, ttShort, (uint64_t)pg.predictor);
  if (pg.kind == kPalette) {
    // The colour map always has 2^bps entries per channel, with all reds first, then greens, then
    // blues. A 4-bit page with 5 colours has 48 values and fills 0..4, 16..20 and 32..36; the rest
    // stay 0. Multiplying by 257 widens 255 to 65535.
    const size_t n = (size_t)1 << bps;
    std::vector<uint64_t> cm(n * 3, 0);
    for (size_t i = 0; i < pg.pal.size() && i < n; ++i) {
      cm[i] = pg.pal[i].r * 257u;
      cm[n + i] = pg.pal[i].g * 257u;
      cm[2 * n + i] = pg.pal[i].b * 257u;
    }
    ifd.AddInts(320, ttShort, cm);
  }
  if (pg.hasAlpha) ifd.AddInt(338, ttShort, 2);  // unassociated: the bitmap holds straight colour
  if (pg.kind == kFloat) ifd.AddInts(339, ttShort, std::vector<uint64_t>((size_t)spp, 3));
  if (pg.photometric == 6) ifd.AddInts(530, ttShort, {2, 2});
  // Metadata.
  if (p.EXIF_HasEXIFData) {
    LXWriteEXIFTags(ifd, s, base, p);
  } else {
    ifd.AddString(270, p.TIFF_ImageDescription);
  }
  // Supplies the description when the EXIF step has not already added this tag.
  if (!ifd.HasTag(270)) ifd.AddString(270, p.TIFF_ImageDescription);
  LXTIFFAddColorimetry(ifd, p, pg.photometric, bps);
  ifd.AddRationals(282, ttRational, {(double)std::max(1, p.DpiX)});
  ifd.AddRationals(283, ttRational, {(double)std::max(1, p.DpiY)});
  ifd.AddInt(296, ttShort, 2);
  if (!p.XMP_Info.empty()) ifd.AddBytes(700, ttByte, p.XMP_Info.data(), p.XMP_Info.size());
  if (p.IPTC_Info.Assigned() && p.IPTC_Info.Opt()->Count() > 0) {
    auto b = p.IPTC_Info.Opt()->SaveToStandardBuffer();
    // The tag is written as 4-byte longs, so the data is padded with zeros to a multiple of four:
    // 13 bytes become 16.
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
}

}  // namespace

// Writes one page at the current stream position and returns where its directory is. On failure it
// returns false, what was already written stays in the stream, and written.IFD is not set. The
// steps depend on each other: prepareRows may change the kind and fills the palette, and
// chooseSamples needs both.
bool LXTIFFWritePage(TLXStream& s, int64_t base, bool little, bool big, TLXBitmap& src, TIOParams& p,
                     TProgressRec& pr, TLXTIFFPageWritten& written) {
  if (src.IsEmpty()) { pr.Fail("nothing to write (empty bitmap)"); return false; }
  auto pg = std::make_unique<TPage>();  // holds a working copy and a colour table: not on the stack
  pg->W = src.Width();
  pg->H = src.Height();
  pg->comp = p.TIFF_Compression;
  pg->compTag = tagCompression(pg->comp);
  pg->fax = pg->compTag >= 2 && pg->compTag <= 4;
  pg->pf = src.PixelFormat();
  pg->kind = chooseKind(*pg, p);
  if (pg->fax && pg->kind != kBilevel) pg->compTag = 1;
  if (!prepareRows(*pg, src)) { pr.Fail("cannot convert the bitmap for writing"); return false; }
  chooseSamples(*pg, src, p);

  TLXTIFFIFDWriter ifd(s, base, little, big);
  // The value for a JPEG page, which is one strip of all rows. writeStrips replaces it with its
  // own.
  pg->rowsPerStrip = (uint32_t)pg->H;
  // Turns a row number into a percentage: with 400 rows each row counts for 0.25.
  pr.per1 = 100.0 / pg->H;
  pr.per2 = 0;
  // Rows are only read from here on. The former access mode is put back before the result is
  // checked, so the caller's bitmap gets it back after a failed write too.
  TLXBitmap* access = pg->bmp;
  const TLXDataAccess oldAccess = access->Access();
  access->SetAccess(lxdRead);
  TOut out{s, base, pr};
  const bool ok = pg->compTag == 7 ? writeJpegStrip(*pg, p, out) : writeStrips(*pg, p, out, little);
  access->SetAccess(oldAccess);
  if (!ok) return false;

  // Has to follow the pixel data: strip offsets, counts and rows per strip, and the photometric of
  // a JPEG page, are settled only while that is written.
  addTags(ifd, *pg, p, s, base, big);
  const uint64_t off = ifd.Write(0, &written.NextField);
  if (!off || !ifd.Ok()) { pr.Fail("write error (disk full?)"); return false; }
  written.IFD = off;
  return true;
}
