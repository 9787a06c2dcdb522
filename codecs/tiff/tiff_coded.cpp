#include "codecs/tiff/tiff_coded.h"
#include "codecs/common/bitrev.h"
#include "codecs/common/ccitt.h"
#include "codecs/jpeg/jpeg_frame.h"
#include "codecs/tiff/tiff_coded_join.h"
#include "codecs/tiff/tiff_page.h"
#include "model/global_settings.h"
#include <cstring>

namespace {

bool zlibHeaderOk(const std::vector<uint8_t>& d) {
  // Deflate method, a window zlib knows, the check bits right and no preset dictionary.
  return d.size() >= 2 && (d[0] & 0x0F) == 8 && (d[0] >> 4) <= 7 && ((d[0] << 8) | d[1]) % 31 == 0 &&
         !(d[1] & 0x20);
}

// Codes are read most significant bit first and the first one clears the table: 9 bits of 256.
// Old-style data (least significant bit first, late width change) begin 00 01 and are decoded.
bool lzwHeaderOk(const std::vector<uint8_t>& d) { return d.size() >= 2 && d[0] == 0x80 && !(d[1] & 0x80); }

// One JPEG stream of a strip whose tables stand apart (JPEGTables): the tables go in after its
// start-of-image marker. Empty when the pieces are not what they should be.
std::vector<uint8_t> mergeJPEGTables(const std::vector<uint8_t>& tables, std::vector<uint8_t>& strip) {
  if (strip.size() < 4 || strip[0] != 0xFF || strip[1] != 0xD8) return {};
  if (tables.empty()) return std::move(strip);
  if (tables.size() < 4 || tables[0] != 0xFF || tables[1] != 0xD8) return {};
  size_t end = tables.size();
  if (tables[end - 2] == 0xFF && tables[end - 1] == 0xD9) end -= 2;
  std::vector<uint8_t> out;
  out.reserve(strip.size() + end - 2);
  out.insert(out.end(), strip.begin(), strip.begin() + 2);
  out.insert(out.end(), tables.begin() + 2, tables.begin() + (ptrdiff_t)end);
  out.insert(out.end(), strip.begin() + 2, strip.end());
  return out;
}

// Fax data carry no check of their own, and decoders differ in what they forgive (rows longer or
// shorter than the width, missing EOLs): the strip is decoded here, strictly, and kept only when
// every row is regular.
bool faxRegular(TLXFaxMode mode, int width, int rows, const std::vector<uint8_t>& d, std::vector<uint8_t>& row) {
  TLXFaxDecoder dec(mode, width, d);
  row.resize(((size_t)width + 7) / 8);
  for (int r = 0; r < rows; ++r)
    if (!dec.DecodeRow(row)) return false;
  return dec.Errors() == 0 && dec.Irregular() == 0;
}

}  // namespace

