// BMP reader. Every size and offset from the file is checked against the stream before use.
#include "codecs/bmp/bmp.h"
#include "platform/byte_view.h"
#include "platform/sub_stream.h"
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The compression field of the info header. kBmpJPEG also marks OS/2 24-bit run-length data.
enum : uint32_t {
  kBmpRGB = 0, kBmpRLE8 = 1, kBmpRLE4 = 2, kBmpBitFields = 3, kBmpJPEG = 4, kBmpPNG = 5, kBmpAlphaBitFields = 6
};

// One channel of a bit-field pixel: the run of set bits from the lowest one, scaled to 8 bits
// by dropping low bits (more than 8) or shifting up (fewer than 8).
struct Field {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t operator()(uint32_t v) const {
    if (!mask) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits > 8) c >>= (bits - 8);
    else c <<= (8 - bits);
    return uint8_t(c > 255 ? 255 : c);
  }
};

struct Header {
  int64_t width = 0, height = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool masksGiven = false;
  bool alphaGiven = false;
  bool core = false;
  uint32_t headerSize = 0;
};

// A BMP holding a JPEG (compression 4) or PNG (5) stream: that stream, read by its own codec,
// must have the size the BMP header declares.
bool readEmbedded(TLXStream& s, TLXBitmap& bmp, const Header& h, int64_t start, int64_t pixelOffset, int64_t streamEnd,
                  bool paramsOnly, TProgressRec& pr, TIOParams& p) {
  const TIOFileType inner = h.compression == kBmpJPEG ? fmtJPEG : fmtPNG;
  const TLXCodec* c = LXFindCodec(inner);
  if (!c || !c->Read) { pr.Fail("BMP with embedded JPEG or PNG data is not supported in this build", TLXResult::Unsupported); return false; }
  const int64_t at = pixelOffset ? start + pixelOffset : s.Position();
  int64_t len = streamEnd - at;
  if (h.imageSize > 0 && (int64_t)h.imageSize < len) len = h.imageSize;
  if (at >= streamEnd || len <= 0) { pr.Fail("insufficient BMP image data", TLXResult::Incomplete); return false; }
  // The inner stream starts at 0 of a window onto the data.
  TLXSubStream w(s, at, len);
  TIOParams ip;
  ip.NativePixelFormat = p.NativePixelFormat;
  TLXBitmap tmp;
  const bool ok = c->Read(w, tmp, ip, pr, paramsOnly) && !pr.IsAborting();
  if (!ok) { if (!pr.IsAborting()) pr.Fail("cannot read the image inside the BMP"); return false; }
  const int iw = paramsOnly ? ip.Width : tmp.Width(), ih = paramsOnly ? ip.Height : tmp.Height();
  if (iw != h.width || ih != h.height) { pr.Fail("the image inside the BMP does not have the declared size"); return false; }
  p.Width = p.OriginalWidth = iw;
  p.Height = p.OriginalHeight = ih;
  p.ImageCount = 1;
  p.BMP_Compression = ioBMP_UNCOMPRESSED;
  p.BitsPerSample = ip.BitsPerSample;
  p.SamplesPerPixel = ip.SamplesPerPixel;
  if (!paramsOnly) tmp.SwitchTo(bmp);
  return true;
}

