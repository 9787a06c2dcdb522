/*
 * Reads Windows icon and cursor streams, either one image or the headers of the whole directory.
 * The stream is loaded as one block of bytes, LXIconDirectory turns its table into entries, and
 * readEntry hands one entry's data to the PNG codec or the DIB decoder, whichever its first bytes
 * call for. readIcon and readHeaders both go through readEntry, so a header pass fills the same
 * params as a full read. Entry offsets count from the stream position at the time of the call.
 */
#include "codecs/icon/ico.h"
#include "platform/byte_view.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

const uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The rest of a stream as one block. For a memory stream, data points into the stream's own
// buffer, so the stream must outlive this object; otherwise it points into own. A copy would still
// point at the first object's buffer, so pass it by reference.
struct Bytes {
  std::vector<uint8_t> own;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool load(TLXStream& s) {
    int64_t pos = s.Position(), n = s.Remaining();
    if (auto* ms = dynamic_cast<TLXMemoryStream*>(&s)) { data = ms->Data() + pos; size = (size_t)n; return true; }
    own.resize((size_t)n);
    if (n > 0 && s.Read(own.data(), n) != n) return false;
    data = own.data();
    size = own.size();
    return true;
  }
};

// 0 means that the directory gives no colour count, and lets entryBits fall through to 24.
int bitsForColors(int c) { return c == 0 ? 0 : c <= 2 ? 1 : c <= 16 ? 4 : 8; }

// Depth of an entry from its image data (DIB header or PNG header), else from the directory.
int entryBits(const uint8_t* d, size_t size, const TLXIconEntry& e, TLXIconKind kind) {
  // Forty bytes cover a BITMAPINFOHEADER as well as the PNG signature and IHDR, so the fixed
  // offsets below stay inside the data.
  if ((size_t)e.offset + 40 <= size) {
    const uint8_t* p = d + e.offset;
    if (std::memcmp(p, kPNG, 8) == 0) {
      // IHDR: bit depth and colour type.
      int depth = p[24], type = p[25];
      // Channels by PNG colour type; 1 and 5 do not exist. Type 6 at depth 8 gives 8 * 4 = 32.
      static const int ch[7] = {1, 0, 3, 1, 2, 0, 4};
      return type <= 6 ? (type == 3 ? depth : depth * ch[type]) : 0;
    }
    int b = LXLE16(p + 14);
    if (LXLE32(p) >= 40 && b) return b;
  }
  // In a cursor entry this field is the vertical hot spot, not a depth.
  if (kind == lxIcon && e.bitCount) return e.bitCount;
  int b = bitsForColors(e.colors);
  return b ? b : 24;
}

// What parseDib learns from the header. After success, height is that of the picture alone and
// positive. The masks are in the order red, green, blue.
struct Dib {
  int width = 0, height = 0, bits = 0, compression = 0;
  bool topDown = false;
  int ppmX = 0, ppmY = 0;
  // Zeroed for all 256 indices, so a pixel index beyond palCount reads as black.
  TRGB pal[256]{};
  int palCount = 0;
  uint32_t masks[3] = {0, 0, 0};
  size_t pixels = 0;  // offset of the XOR rows in the entry
};

// Channel value under a bit mask, scaled to 8 bits.
uint8_t channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // Adding m / 2 rounds to nearest: mask 0x7C00 with value 0x4000 gives x = 16, m = 31 and (4080 +
  // 15) / 31 = 132.
  uint32_t m = mask >> shift, x = (v & mask) >> shift;
  return uint8_t(m ? (x * 255 + m / 2) / m : 0);
}

