// JPEG inside TIFF: compression 7 (a JPEG stream per strip or tile, tables in JPEGTables) and
// old-style compression 6 (rebuilt into one JPEG stream).
#include "codecs/jpeg/jpeg_mem.h"
#include "codecs/tiff/tiff_decode.h"
#include "model/convert.h"
#include <algorithm>
#include <cstring>

namespace {

// The result tells the JPEG decoder which colour model to assume. A photometric value outside 0,
// 1, 2, 5 and 6 leaves that choice to the decoder.
TLXJpegComponents componentsFor(int photometric) {
  switch (photometric) {
    case 0: case 1: return lxjcGray;
    case 2: return lxjcRGB;
    case 5: return lxjcCMYK;
    case 6: return lxjcYCbCr;
    default: return lxjcAuto;
  }
}

// Copies a decoded JPEG bitmap into the page at (x0, y0), converting formats where needed.
void blit(TLXBitmap& src, TLXBitmap& dst, int x0, int y0) {
  // Edge tiles and the last strip may reach past the page, so the copy is clipped to what is left:
  // a 256-wide tile at x0 = 512 on a 600-wide page copies 88 columns.
  const int w = std::min(src.Width(), dst.Width() - x0), h = std::min(src.Height(), dst.Height() - y0);
  if (w <= 0 || h <= 0) return;
  const TLXPixelFormat sf = src.PixelFormat(), df = dst.PixelFormat();
  // Formats under 8 bits per pixel give 0 here, which keeps them off the memcpy path, where x0 *
  // bpp would not be a byte position.
  const int bpp = LXPixelFormatBits[df] / 8;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(src.GetScanline(y));
    uint8_t* d = static_cast<uint8_t*>(dst.GetScanline(y0 + y));
    if (sf == df && bpp > 0) {
      std::memcpy(d + (size_t)x0 * bpp, s, (size_t)w * bpp);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      TRGB c;
      if (sf == lxCMYK) {
        // Plain conversion, as libtiff's RGBA interface does (stored values are inverted ink).
        const uint8_t* k = s + (size_t)x * 4;
        // Byte 3 scales the other three, since inverted ink means 255 is no ink: a stored 200 with
        // byte 3 at 128 gives 200 * 128 / 255 = 100.
        c = TRGB{(uint8_t)(k[2] * k[3] / 255), (uint8_t)(k[1] * k[3] / 255), (uint8_t)(k[0] * k[3] / 255)};
      } else {
        c = LXPixelToRGB(src, s, x);
      }
      switch (df) {
        case lx24RGB: std::memcpy(d + (size_t)(x0 + x) * 3, &c, 3); break;
        case lx8g: d[x0 + x] = LXRGBToGray(c); break;
        case lxCMYK: { TCMYK k = LXColorToCMYK(c); std::memcpy(d + (size_t)(x0 + x) * 4, &k, 4); break; }
        default: break;
      }
    }
  }
}

// Decodes one JPEG stream into out; page is only asked for its pixel format. With tolerateShort, a
// failed decode still counts when at least one row came out, so a truncated image keeps its upper
// part.
bool decodeStream(const uint8_t* data, size_t size, const TLXTIFFPageInfo& p, const std::vector<uint8_t>* tables,
                  TLXBitmap& out, TLXBitmap& page, TProgressRec& pr, bool tolerateShort) {
  TLXJpegDecodeOptions o;
  if (tables && !tables->empty()) {
    o.Tables = tables->data();
    o.TablesSize = tables->size();
  }
  o.Components = componentsFor(p.Photometric);
  // TIFF CMYK stores ink as 255; the bitmap stores it inverted.
  o.InvertCMYK = true;
  // A CMYK page is requested in its native format even for an RGB bitmap, so that blit's own CMYK
  // conversion applies.
  o.NativePixelFormat = page.PixelFormat() != lx24RGB || p.Photometric == 5;
  TLXJpegImageInfo info;
  // The decoder reports into a private record, so an error that is tolerated below does not reach
  // pr.
  TLXLocalProgress local;
  const bool ok = LXJpegDecodeMem(data, size, out, o, &info, local.rec);
  if (!ok && !(tolerateShort && info.RowsDecoded > 0)) {
    pr.Fail("JPEG data: " + (local.error.empty() ? std::string("cannot decode") : local.error));
    return false;
  }
  return !out.IsEmpty();
}

}  // namespace