// The info header (core, OS/2 or Windows) with its bit masks: the image's geometry into h and
// p, and how many palette entries of what size follow.
bool readInfoHeader(TLXStream& s, int64_t streamEnd, Header& h, int& paletteEntries, int& paletteEntrySize,
                    TProgressRec& pr, TIOParams& p) {
  uint8_t hb[124] = {0};
  if (!s.ReadExact(hb, 4)) { pr.Fail("truncated BMP info header", TLXResult::Incomplete); return false; }
  h.headerSize = LXLE32(hb);
  const int64_t headerPos = s.Position() - 4;
  // Known sizes: the core header, OS/2 2.x headers of 16 to 64 bytes, the Windows headers.
  const bool knownSize = h.headerSize == 12 || (h.headerSize >= 16 && h.headerSize <= 64 && h.headerSize % 4 == 0) ||
                         h.headerSize == 108 || h.headerSize == 124;
  if (!knownSize || (int64_t)h.headerSize > streamEnd - headerPos) { pr.Fail("invalid BMP header size"); return false; }
  p.FreeColorMap();
  paletteEntries = 0;
  paletteEntrySize = 4;
  if (h.headerSize == 12) {
    if (!s.ReadExact(hb + 4, 8)) { pr.Fail("truncated BMP core header", TLXResult::Incomplete); return false; }
    h.core = true;
    h.width = LXLE16(hb + 4);
    h.height = LXLE16(hb + 6);
    h.bits = LXLE16(hb + 10);
    if (LXLE16(hb + 8) != 1) { pr.Fail("invalid BMP planes"); return false; }
    p.UpdateDpi(0, 0);
    if (h.bits <= 8) paletteEntries = 1 << h.bits;
    paletteEntrySize = 3;
    p.BMP_Version = ioBMP_BMOS2V1;
  } else {
    const uint32_t take = std::min<uint32_t>(h.headerSize, 124);
    if (!s.ReadExact(hb + 4, take - 4)) { pr.Fail("truncated BMP info header", TLXResult::Incomplete); return false; }
    s.Seek(headerPos + h.headerSize, soBeginning);
    const int32_t w = (int32_t)LXLE32(hb + 4), ht = (int32_t)LXLE32(hb + 8);
    h.bits = LXLE16(hb + 14);
    if (LXLE16(hb + 12) != 1) { pr.Fail("invalid BMP planes"); return false; }
    h.compression = LXLE32(hb + 16);
    h.imageSize = LXLE32(hb + 20);
    if (ht == std::numeric_limits<int32_t>::min()) { pr.Fail("invalid BMP height"); return false; }
    h.width = w;
    h.topDown = ht < 0;
    h.height = ht < 0 ? -(int64_t)ht : ht;
    const int32_t ppmX = (int32_t)LXLE32(hb + 24), ppmY = (int32_t)LXLE32(hb + 28);
    // Beyond 25,400 dpi a resolution is damage, not a measurement.
    if (ppmX > 1000000 || ppmY > 1000000) { pr.Fail("implausible BMP resolution"); return false; }
    p.UpdateDpi(std::max(0, ppmX) / 100.0 * 2.54, std::max(0, ppmY) / 100.0 * 2.54);
    uint32_t used = LXLE32(hb + 32);
    if (h.bits <= 8 && used > (1u << h.bits)) { pr.Fail("invalid BMP palette size"); return false; }
    if (used > 256) used = 0;
    if (used == 0 && h.bits <= 8) used = 1u << h.bits;
    if (h.bits <= 8) paletteEntries = (int)used;
    switch (h.headerSize) {
      case 40: p.BMP_Version = ioBMP_BM3; break;
      case 56: p.BMP_Version = ioBMP_V3; break;
      case 64: p.BMP_Version = ioBMP_BMOS2V2; break;
      case 108: p.BMP_Version = ioBMP_V4; break;
      case 124: p.BMP_Version = ioBMP_V5; break;
      default: p.BMP_Version = ioBMP_BM; break;
    }
    // Bit fields: in the header from 52 bytes on (alpha from 56), after a shorter header.
    const bool fields = h.compression == kBmpBitFields || h.compression == kBmpAlphaBitFields;
    if (h.headerSize >= 52 && h.headerSize != 64) {
      if (fields) {
        for (int i = 0; i < 3; ++i) h.masks[i] = LXLE32(hb + 40 + 4 * i);
        h.masksGiven = true;
      }
      if (h.headerSize >= 56) {
        h.masks[3] = LXLE32(hb + 52);
        h.alphaGiven = fields || h.bits == 32;
        if (!fields && h.bits == 32 && h.masks[3] == 0) h.masks[3] = 0xFF000000;
      }
    } else if (fields && (h.bits == 16 || h.bits == 32)) {
      uint8_t m[16];
      const int n = h.compression == kBmpAlphaBitFields ? 16 : 12;
      if (!s.ReadExact(m, n)) { pr.Fail("truncated BMP bit masks", TLXResult::Incomplete); return false; }
      for (int i = 0; i < n / 4; ++i) h.masks[i] = LXLE32(m + 4 * i);
      h.masksGiven = true;
      h.alphaGiven = n == 16;
    }
  }
  if (h.topDown && (h.compression == kBmpRLE8 || h.compression == kBmpRLE4)) { pr.Fail("compressed BMP data cannot be top-down"); return false; }
  if (h.width <= 0) { pr.Fail("invalid BMP width"); return false; }
  if (h.height <= 0) { pr.Fail("invalid BMP height"); return false; }

  return true;
}