// kind receives what sort of failure it was.
bool parseDib(const uint8_t* p, size_t n, Dib& d, std::string& why, TLXResult& kind) {
  kind = TLXResult::Incomplete;
  if (n < 12) { why = "icon image header is cut short"; return false; }
  // From here on a failure is Invalid unless the check sets another kind itself.
  kind = TLXResult::Invalid;
  uint32_t hs = LXLE32(p);
  size_t palEntry = 4;
  // The 12-byte header has 16-bit sizes, 3-byte palette entries and no compression, resolution or
  // colour count, so those keep their defaults.
  if (hs == 12) {
    d.width = LXLE16(p + 4);
    d.height = (int16_t)LXLE16(p + 6);
    d.bits = LXLE16(p + 10);
    palEntry = 3;
  } else {
    if (hs < 40 || hs > n) { why = "icon image header has an unknown size"; return false; }
    d.width = (int32_t)LXLE32(p + 4);
    d.height = (int32_t)LXLE32(p + 8);
    d.bits = LXLE16(p + 14);
    d.compression = (int)LXLE32(p + 16);
    d.ppmX = (int32_t)LXLE32(p + 24);
    d.ppmY = (int32_t)LXLE32(p + 28);
    uint32_t used = LXLE32(p + 32);
    // A count of 0, or one too large for the depth, means a full table: at 4 bits, 0 gives 16
    // entries and 10 gives 10. The count also decides where the pixels begin.
    if (d.bits <= 8) d.palCount = (used >= 1 && used <= (1u << d.bits)) ? (int)used : 1 << d.bits;
  }
  if (hs == 12 && d.bits <= 8) d.palCount = 1 << d.bits;
  // A negative height marks rows stored from the top down. Negating in 64 bits and capping keeps
  // INT32_MIN from overflowing.
  if (d.height < 0) { d.topDown = true; d.height = (int)std::min<int64_t>(-(int64_t)d.height, INT32_MAX); }
  d.height /= 2;  // colour rows and mask rows
  if (d.width <= 0 || d.height <= 0) { why = "icon image has no pixels"; return false; }
  if (!LXCheckImageSize(d.width, d.height, &why)) { kind = TLXResult::NoMemory; return false; }
  if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 16 && d.bits != 24 && d.bits != 32) {
    why = "icon images of " + std::to_string(d.bits) + " bits per pixel are not supported";
    kind = TLXResult::Unsupported;
    return false;
  }
  // Moves past the header, the masks and the palette in that order, and ends at the colour rows.
  size_t at = hs;
  if (d.compression == 3 && (d.bits == 16 || d.bits == 32)) {
    if (hs >= 52) {  // later header versions hold the masks themselves
      for (int i = 0; i < 3; ++i) d.masks[i] = LXLE32(p + 40 + 4 * i);
    } else {
      if (at + 12 > n) { why = "icon colour masks are cut short"; kind = TLXResult::Incomplete; return false; }
      for (int i = 0; i < 3; ++i) d.masks[i] = LXLE32(p + at + 4 * i);
      at += 12;
    }
  } else if (d.compression != 0) {
    why = "compressed icon images are not supported";
    kind = TLXResult::Unsupported;
    return false;
  } else if (d.bits == 16) {
    d.masks[0] = 0x7C00; d.masks[1] = 0x03E0; d.masks[2] = 0x001F;
  }
  if (d.palCount) {
    if (at + (size_t)d.palCount * palEntry > n) { why = "icon palette is cut short"; kind = TLXResult::Incomplete; return false; }
    for (int i = 0; i < d.palCount; ++i) d.pal[i] = TRGB{p[at + i * palEntry], p[at + i * palEntry + 1], p[at + i * palEntry + 2]};
    at += (size_t)d.palCount * palEntry;
  }
  d.pixels = at;
  return true;
}

// The PNG codec gets params of its own and just the listed fields are copied back, so the index,
// sizes and hot spot that readEntry stored in the caller's params survive.
bool readPNGEntry(const uint8_t* p, size_t n, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  const TLXCodec* png = LXFindCodec(fmtPNG);
  if (!png || !png->Read) { pr.Fail("PNG icon images need the PNG codec, which this build lacks"); return false; }
  TLXMemoryStream s(p, (int64_t)n);
  TIOParams pp;
  pp.NativePixelFormat = params.NativePixelFormat;
  if (!png->Read(s, bmp, pp, pr, paramsOnly) || pr.IsAborting()) return false;
  params.Width = params.OriginalWidth = pp.Width;
  params.Height = params.OriginalHeight = pp.Height;
  params.BitsPerSample = pp.BitsPerSample;
  params.SamplesPerPixel = pp.SamplesPerPixel;
  params.DpiX = pp.DpiX;
  params.DpiY = pp.DpiY;
  params.ColorMap = pp.ColorMap;
  params.ColorMapCount = pp.ColorMapCount;
  params.ICO_Format = lxifPNG;
  return true;
}