// Decodes each strip or tile as a JPEG stream of its own, with the shared JPEGTables, and blits it
// into place. A tile of 0 or more decodes just that tile to the top left corner of bmp; a negative
// one decodes the whole page. Offsets count from base.
bool LXTIFFDecodeJPEG(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, TLXBitmap& bmp, int tile,
                      TProgressRec& pr) {
  // blit writes whole pixels, so it could not merge components that arrive in separate streams.
  if (p.Planar == 2) { pr.Fail("planar JPEG pages are not supported", TLXResult::Unsupported); return false; }
  const uint32_t bw = p.Tiled ? p.TileWidth : p.Width, bh = p.Tiled ? p.TileLength : p.RowsPerStrip;
  // Both divisions round up so that partial blocks count: a width of 600 with 256-wide tiles gives
  // 855 / 256 = 3 across. Strips span the full width.
  const uint32_t across = p.Tiled ? (p.Width + bw - 1) / bw : 1, down = (p.Height + bh - 1) / bh;
  const uint64_t blocks = (uint64_t)across * down;
  uint64_t first = 0, last = blocks;
  if (tile >= 0) {
    if (!p.Tiled || (uint64_t)tile >= blocks) { pr.Fail("tile index out of range"); return false; }
    first = (uint64_t)tile;
    last = first + 1;
  }
  const int64_t size = s.Size() - base;
  std::vector<uint8_t> data;
  for (uint64_t b = first; b < last; ++b) {
    if (b >= p.Offsets.size()) { pr.Fail("strip or tile offset missing"); return false; }
    const int64_t off = p.Offsets[b];
    int64_t cnt = b < p.ByteCounts.size() ? p.ByteCounts[b] : 0;
    if (off < 0 || off >= size) { pr.Fail("strip or tile offset beyond the data", TLXResult::Incomplete); return false; }
    // A missing, zero or overlong count becomes everything up to the end of the data, since a JPEG
    // stream marks its own end.
    if (cnt <= 0 || cnt > size - off) cnt = size - off;
    data.resize((size_t)cnt);
    s.SetPosition(base + off);
    if (!s.ReadExact(data.data(), cnt)) { pr.Fail("strip data end early", TLXResult::Incomplete); return false; }
    TLXBitmap part;
    if (!decodeStream(data.data(), data.size(), p, &p.JPEGTables, part, bmp, pr, false)) return false;
    // Blocks run left to right, then down: with 3 across, block 4 lands at column 1, row 1.
    const int x0 = tile >= 0 ? 0 : (int)((b % across) * bw), y0 = tile >= 0 ? 0 : (int)((b / across) * bh);
    blit(part, bmp, x0, y0);
    if (!pr.Report(100.0 * (double)(b - first + 1) / (double)(last - first))) return false;
  }
  return true;
}

namespace {
// Appends a marker segment. The length field counts its own two bytes but not the marker, so a
// 65-byte body is written with length 67.
void segment(std::vector<uint8_t>& o, uint8_t marker, const std::vector<uint8_t>& body) {
  o.push_back(0xFF);
  o.push_back(marker);
  const size_t n = body.size() + 2;
  o.push_back((uint8_t)(n >> 8));
  o.push_back((uint8_t)n);
  o.insert(o.end(), body.begin(), body.end());
}

// Length of a JPEG header: bytes up to (not including) the SOS marker, or 0 when there is none.
size_t headerBeforeSOS(const uint8_t* d, size_t n, bool* hasSOS) {
  *hasSOS = false;
  // Zero means no SOI or a malformed marker. A header that ends without a scan still returns its
  // length, with hasSOS false, so its tables remain usable.
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return 0;
  size_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return 0;
    const uint8_t m = d[i + 1];
    // A marker may be preceded by extra 0xFF fill bytes.
    if (m == 0xFF) { ++i; continue; }
    if (m == 0xDA) { *hasSOS = true; return i; }
    if (m == 0xD9) return i;
    const size_t len = (size_t)d[i + 2] << 8 | d[i + 3];
    if (len < 2) return 0;
    i += 2 + len;
  }
  // The last segment may claim more than there is; clamping keeps the caller's copy of the header
  // inside the buffer.
  return i <= n ? i : n;
}

// Returns the component count of the frame header, or 0 with both factors at 1 when none is found.
int maxSampling(const uint8_t* hdr, size_t n, int& mh, int& mv) {
  // Finds SOF0..SOF2 in a header and returns the largest sampling factors.
  mh = mv = 1;
  size_t i = 2;
  while (i + 4 <= n && hdr[i] == 0xFF) {
    const uint8_t m = hdr[i + 1];
    const size_t len = (size_t)hdr[i + 2] << 8 | hdr[i + 3];
    // The two length checks make the component count at i + 9 readable. Three-byte component
    // entries follow it, with the sampling factors in the middle byte: 0x21 means 2 across and 1
    // down.
    if ((m == 0xC0 || m == 0xC1 || m == 0xC2) && i + 2 + len <= n && len >= 8) {
      const int nc = hdr[i + 9];
      for (int c = 0; c < nc && i + 10 + c * 3 + 1 < n; ++c) {
        const uint8_t sv = hdr[i + 10 + c * 3 + 1];
        mh = std::max(mh, sv >> 4);
        mv = std::max(mv, sv & 15);
      }
      return nc;
    }
    i += 2 + len;
  }
  return 0;
}
}  // namespace