// The bit masks of 16- and 32-bit data: the defaults where the header gives none, then checked
// to be runs of set bits that do not overlap. grey16: 16-bit grey data (a mask of all ones);
// plain32Fields: a 40-byte header with bit fields, which has no alpha.
bool settleMasks(Header& h, bool& grey16, bool& plain32Fields, bool& ignoreAlpha, TProgressRec& pr) {
  const uint32_t* m = h.masks;
  grey16 = false;
  if (h.bits == 16) {
    if (!h.masksGiven) { h.masks[0] = 0x7C00; h.masks[1] = 0x03E0; h.masks[2] = 0x001F; }
    grey16 = m[0] == 0xFFFFFFFF || m[1] == 0xFFFFFFFF || m[2] == 0xFFFFFFFF;
  }
  plain32Fields = false;
  if (h.bits == 32) {
    if (!h.masksGiven) { h.masks[0] = 0x00FF0000; h.masks[1] = 0x0000FF00; h.masks[2] = 0x000000FF; }
    // Uncompressed 32-bit data carry alpha in the top byte unless the header says otherwise.
    if (!h.masksGiven && !h.alphaGiven) h.masks[3] = 0xFF000000;
    // A 40-byte header with bit fields has no alpha mask.
    plain32Fields = h.headerSize < 52 && h.masksGiven && h.compression == kBmpBitFields;
    if (plain32Fields) { h.masks[3] = 0; ignoreAlpha = true; }
  }
  // Masks must be runs of set bits that do not overlap (16-bit grey data excepted).
  if ((h.bits == 16 && !grey16) || h.bits == 32) {
    uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t mk = h.masks[i];
      if (!mk) continue;
      const uint32_t low = mk & (~mk + 1);
      if (((mk + low) & mk) != 0 || (seen & mk) || (h.bits == 16 && mk > 0xFFFF)) { pr.Fail("invalid BMP bit masks"); return false; }
      seen |= mk;
    }
    if (h.bits == 32 && h.compression == kBmpRGB && h.masks[3] != 0 && h.masks[3] != 0xFF000000) { pr.Fail("invalid BMP alpha mask"); return false; }
  }
  return true;
}

// What decoding the rows of an uncompressed bitmap needs, and what it finds out.
struct RowContext {
  int bits = 0, W = 0;
  TLXPixelFormat pf = lx24RGB;
  bool native = false, wb = false, grey16 = false;
  const std::vector<TRGB>& pal;
  Field fr, fg, fb, fa;
  int maxIndex = 0;
  bool anyNonZeroAlpha = false;
};

// One stored row into the output row dst (and the alpha row a, when there is one).
void decodeRow(RowContext& c, const uint8_t* row, uint8_t* dst, uint8_t* a) {
  switch (c.bits) {
    case 1:
      if (c.pf == lx1g) {
        std::memcpy(dst, row, (size_t)((c.W + 7) / 8));
        if (c.wb && !c.native) for (int i = 0; i < (c.W + 7) / 8; ++i) dst[i] = uint8_t(~dst[i]);
      } else {
        for (int x = 0; x < c.W; ++x) {
          const int v = (row[x >> 3] >> (7 - (x & 7))) & 1;
          c.maxIndex = std::max(c.maxIndex, v);
          const TRGB col = c.pal[v];
          dst[x * 3] = col.b; dst[x * 3 + 1] = col.g; dst[x * 3 + 2] = col.r;
        }
      }
      break;
    case 2: case 4: case 8: {
      const int per = 8 / c.bits, msk = (1 << c.bits) - 1;
      for (int x = 0; x < c.W; ++x) {
        const int v = c.bits == 8 ? row[x] : (row[x / per] >> ((per - 1 - x % per) * c.bits)) & msk;
        c.maxIndex = std::max(c.maxIndex, v);
        if (c.pf == lx8p) dst[x] = uint8_t(v);
        else { const TRGB col = c.pal[v]; dst[x * 3] = col.b; dst[x * 3 + 1] = col.g; dst[x * 3 + 2] = col.r; }
      }
      break;
    }
    case 16:
      for (int x = 0; x < c.W; ++x) {
        const uint32_t v = LXLE16(row + x * 2);
        if (c.grey16) {
          if (c.pf == lx16g) std::memcpy(dst + x * 2, row + x * 2, 2);
          else dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = uint8_t(v >> 8);
        } else {
          dst[x * 3] = c.fb(v); dst[x * 3 + 1] = c.fg(v); dst[x * 3 + 2] = c.fr(v);
          if (a) { a[x] = c.fa(v); c.anyNonZeroAlpha |= a[x] != 0; }
        }
      }
      break;
    case 24:
      std::memcpy(dst, row, (size_t)c.W * 3);
      break;
    case 32:
      for (int x = 0; x < c.W; ++x) {
        const uint32_t v = LXLE32(row + x * 4);
        if (c.pf == lx32RGB) {
          dst[x * 4] = c.fb(v); dst[x * 4 + 1] = c.fg(v); dst[x * 4 + 2] = c.fr(v); dst[x * 4 + 3] = c.fa(v);
        } else {
          dst[x * 3] = c.fb(v); dst[x * 3 + 1] = c.fg(v); dst[x * 3 + 2] = c.fr(v);
          if (a) { a[x] = c.fa(v); c.anyNonZeroAlpha |= a[x] != 0; }
        }
      }
      break;
  }
}

}  // namespace