// The header fills params, the colour rows give the pixels, and the AND mask or the alpha bytes
// give the alpha channel. With paramsOnly it stops before the pixel data, so headers can be read
// from an entry whose rows are cut short.
bool readDibEntry(const uint8_t* p, size_t n, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly,
                  TRGB background) {
  Dib d;
  std::string why;
  TLXResult kind;
  if (!parseDib(p, n, d, why, kind)) { pr.Fail(why, kind); return false; }
  params.ICO_Format = lxifICO;
  params.Width = params.OriginalWidth = d.width;
  params.Height = params.OriginalHeight = d.height;
  params.BitsPerSample = d.bits <= 8 ? d.bits : 8;
  params.SamplesPerPixel = d.bits <= 8 ? 1 : d.bits == 32 ? 4 : 3;
  // Pixels per metre to DPI: 3780 * 0.0254 = 96.01 becomes 96. A zero or negative value gives 300.
  params.DpiX = d.ppmX > 0 ? std::max(2, (int)std::lround(d.ppmX * 0.0254)) : 300;
  params.DpiY = d.ppmY > 0 ? std::max(2, (int)std::lround(d.ppmY * 0.0254)) : 300;
  params.ColorMap.assign(d.pal, d.pal + (d.bits <= 8 ? 1 << d.bits : 0));
  params.ColorMapCount = (int)params.ColorMap.size();
  if (paramsOnly) return true;

  // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, so (68 + 31) / 32 = 3 words or 12
  // bytes, and the mask row takes 4.
  const size_t xorRow = (((size_t)d.width * d.bits + 31) / 32) * 4;
  const size_t andRow = (((size_t)d.width + 31) / 32) * 4;
  if (d.pixels + xorRow * d.height > n) { pr.Fail("icon colour data are cut short", TLXResult::Incomplete); return false; }
  const uint8_t* xr = p + d.pixels;
  const uint8_t* ar = xr + xorRow * d.height;
  // A mask that does not fit whole is ignored, while colour rows that do not fit are an error.
  const bool haveMask = d.pixels + (xorRow + andRow) * d.height <= n;
  const bool bw = d.bits == 1 && ((d.pal[0] == TRGB{0, 0, 0} && d.pal[1] == TRGB{255, 255, 255}) ||
                                  (d.pal[1] == TRGB{0, 0, 0} && d.pal[0] == TRGB{255, 255, 255}));
  const bool invert = bw && d.pal[0] == TRGB{255, 255, 255};
  TLXPixelFormat pf = bw ? lx1g : (d.bits <= 8 && params.NativePixelFormat) ? lx8p : lx24RGB;
  if (!bmp.Allocate(d.width, d.height, pf)) { pr.Fail("cannot allocate the icon image", TLXResult::NoMemory); return false; }
  bmp.RemoveAlphaChannel();
  if (pf == lx8p) { for (int i = 0; i < 256; ++i) bmp.SetPalette(i, d.pal[i]); bmp.SetPaletteUsed(1 << d.bits); }
  TLXBitmap* alpha = bmp.AlphaChannel();
  const bool bgWhite = background == TRGB{255, 255, 255};
  // 32-bit images carry their own alpha unless every alpha byte is 0.
  bool useAlphaBytes = false;
  if (d.bits == 32) {
    for (int y = 0; y < d.height && !useAlphaBytes; ++y)
      for (int x = 0; x < d.width; ++x) if (xr[xorRow * y + x * 4 + 3]) { useAlphaBytes = true; break; }
  }
  for (int y = 0; y < d.height; ++y) {
    // Mask rows run in the same direction as colour rows, so one row number serves both.
    int fy = d.topDown ? y : d.height - 1 - y;
    const uint8_t* s = xr + xorRow * fy;
    const uint8_t* m = haveMask ? ar + andRow * fy : nullptr;
    auto* o = static_cast<uint8_t*>(bmp.GetScanline(y));
    auto* a = static_cast<uint8_t*>(alpha->GetScanline(y));
    for (int x = 0; x < d.width; ++x) {
      // The leftmost pixel is the top bit: x = 10 reads byte 1, bit 5.
      bool masked = m && ((m[x >> 3] >> (7 - (x & 7))) & 1);
      int idx = 0;
      TRGB c;
      switch (d.bits) {
        case 1: idx = (s[x >> 3] >> (7 - (x & 7))) & 1; c = d.pal[idx]; break;
        case 4: idx = (s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; c = d.pal[idx]; break;
        case 8: idx = s[x]; c = d.pal[idx]; break;
        case 16: {
          uint32_t v = LXLE16(s + x * 2);
          c = TRGB{channel(v, d.masks[2]), channel(v, d.masks[1]), channel(v, d.masks[0])};
          break;
        }
        case 24: c = TRGB{s[x * 3], s[x * 3 + 1], s[x * 3 + 2]}; break;
        default: {
          uint32_t v = LXLE32(s + x * 4);
          if (d.compression == 3) c = TRGB{channel(v, d.masks[2]), channel(v, d.masks[1]), channel(v, d.masks[0])};
          else c = TRGB{s[x * 4], s[x * 4 + 1], s[x * 4 + 2]};
        }
      }
      // Alpha bytes in use win over the mask, so a masked pixel with a nonzero alpha byte stays
      // visible.
      uint8_t av = d.bits == 32 && useAlphaBytes ? s[x * 4 + 3] : masked ? 0 : 255;
      a[x] = av;
      if (pf == lx1g) {
        // The colour meant, not the stored bit: with the palette reversed, index 0 is white.
        bool white = invert ? !idx : idx;
        // A masked pixel shows what it gives over the background: over white the bit flips.
        if (masked && !useAlphaBytes && bgWhite) white = !white;
        if (white) o[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else o[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      } else if (pf == lx8p) {
        o[x] = uint8_t(idx);
      } else {
        // Deeper images and the lx8p result keep the colour under the mask and rely on the alpha
        // channel alone.
        if (masked && d.bits <= 8) c = background;
        o[x * 3] = c.b; o[x * 3 + 1] = c.g; o[x * 3 + 2] = c.r;
      }
    }
    if (!pr.Report(100.0 * (y + 1) / d.height)) return false;
  }
  // The rows were filled directly, so Full is asked only after SyncFull. An opaque icon comes back
  // without an alpha channel.
  alpha->SyncFull();
  if (alpha->Full()) bmp.RemoveAlphaChannel();
  return true;
}

bool readEntry(const Bytes& b, const std::vector<TLXIconEntry>& dir, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr,
               bool paramsOnly, TLXIconKind kind);

bool readIcon(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly, TLXIconKind kind) {
  try {
    Bytes b;
    if (!b.load(s)) { pr.Fail("cannot read the icon stream"); return false; }
    // A plain bitmap file has to be caught before LXIconDirectory, which would reject it because
    // its first word is not 0.
    if (b.size >= 2 && b.data[0] == 'B' && b.data[1] == 'M') {
      const TLXCodec* bmpc = LXFindCodec(fmtBMP);
      if (!bmpc || !bmpc->Read) { pr.Fail("this icon is a plain bitmap file, and this build has no BMP reader"); return false; }
      TLXMemoryStream m(b.data, (int64_t)b.size);
      return bmpc->Read(m, bmp, params, pr, paramsOnly);
    }
    std::vector<TLXIconEntry> dir;
    if (!LXIconDirectory(b.data, b.size, kind, dir)) {
      pr.Fail(kind == lxCursor ? "not a cursor file" : "not an icon file");
      return false;
    }
    return readEntry(b, dir, bmp, params, pr, paramsOnly, kind);
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the icon file", TLXResult::NoMemory);
    return false;
  }
}

bool readEntry(const Bytes& b, const std::vector<TLXIconEntry>& dir, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr,
               bool paramsOnly, TLXIconKind kind) {
  try {
    const int k = params.ImageIndex;
    if (k < 0 || k >= (int)dir.size()) { pr.Fail("icon image index out of range"); return false; }
    params.ImageCount = (int)dir.size();
    params.ImageIndex = params.ICO_ImageIndex = params.CUR_ImageIndex = k;
    // Slots past the last entry are cleared too, so no sizes linger from an earlier read. Entries
    // beyond LX_ICO_MAXSIZES can be read but are not listed here.
    for (int i = 0; i < LX_ICO_MAXSIZES; ++i) {
      if (i < (int)dir.size()) {
        // A stored 0 stands for 256, which does not fit in the byte.
        params.ICO_Sizes[i] = TIOICOSize{dir[i].width ? dir[i].width : 256, dir[i].height ? dir[i].height : 256};
        params.ICO_BitCount[i] = entryBits(b.data, b.size, dir[i], kind);
      } else {
        params.ICO_Sizes[i] = TIOICOSize{};
        params.ICO_BitCount[i] = 0;
      }
    }
    const TLXIconEntry& e = dir[k];
    if (kind == lxCursor) { params.CUR_XHotSpot = e.planes; params.CUR_YHotSpot = e.bitCount; }
    // Guards the signature compare and the subtraction that gives n.
    if ((size_t)e.offset + 40 > b.size) { pr.Fail("icon image lies past the end of the file"); return false; }
    // Byte sizes in directories are often wrong (too small or past the end): an image may
    // use the bytes up to the end of the file, never more.
    const size_t n = b.size - e.offset;
    const uint8_t* p = b.data + e.offset;
    bool ok;
    if (std::memcmp(p, kPNG, 8) == 0) ok = readPNGEntry(p, n, bmp, params, pr, paramsOnly);
    else ok = readDibEntry(p, n, bmp, params, pr, paramsOnly, kind == lxCursor ? params.CUR_Background : params.ICO_Background);
    if (ok) pr.Report(100);
    return ok && !pr.IsAborting();
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the icon file", TLXResult::NoMemory);
    return false;
  }
}

// Every entry's header from one reading of the directory.
bool readHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr, TLXIconKind kind) {
  out.clear();
  try {
    Bytes b;
    if (!b.load(s)) { pr.Fail("cannot read the icon stream"); return false; }
    std::vector<TLXIconEntry> dir;
    // Unlike the same failure in readIcon, this one reports nothing through pr.
    if (!LXIconDirectory(b.data, b.size, kind, dir)) return false;  // a plain bitmap, or not an icon
    out.resize(dir.size());
    TLXBitmap none;
    for (size_t k = 0; k < dir.size(); ++k) {
      // readEntry takes the wanted index from the very params it fills.
      out[k].ImageIndex = (int)k;
      if (!readEntry(b, dir, none, out[k], pr, true, kind)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the icon file", TLXResult::NoMemory);
    return false;
  }
}

}  // namespace

bool ICOReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr) { return readHeaders(s, out, pr, lxIcon); }
bool CURReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr) { return readHeaders(s, out, pr, lxCursor); }

// Fails if the type differs from kind, the table does not fit whole, or an entry has no bytes or
// starts before the end of its own record. Offsets are not compared with size: callers must do
// that before using them. On failure, out may hold the entries parsed so far.
bool LXIconDirectory(const uint8_t* d, size_t size, TLXIconKind kind, std::vector<TLXIconEntry>& out) {
  out.clear();
  if (size < 6 + 16 || LXLE16(d) != 0 || LXLE16(d + 2) != kind) return false;
  int count = LXLE16(d + 4);
  if (count == 0 || 6 + (size_t)count * 16 > size) return false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = d + 6 + i * 16;
    TLXIconEntry e;
    e.width = p[0];
    e.height = p[1];
    e.colors = p[2];
    if (kind == lxCursor && e.colors == 255) e.colors = 256;
    e.planes = LXLE16(p + 4);
    e.bitCount = LXLE16(p + 6);
    e.bytes = LXLE32(p + 8);
    e.offset = LXLE32(p + 12);
    // The first entry needs an offset of at least 22, the second of at least 38.
    if (e.bytes == 0 || e.offset < 6 + (uint32_t)(i + 1) * 16) return false;
    out.push_back(e);
  }
  return true;
}

// load may leave the stream at its end, so the position is put back for a read that follows.
int ICOCountImages(TLXStream& s) {
  Bytes b;
  std::vector<TLXIconEntry> dir;
  int64_t pos = s.Position();
  int n = b.load(s) && LXIconDirectory(b.data, b.size, lxIcon, dir) ? (int)dir.size() : 0;
  s.SetPosition(pos);
  return n;
}

// Failure is -1 here but 0 in ICOCountImages; the cursor's codec entry turns it into 0.
int CURCountImages(TLXStream& s) {
  Bytes b;
  std::vector<TLXIconEntry> dir;
  int64_t pos = s.Position();
  int n = b.load(s) && LXIconDirectory(b.data, b.size, lxCursor, dir) ? (int)dir.size() : -1;
  s.SetPosition(pos);
  return n;
}

bool ICOReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  return readIcon(s, bmp, params, pr, paramsOnly, lxIcon);
}

bool CURReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  return readIcon(s, bmp, params, pr, paramsOnly, lxCursor);
}