// Obtains a single JPEG stream in one of three ways: a complete interchange stream as it is, the
// header of an interchange stream followed by the strips, or a header built from the table tags
// followed by the strips. The result is decoded once and blitted at the origin.
bool LXTIFFDecodeOldJPEG(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, TLXBitmap& bmp, TProgressRec& pr) {
  const int64_t size = s.Size() - base;
  // Reads are cut at the end of the data and still succeed, so callers that need an exact number
  // of bytes must check the size of out.
  auto readAt = [&](uint64_t off, uint64_t n, std::vector<uint8_t>& out) {
    out.clear();
    if (off >= (uint64_t)size) return false;
    n = std::min<uint64_t>(n, (uint64_t)size - off);
    out.resize((size_t)n);
    s.SetPosition(base + (int64_t)off);
    return s.ReadExact(out.data(), (int64_t)n);
  };
  const uint32_t w = p.Tiled ? p.TileWidth : p.Width;
  const uint32_t h = p.Tiled ? p.TileLength : p.Height;
  const size_t strips = p.Offsets.size();
  std::vector<uint8_t> header, stream;
  bool hasSOS = false;
  if (p.JPEGIF > 0 && p.JPEGIF < (uint64_t)size) {
    const uint64_t len = p.JPEGIFLength > 0 ? p.JPEGIFLength : (uint64_t)size - p.JPEGIF;
    std::vector<uint8_t> jif;
    readAt(p.JPEGIF, len, jif);
    const size_t hl = headerBeforeSOS(jif.data(), jif.size(), &hasSOS);
    // Complete interchange stream: decode it, unless strips lie outside it.
    bool stripsInside = true;
    for (size_t i = 0; i < strips; ++i) {
      const uint64_t o = (uint64_t)std::max<int64_t>(0, p.Offsets[i]);
      if (o < p.JPEGIF || o >= p.JPEGIF + jif.size()) stripsInside = false;
    }
    if (hasSOS && (stripsInside || strips == 0)) {
      stream = jif;
    } else if (hl > 2) {
      // Only a header with more than the bare SOI is kept; otherwise the table tags are used.
      header.assign(jif.begin(), jif.begin() + (ptrdiff_t)hl);
    }
  }
  if (stream.empty() && header.empty()) {
    // Tables in tags: SOI, DQT, SOF0, DHT.
    const int nc = std::min<int>((int)p.SamplesPerPixel, 4);
    if ((int)p.JPEGQ.size() < nc || (int)p.JPEGDC.size() < nc || (int)p.JPEGAC.size() < nc) {
      pr.Fail("old-style JPEG page without tables");
      return false;
    }
    header = {0xFF, 0xD8};
    std::vector<uint8_t> q;
    for (int c = 0; c < nc; ++c) {
      if (!readAt((uint64_t)p.JPEGQ[c], 64, q) || q.size() < 64) { pr.Fail("JPEG table beyond the data", TLXResult::Incomplete); return false; }
      // The leading byte holds precision 0 (8-bit entries) in its high half and the table number c
      // in its low half.
      std::vector<uint8_t> body{(uint8_t)c};
      body.insert(body.end(), q.begin(), q.end());
      segment(header, 0xDB, body);
    }
    std::vector<uint8_t> sof{8, (uint8_t)(h >> 8), (uint8_t)h, (uint8_t)(w >> 8), (uint8_t)w, (uint8_t)nc};
    for (int c = 0; c < nc; ++c) {
      // The luma component takes the page's real subsampling (YCbCr pages are usually 2x2 or 2x1).
      const uint8_t samp = (c == 0 && p.Photometric == 6 && nc == 3) ? (uint8_t)(p.SubH << 4 | p.SubV) : 0x11;
      // Component ids start at 1 and component c uses quantization table c, matching the DQT
      // segments above and the SOS built below.
      sof.insert(sof.end(), {(uint8_t)(c + 1), samp, (uint8_t)c});
    }
    segment(header, 0xC0, sof);
    for (int cls = 0; cls < 2; ++cls)
      for (int c = 0; c < nc; ++c) {
        const int64_t off = cls == 0 ? p.JPEGDC[c] : p.JPEGAC[c];
        std::vector<uint8_t> counts, syms;
        // A Huffman table is stored as 16 counts, one per code length, followed by as many symbols
        // as the counts add up to.
        if (!readAt((uint64_t)off, 16, counts) || counts.size() < 16) { pr.Fail("JPEG table beyond the data", TLXResult::Incomplete); return false; }
        int total = 0;
        for (uint8_t v : counts) total += v;
        if (total > 256 || !readAt((uint64_t)off + 16, (uint64_t)total, syms) || (int)syms.size() < total) {
          pr.Fail("JPEG table beyond the data", TLXResult::Incomplete);
          return false;
        }
        // Class 0 is DC and 1 is AC, so the AC table of component 2 gets 0x12.
        std::vector<uint8_t> body{(uint8_t)(cls << 4 | c)};
        body.insert(body.end(), counts.begin(), counts.end());
        body.insert(body.end(), syms.begin(), syms.end());
        segment(header, 0xC4, body);
      }
  }
  if (stream.empty()) {
    // Header, then the scan: SOS (from the first strip when it starts with one) and the strips,
    // separated by restart markers so that each strip restarts its DC prediction.
    std::vector<std::vector<uint8_t>> parts;
    for (size_t i = 0; i < strips; ++i) {
      const uint64_t off = (uint64_t)std::max<int64_t>(0, p.Offsets[i]);
      uint64_t cnt = i < p.ByteCounts.size() ? (uint64_t)std::max<int64_t>(0, p.ByteCounts[i]) : 0;
      // The min keeps the subtraction from wrapping when off lies past the end; readAt then
      // rejects that strip.
      if (cnt == 0) {
        // No byte counts: up to the next strip or the end of the data.
        cnt = i + 1 < strips && (uint64_t)p.Offsets[i + 1] > off ? (uint64_t)p.Offsets[i + 1] - off : (uint64_t)size - std::min<uint64_t>(off, size);
      }
      std::vector<uint8_t> d;
      if (!readAt(off, cnt, d)) { pr.Fail("strip offset beyond the data", TLXResult::Incomplete); return false; }
      parts.push_back(std::move(d));
    }
    if (parts.empty()) { pr.Fail("no JPEG data"); return false; }
    int mh, mv;
    const int nc = maxSampling(header.data(), header.size(), mh, mv);
    stream = header;
    const bool sosInStrip = parts[0].size() >= 2 && parts[0][0] == 0xFF && parts[0][1] == 0xDA;
    int restart = p.JPEGRestart;
    if (parts.size() > 1 && restart == 0 && !p.Tiled) {
      const uint32_t mcuW = 8 * mh, mcuH = 8 * mv;
      // An interval is derived only when strips hold whole MCU rows, as a restart must fall on an
      // MCU boundary. With 2x2 sampling, a width of 600 and 64 rows per strip, it is 38 * 4 = 152.
      if (p.RowsPerStrip % mcuH == 0) restart = (int)(((p.Width + mcuW - 1) / mcuW) * (p.RowsPerStrip / mcuH));
      // The DRI field has 16 bits. Without an interval the strips are joined with no markers
      // between them.
      if (restart > 65535) restart = 0;
    }
    if (restart > 0 && parts.size() > 1) segment(stream, 0xDD, {(uint8_t)(restart >> 8), (uint8_t)restart});
    if (!sosInStrip) {
      std::vector<uint8_t> sos{(uint8_t)nc};
      for (int c = 0; c < nc; ++c) sos.insert(sos.end(), {(uint8_t)(c + 1), (uint8_t)(c << 4 | c)});
      // A baseline scan covers coefficients 0 to 63 without successive approximation.
      sos.insert(sos.end(), {0, 63, 0});
      segment(stream, 0xDA, sos);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      auto& d = parts[i];
      // Strips that end with EOI (some writers close every strip) lose it.
      size_t n = d.size();
      // An EOI left between strips would end the image early; a single one is appended after the
      // last strip.
      if (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) n -= 2;
      stream.insert(stream.end(), d.begin(), d.begin() + (ptrdiff_t)n);
      if (i + 1 < parts.size() && restart > 0) {
        stream.push_back(0xFF);
        // Restart markers cycle through RST0 to RST7, so the ninth one is RST0 again.
        stream.push_back((uint8_t)(0xD0 + (i & 7)));
      }
    }
    stream.push_back(0xFF);
    stream.push_back(0xD9);
  }
  TLXBitmap img;
  // No separate tables are passed because the stream already carries them.
  if (!decodeStream(stream.data(), stream.size(), p, nullptr, img, bmp, pr, true)) return false;
  blit(img, bmp, 0, 0);
  pr.Report(100);
  return true;
}