bool BMPReadImage(TLXStream& s, TLXBitmap& bmp, int64_t dataSize, bool ignoreAlpha,
                  std::unique_ptr<TLXBitmap>& alphaMask, bool noFileHeader, bool paramsOnly,
                  TProgressRec& pr, TIOParams& p) {
  const int64_t start = s.Position();
  const int64_t streamEnd = s.Size();
  if (start >= streamEnd) { pr.Fail("empty BMP data"); return false; }

  // 1. File header
  int64_t fileSize = streamEnd - start, pixelOffset = 0;
  if (!(noFileHeader || p.IsResource)) {
    uint8_t fh[14];
    if (!s.ReadExact(fh, 14)) { pr.Fail("truncated BMP file header", TLXResult::Incomplete); return false; }
    if (fh[0] != 'B' || fh[1] != 'M') { pr.Fail("not a BMP file"); return false; }
    fileSize = LXLE32(fh + 2);
    pixelOffset = LXLE32(fh + 10);
  }
  // 2.
  if (dataSize <= 0 && fileSize != 0) dataSize = fileSize;

  // 3. Info header
  // A file size beyond the data is reported after the pixels (a truncated file keeps its rows).
  const bool sizeBeyond = fileSize > streamEnd - start;
  Header h;
  int paletteEntries = 0, paletteEntrySize = 4;
  if (!readInfoHeader(s, streamEnd, h, paletteEntries, paletteEntrySize, pr, p)) return false;

  // Palette (zero-filled to 256 so that indexes past the stored entries read black).
  std::vector<TRGB> pal(256);
  if (paletteEntries > 0) {
    const int64_t bytes = (int64_t)paletteEntries * paletteEntrySize;
    if (bytes > streamEnd - s.Position()) { pr.Fail("truncated BMP palette", TLXResult::Incomplete); return false; }
    std::vector<uint8_t> raw((size_t)bytes);
    s.ReadExact(raw.data(), bytes);
    for (int i = 0; i < paletteEntries; ++i) pal[i] = TRGB{raw[i * paletteEntrySize], raw[i * paletteEntrySize + 1], raw[i * paletteEntrySize + 2]};
    p.InitColorMap(paletteEntries, pal.data());
  }

  // 4.
  const bool embedded = (h.compression == kBmpJPEG || h.compression == kBmpPNG) && h.headerSize >= 40 && h.headerSize != 64;
  if (h.bits >= 33 || (h.bits == 0 && !embedded)) { pr.Fail("invalid BMP bit count"); return false; }
  if (embedded) return readEmbedded(s, bmp, h, start, pixelOffset, streamEnd, paramsOnly, pr, p);
  p.ImageCount = 1;
  p.BMP_Compression = (h.compression == kBmpRLE8 || h.compression == kBmpRLE4) ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
  p.Width = p.OriginalWidth = (int)std::min<int64_t>(h.width, std::numeric_limits<int>::max());
  p.Height = p.OriginalHeight = (int)std::min<int64_t>(h.height, std::numeric_limits<int>::max());
  switch (h.bits) {
    case 16: p.BitsPerSample = 5; p.SamplesPerPixel = 3; break;
    case 24: p.BitsPerSample = 8; p.SamplesPerPixel = 3; break;
    case 32: p.BitsPerSample = 8; p.SamplesPerPixel = 4; break;
    default: p.BitsPerSample = h.bits <= 8 ? h.bits : 8; p.SamplesPerPixel = h.bits <= 8 ? 1 : 3; break;
  }
  // OS/2 2.x headers use compression 4 for 24-bit run-length data.
  const bool rle24 = h.compression == kBmpJPEG && (h.headerSize == 64 || (h.headerSize >= 16 && h.headerSize < 40));
  const bool validCompression =
      h.compression == kBmpRGB || (h.compression == kBmpRLE8 && h.bits == 8) || (h.compression == kBmpRLE4 && h.bits == 4) ||
      ((h.compression == kBmpBitFields || h.compression == kBmpAlphaBitFields) && (h.bits == 16 || h.bits == 32)) ||
      (rle24 && h.bits == 24);
  if (!validCompression) { pr.Fail("unsupported BMP compression", TLXResult::Unsupported); return false; }
  if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) {
    pr.Fail("unsupported BMP bit count", TLXResult::Unsupported);
    return false;
  }

  // 5. Pixel data position and length
  if (pixelOffset != 0) {
    if (pixelOffset > streamEnd - start) { pr.Fail("BMP pixel offset beyond the data", TLXResult::Incomplete); return false; }
    s.Seek(start + pixelOffset, soBeginning);
  }
  const int64_t dataPos = s.Position();
  const int64_t available = streamEnd - dataPos;
  const bool imageSizeBeyond = (int64_t)h.imageSize > available;
  int64_t rleLen = dataSize > 0 ? dataSize - (dataPos - start) : (int64_t)h.imageSize;
  rleLen = std::clamp<int64_t>(rleLen, 0, available);
  if (rleLen == 0) rleLen = available;

  if (paramsOnly) return true;

  // 6. Allocation
  std::string why;
  if (!LXCheckImageSize(h.width, h.height, &why)) { pr.Fail("BMP " + why, LXImageSizeResult(h.width, h.height)); return false; }
  const int64_t rowBytes = (h.width * h.bits + 31) / 32 * 4;
  const bool rle = h.compression == kBmpRLE8 || h.compression == kBmpRLE4 || rle24;
  if (!rle && rowBytes * h.height > available) {
    // Truncated data: decode the rows present, unless so little is there that the
    // allocation would be out of all proportion to the file.
    if (h.width * h.height > 16 * (available + 1) + (int64_t(1) << 24)) { pr.Fail("insufficient BMP image data", TLXResult::Incomplete); return false; }
  }
  // A run of two bytes sets at most 255 pixels; even images mostly skipped by deltas do not
  // come near 2048 pixels per coded byte, while a few bytes claiming gigapixels do.
  if (rle && h.width * h.height > 2048 * (rleLen + 1) + (int64_t(1) << 24)) {
    pr.Fail("BMP data far too short for the image size", TLXResult::Incomplete);
    return false;
  }
  const int W = (int)h.width, H = (int)h.height;
  const bool native = p.NativePixelFormat;
  bool grey16 = false, plain32Fields = false;
  if (!settleMasks(h, grey16, plain32Fields, ignoreAlpha, pr)) return false;
  const bool bw = paletteEntries >= 2 && pal[0] == TRGB{0, 0, 0} && pal[1] == TRGB{255, 255, 255};
  const bool wb = paletteEntries >= 2 && pal[0] == TRGB{255, 255, 255} && pal[1] == TRGB{0, 0, 0};
  TLXPixelFormat pf = lx24RGB;
  if (h.bits == 1 && (native || bw || wb)) pf = lx1g;
  else if (h.bits <= 8 && h.bits != 1 && native) pf = lx8p;
  else if (h.bits == 16 && grey16 && native) pf = lx16g;
  else if (h.bits == 32 && native && !plain32Fields) pf = lx32RGB;

  TLXBitmap out;
  if (!out.Allocate(W, H, pf)) { pr.Fail("out of memory for the BMP image", TLXResult::NoMemory); return false; }
  if (pf == lx8p) {
    for (int i = 0; i < 256; ++i) out.SetPalette(i, pal[i]);
    out.SetPaletteUsed(h.bits == 4 ? 16 : h.bits == 2 ? 4 : 256);
  }
  Field fr(h.masks[0]), fg(h.masks[1]), fb(h.masks[2]), fa(h.masks[3]);
  const bool wantAlpha = (h.bits == 32 || h.bits == 16) && !ignoreAlpha && h.masks[3] != 0 && pf != lx32RGB;
  std::unique_ptr<TLXBitmap> mask;
  bool anyNonZeroAlpha = false;
  if (wantAlpha) {
    mask = std::make_unique<TLXBitmap>();
    if (!mask->Allocate(W, H, lx8g, 255)) { pr.Fail("out of memory for the BMP alpha mask", TLXResult::NoMemory); return false; }
  }
  pr.per1 = 100.0 / H;

  // 7. Pixels
  bool complete = true;
  std::string rleError;
  int maxIndex = 0;
  if (rle24) {
    std::vector<uint8_t> data((size_t)rleLen);
    const int64_t got = s.Read(data.data(), rleLen);
    complete = BMPDecodeRLE24(data.data(), (size_t)got, out, h.topDown, pr, &rleError);
  } else if (rle) {
    std::vector<uint8_t> data((size_t)rleLen);
    const int64_t got = s.Read(data.data(), rleLen);
    TLXBitmap idxBmp;
    TLXBitmap* idx = &out;
    if (pf != lx8p) {
      if (!idxBmp.Allocate(W, H, lx8p)) { pr.Fail("out of memory for the BMP image", TLXResult::NoMemory); return false; }
      idx = &idxBmp;
    }
    complete = BMPDecodeRLE(data.data(), (size_t)got, h.bits, *idx, h.topDown, pr, &rleError);
    for (int y = 0; y < H; ++y) {
      auto* src = static_cast<const uint8_t*>(idx->GetScanline(y));
      for (int x = 0; x < W; ++x) maxIndex = std::max<int>(maxIndex, src[x]);
      if (idx == &out) continue;
      auto* dst = static_cast<uint8_t*>(out.GetScanline(y));
      for (int x = 0; x < W; ++x) { TRGB c = pal[src[x]]; dst[x * 3] = c.b; dst[x * 3 + 1] = c.g; dst[x * 3 + 2] = c.r; }
    }
  } else {
    std::vector<uint8_t> row((size_t)rowBytes);
    RowContext ctx{h.bits, W, pf, native, wb, grey16, pal, fr, fg, fb, fa};
    for (int k = 0; k < H; ++k) {
      if (!s.ReadExact(row.data(), rowBytes)) { complete = false; break; }
      const int y = h.topDown ? k : H - 1 - k;
      auto* dst = static_cast<uint8_t*>(out.GetScanline(y));
      auto* a = mask ? static_cast<uint8_t*>(mask->GetScanline(y)) : nullptr;
      decodeRow(ctx, row.data(), dst, a);
      if (!pr.Report(k + 1)) break;
    }
    maxIndex = std::max(maxIndex, ctx.maxIndex);
    anyNonZeroAlpha = ctx.anyNonZeroAlpha;
  }
  if (mask) {
    mask->SyncFull();
    if (mask->Full() || !anyNonZeroAlpha) mask.reset();
  }
  out.SwitchTo(bmp);
  alphaMask = std::move(mask);
  if (!complete) {
    // A delta that leaves the image is damage; every other stop is the data running out.
    const bool damaged = rleError.find("past the image") != std::string::npos;
    pr.Fail(rleError.empty() ? "insufficient BMP image data" : rleError, damaged ? TLXResult::Invalid : TLXResult::Incomplete);
  }
  else if (sizeBeyond) pr.Fail("BMP file size beyond the data", TLXResult::Incomplete);
  else if (imageSizeBeyond) pr.Fail("BMP image size beyond the data", TLXResult::Incomplete);
  else if (paletteEntries > 0 && maxIndex >= paletteEntries) pr.Fail("BMP palette index out of range");
  return !pr.IsAborting();
}