bool LXTIFFReadCoded(TLXStream& s, int page, TLXCodedImage& c, std::string* why) {
  auto no = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  c = TLXCodedImage{};
  TLXTIFFHeader h;
  if (!LXTIFFReadHeader(s, h)) return no("not a TIFF file");
  const auto chain = LXTIFFWalkChain(s, h, (size_t)LXGlobalSettings().Limits.MaxFrames);
  if (page < 0 || (size_t)page >= chain.size()) return no("no such page");
  TLXTIFFIFDReader ifd;
  if (!ifd.ReadIFD(s, h, chain[(size_t)page])) return no("cannot read the page's directory");
  TLXTIFFPageInfo p;
  std::string parseWhy;
  if (!LXTIFFParsePage(s, ifd, p, &parseWhy)) return no("the page cannot be read");

  // What the page must be for its data to show alike in a reader that knows nothing of TIFF.
  if (p.Tiled) return no("tiled page");
  if (p.Planar != 1) return no("separate sample planes");
  if (!p.ExtraSamples.empty()) return no("extra samples");
  if (p.SampleFormat != 1) return no("samples are not unsigned integers");
  if (p.Orientation != 1) return no("the page is stored turned");
  // A profile is stated by nothing the page would be stored with; bilevel data are shown as
  // black and white whatever it says, as they are when decoded.
  if (ifd.Has(tagICCProfile) && !(p.BitsPerSample == 1 && p.SamplesPerPixel == 1)) return no("colour profile");
  if (ifd.Has(tagTransferFunction)) return no("transfer function");
  const bool fax = p.Compression == 2 || p.Compression == 3 || p.Compression == 4;
  const bool jpeg = p.Compression == 7, flate = p.Compression == 8 || p.Compression == 32946;
  const bool lzw = p.Compression == 5;
  if (!fax && !jpeg && !flate && !lzw) return no("compression that cannot be kept");
  const uint32_t spp = p.SamplesPerPixel, bps = p.BitsPerSample;
  const int ph = p.Photometric;
  bool shape;
  if (fax) shape = spp == 1 && bps == 1 && (ph == 0 || ph == 1);
  // JPEG colour is YCbCr only: readers of DCT data differ on three components stored as RGB.
  else if (jpeg) shape = bps == 8 && ((spp == 1 && ph == 1) || (spp == 3 && ph == 6));
  else shape = (spp == 1 && (bps == 1 || bps == 8) && (ph == 0 || ph == 1)) || (spp == 3 && bps == 8 && ph == 2);
  if (!shape) return no("samples or colours that cannot be kept");
  if (p.Predictor != 1 && !((lzw || flate) && p.Predictor == 2 && bps == 8)) return no("predictor");
  // Bit order: fax data are reversed as they are copied; what else stores bits backwards is rare
  // enough to be decoded.
  if (p.FillOrder == 2 && !fax) return no("fill order 2");
  if ((p.Compression == 3 && (p.T4Options & 2)) || (p.Compression == 4 && (p.T6Options & 2)))
    return no("uncompressed mode");
  const TLXFaxMode faxMode = p.Compression == 2 ? lxfaxMH
                             : p.Compression == 4 ? lxfaxG4
                             : (p.T4Options & 1) ? lxfaxG3_2D : lxfaxG3_1D;

  // Every strip within the data, and all of them together no more than the file holds.
  const int64_t size = s.Size() - h.Base;
  const uint64_t strips = ((uint64_t)p.Height + p.RowsPerStrip - 1) / p.RowsPerStrip;
  if (p.Offsets.size() < strips || p.ByteCounts.size() < strips) return no("strips missing");
  int64_t total = 0;
  for (uint64_t k = 0; k < strips; ++k) {
    const int64_t off = p.Offsets[k], cnt = p.ByteCounts[k];
    if (off <= 0 || cnt <= 0 || off >= size || cnt > size - off) return no("strip beyond the data");
    total += cnt;
    if (total > size) return no("strips hold more than the file");
  }

  std::vector<uint8_t> tables, row;
  if (jpeg) tables = p.JPEGTables;
  struct TStrip {
    std::vector<uint8_t> Data;
    int Rows = 0;
  };
  std::vector<TStrip> bands((size_t)strips);
  for (uint64_t k = 0; k < strips; ++k) {
    auto& b = bands[(size_t)k];
    const uint32_t y0 = (uint32_t)(k * p.RowsPerStrip);
    b.Rows = (int)std::min<uint32_t>(p.RowsPerStrip, p.Height - y0);
    b.Data.resize((size_t)p.ByteCounts[k]);
    s.SetPosition(h.Base + p.Offsets[k]);
    if (!s.ReadExact(b.Data.data(), (int64_t)b.Data.size())) return no("strip cannot be read");
    if (lzw && !lzwHeaderOk(b.Data)) return no("old-style LZW");
    if (flate && !zlibHeaderOk(b.Data)) return no("Deflate data without their header");
    if (fax && p.FillOrder == 2) LXReverseBits(b.Data);
    if (fax && !faxRegular(faxMode, (int)p.Width, b.Rows, b.Data, row)) return no("irregular fax data");
    if (jpeg) {
      b.Data = mergeJPEGTables(tables, b.Data);
      TLXJpegFrame f;
      if (b.Data.empty() || !LXJpegScanFrame(b.Data.data(), b.Data.size(), f)) return no("JPEG strip not whole");
      // The strip must be exactly its rows, in the page's samples, and plainly 8-bit.
      if (f.Width != (int)p.Width || f.Height != b.Rows || f.Components != (int)spp || f.Precision != 8)
        return no("JPEG strip of another size");
      b.Data.resize(f.End);
    }
  }
  if (bands.size() > 1) {
    // Strips drawn one under another show hairlines between them wherever a viewer resamples
    // the page: they are joined into one stream where the coding allows, else decoded.
    if (fax) return no("fax data in several strips");
    if (jpeg) {
      std::vector<std::vector<uint8_t>> pieces;
      for (auto& b : bands) pieces.push_back(std::move(b.Data));
      TLXJpegFrame f;
      if (!LXJoinJPEGStrips(pieces, c.Data) || !LXJpegScanFrame(c.Data.data(), c.Data.size(), f) ||
          f.Width != (int)p.Width || f.Height != (int)p.Height || f.Components != (int)spp)
        return no("JPEG strips that cannot be joined");
      bands.clear();
    }
    const size_t rowBytes = ((size_t)p.Width * spp * bps + 7) / 8;
    std::vector<TLXStripData> parts;
    for (const auto& b : bands) parts.push_back({b.Data.data(), b.Data.size(), rowBytes * (size_t)b.Rows});
    if (flate && !LXJoinZlibStrips(parts, c.Data)) return no("Deflate strip damaged");
    if (lzw && !LXJoinLZWStrips(parts, c.Data)) return no("LZW strip damaged");
    bands.clear();
  } else if (lzw) {
    // One strip is walked all the same: codes the table lacks, or a table never cleared, are
    // read differently by different readers.
    const size_t rowBytes = ((size_t)p.Width * spp * bps + 7) / 8;
    std::vector<uint8_t> joined;
    if (!LXJoinLZWStrips({{bands[0].Data.data(), bands[0].Data.size(), rowBytes * (size_t)c.Height}}, joined))
      return no("LZW strip damaged");
  }
  c.Kind = fax ? TLXCodedImage::lxcCCITT : jpeg ? TLXCodedImage::lxcJPEG
         : flate ? TLXCodedImage::lxcFlate : TLXCodedImage::lxcLZW;
  c.Width = (int)p.Width;
  c.Height = (int)p.Height;
  c.Components = (int)spp;
  c.BitsPerComponent = (int)bps;
  c.Predictor = p.Predictor;
  c.MinIsWhite = !fax && ph == 0;
  if (fax) {
    // Runs are white and black as coded; a page that calls 0 black shows the coded white as 1.
    c.FaxBlackIs1 = ph == 1;
    c.FaxK = p.Compression == 4 ? -1 : p.Compression == 3 && (p.T4Options & 1) ? 1 << 20 : 0;
    c.FaxByteAlign = p.Compression == 2;
  }
  if (bands.size() == 1) {
    c.Data.swap(bands[0].Data);
    bands.clear();
  }
  return true;
}
