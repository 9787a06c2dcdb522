#include "codecs/tiff/tiff_decode.h"
#include "codecs/common/bitrev.h"
#include "codecs/common/ccitt.h"
#include "codecs/common/deflate.h"
#include "codecs/common/lzw_strip.h"
#include "codecs/common/packbits.h"
#include "codecs/common/predictor.h"
#include "codecs/tiff/tiff_samples.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// Hands out the decoded rows of one strip or tile.
class TRowSource {
public:
  virtual ~TRowSource() = default;
  // The next rowBytes bytes: in the source's own buffer when it holds the whole row (the caller may
  // change them there, as the predictor and byte swap do), else in scratch. Returns nullptr when
  // the data could not give the row; scratch then holds what there was, zero-filled.
  virtual uint8_t* Next(uint8_t* scratch, size_t rowBytes) = 0;
  std::string Error;
};

class TZeroSource : public TRowSource {
public:
  uint8_t* Next(uint8_t* row, size_t n) override { std::memset(row, 0, n); return row; }
};

// Rows handed out from got decoded bytes at data: in place, or the short last one through scratch.
uint8_t* rowFrom(uint8_t* data, size_t got, size_t& pos, uint8_t* scratch, size_t n) {
  const size_t at = pos;
  pos += n;
  if (at < got && n <= got - at) return data + at;
  const size_t take = at < got ? got - at : 0;
  if (take) std::memcpy(scratch, data + at, take);
  std::memset(scratch + take, 0, n - take);
  return nullptr;
}

class TRawSource : public TRowSource {
public:
  TRawSource(std::vector<uint8_t>& d) : fD(d) {}
  uint8_t* Next(uint8_t* row, size_t n) override {
    uint8_t* r = rowFrom(fD.data(), fD.size(), fPos, row, n);
    if (!r) Error = "strip data end early";
    return r;
  }
private:
  std::vector<uint8_t>& fD;
  size_t fPos = 0;
};

class TLZWSource : public TRowSource {
public:
  // The whole strip is decoded at once into a buffer the page lends (kept across strips and
  // pages): strings are copied from where they were written before, with no table walks.
  TLZWSource(const std::vector<uint8_t>& d, size_t total, std::vector<uint8_t>& buf) : fBuf(buf) {
    TLXLZWStripDecoder dec;
    dec.Begin(d);
    fGot = dec.Decode(fBuf, total);
    fFailed = dec.Failed();
  }
  // The strip is decoded whole before its first row is asked for, so rows may be changed where
  // they lie: the dictionary is not read again.
  uint8_t* Next(uint8_t* row, size_t n) override {
    uint8_t* r = rowFrom(fBuf.data() + TLXLZWStripDecoder::kPrefix, fGot, fPos, row, n);
    if (!r) Error = fFailed ? "LZW data corrupt (code not in table)" : "LZW data end early";
    return r;
  }
private:
  std::vector<uint8_t>& fBuf;
  size_t fGot = 0, fPos = 0;
  bool fFailed = false;
};

class TPackBitsSource : public TRowSource {
public:
  // Two coded bytes yield at most 128: the buffer is sized by what the data can produce,
  // not by the strip size the file claims. It is lent by the page and kept across strips.
  TPackBitsSource(const std::vector<uint8_t>& d, size_t total, std::vector<uint8_t>& buf) : fOut(buf) {
    const size_t cap = std::min(total, d.size() / 2 * 128 + 128);
    if (fOut.size() < cap) fOut.resize(cap);
    fGot = LXPackBitsDecode(d, {fOut.data(), cap});
  }
  uint8_t* Next(uint8_t* row, size_t n) override {
    uint8_t* r = rowFrom(fOut.data(), fGot, fPos, row, n);
    if (!r) Error = "PackBits data end early";
    return r;
  }
private:
  std::vector<uint8_t>& fOut;
  size_t fGot = 0, fPos = 0;
};

class TDeflateSource : public TRowSource {
public:
  explicit TDeflateSource(const std::vector<uint8_t>& d) {
    fOk = inflateInit(&fZ) == Z_OK;
    fZ.next_in = const_cast<Bytef*>(d.data());
    fZ.avail_in = (uInt)std::min<size_t>(d.size(), 0xFFFFFFFFu);
  }
  ~TDeflateSource() override { if (fOk) inflateEnd(&fZ); }
  uint8_t* Next(uint8_t* row, size_t n) override {
    size_t got = 0;
    while (got < n && fOk && !fEnd) {
      fZ.next_out = row + got;
      fZ.avail_out = (uInt)(n - got);
      const int rc = inflate(&fZ, Z_NO_FLUSH);
      got = n - fZ.avail_out;
      if (rc == Z_STREAM_END) fEnd = true;
      else if (rc != Z_OK) { fBad = rc != Z_BUF_ERROR; break; }
    }
    if (got < n) {
      std::memset(row + got, 0, n - got);
      Error = fBad ? "Deflate data corrupt" : "Deflate data end early";
      return nullptr;
    }
    return row;
  }
private:
  z_stream fZ{};
  bool fOk = false, fEnd = false, fBad = false;
};

class TFaxSource : public TRowSource {
public:
  TFaxSource(TLXFaxMode m, int width, const std::vector<uint8_t>& d, bool lsb) : fDec(m, width, d, lsb) {}
  uint8_t* Next(uint8_t* row, size_t n) override {
    if (!fDec.DecodeRow({row, n})) {
      std::memset(row, 0, n);
      Error = "CCITT data end early";
      return nullptr;
    }
    return row;
  }
private:
  TLXFaxDecoder fDec;
};

bool readBlock(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, size_t idx, uint64_t want, std::vector<uint8_t>& out) {
  out.clear();
  if (idx >= p.Offsets.size()) return false;
  const int64_t size = s.Size() - base;
  const int64_t off = p.Offsets[idx];
  // Offset 0 (the header) marks a strip that was never written: it decodes as empty.
  if (off == 0 && idx < p.ByteCounts.size() && p.ByteCounts[idx] == 0) return true;
  if (off <= 0 || off >= size) return false;
  uint64_t cnt = idx < p.ByteCounts.size() ? (uint64_t)std::max<int64_t>(0, p.ByteCounts[idx]) : 0;
  if (cnt == 0) cnt = (uint64_t)(size - off);
  if (p.Compression == 1 && want > cnt) cnt = want;  // uncompressed: what the rows need
  cnt = std::min<uint64_t>(cnt, (uint64_t)(size - off));
  // A strip never needs more than its decoded size times a generous expansion, plus slack.
  out.resize((size_t)cnt);
  s.SetPosition(base + off);
  const int64_t got = s.Read(out.data(), (int64_t)cnt);
  out.resize((size_t)std::max<int64_t>(0, got));
  return true;
}

std::unique_ptr<TRowSource> makeSource(const TLXTIFFPageInfo& p, std::vector<uint8_t>& data, int blockWidth,
                                       size_t totalBytes, std::vector<uint8_t>& run, std::string& why) {
  if (data.empty()) return std::make_unique<TZeroSource>();
  const bool lsb = p.FillOrder == 2;
  const bool fax = p.Compression >= 2 && p.Compression <= 4;
  if (lsb && !fax) LXReverseBits(data);
  switch (p.Compression) {
    case 1: return std::make_unique<TRawSource>(data);
    case 2: return std::make_unique<TFaxSource>(lxfaxMH, blockWidth, data, lsb);
    case 3: return std::make_unique<TFaxSource>((p.T4Options & 1) ? lxfaxG3_2D : lxfaxG3_1D, blockWidth, data, lsb);
    case 4: return std::make_unique<TFaxSource>(lxfaxG4, blockWidth, data, lsb);
    case 5: return std::make_unique<TLZWSource>(data, totalBytes, run);
    case 8: case 32946: return std::make_unique<TDeflateSource>(data);
    case 32773: return std::make_unique<TPackBitsSource>(data, totalBytes, run);
    default: why = "unsupported compression " + std::to_string(p.Compression); return nullptr;
  }
}

// The buffers of one page's strips (coded data and decoded runs, one each per plane). They are
// kept for the thread's next page so that a multi-page file does not allocate, and fault in, fresh
// memory for every page; a set grown past kKeep by a large page is let go instead.
struct TStripBuffers {
  std::vector<std::vector<uint8_t>> Data, Runs;
  size_t Held() const {
    size_t n = 0;
    for (const auto& v : Data) n += v.capacity();
    for (const auto& v : Runs) n += v.capacity();
    return n;
  }
};
thread_local std::unique_ptr<TStripBuffers> tlSpareBuffers;

class TStripBuffersLease {
public:
  explicit TStripBuffersLease(size_t planes) : fB(std::move(tlSpareBuffers)) {
    if (!fB) fB = std::make_unique<TStripBuffers>();
    if (fB->Data.size() < planes) fB->Data.resize(planes);
    if (fB->Runs.size() < planes) fB->Runs.resize(planes);
  }
  ~TStripBuffersLease() {
    static constexpr size_t kKeep = 16u << 20;
    if (fB->Held() <= kKeep) tlSpareBuffers = std::move(fB);
  }
  TStripBuffers& operator*() { return *fB; }
private:
  std::unique_ptr<TStripBuffers> fB;
};

// Samples of 2, 4 or 8 bytes into host byte order, a word at a time (the loops vectorise).
inline uint16_t bswap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t bswap(uint64_t v) { return __builtin_bswap64(v); }
template <typename T>
void swapWords(uint8_t* row, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, row + i * sizeof(T), sizeof(T));
    v = bswap(v);
    std::memcpy(row + i * sizeof(T), &v, sizeof(T));
  }
}
void swapRow(uint8_t* row, size_t count, int bytes) {
  switch (bytes) {
    case 2: swapWords<uint16_t>(row, count); break;
    case 4: swapWords<uint32_t>(row, count); break;
    case 8: swapWords<uint64_t>(row, count); break;
    default: for (size_t i = 0; i < count; ++i, row += bytes) std::reverse(row, row + bytes);
  }
}

// One row of whole-byte samples from planes into pixels.
void interleave(uint8_t* chunky, uint8_t* const* rows, int spp, uint32_t width, int bytes) {
  for (int pl = 0; pl < spp; ++pl) {
    const uint8_t* r = rows[pl];
    if (bytes == 1) {
      for (uint32_t i = 0; i < width; ++i) chunky[(size_t)i * spp + pl] = r[i];
    } else if (bytes == 2) {
      for (uint32_t i = 0; i < width; ++i) std::memcpy(&chunky[((size_t)i * spp + pl) * 2], &r[(size_t)i * 2], 2);
    } else {
      for (uint32_t i = 0; i < width; ++i)
        std::memcpy(&chunky[((size_t)i * spp + pl) * bytes], &r[(size_t)i * bytes], (size_t)bytes);
    }
  }
}

}  // namespace

bool LXTIFFDecodePixels(TLXStream& s, int64_t base, const TLXTIFFPageInfo& p, TLXBitmap& bmp, TLXBitmap* alpha,
                        int tile, TProgressRec& pr) {
  if (p.Compression == 7) return LXTIFFDecodeJPEG(s, base, p, bmp, tile, pr);
  if (p.Compression == 6) return LXTIFFDecodeOldJPEG(s, base, p, bmp, pr);
  const bool planar = p.Planar == 2;
  const int planes = planar ? (int)p.SamplesPerPixel : 1;
  const int sppBlock = planar ? 1 : (int)p.SamplesPerPixel;
  const uint32_t bw = p.Tiled ? p.TileWidth : p.Width;
  const uint32_t bh = p.Tiled ? p.TileLength : p.RowsPerStrip;
  const uint32_t across = p.Tiled ? (p.Width + bw - 1) / bw : 1;
  const uint32_t down = (p.Height + bh - 1) / bh;
  const uint64_t perPlane = (uint64_t)across * down;
  const bool fax = p.Compression >= 2 && p.Compression <= 4;
  if (fax && (p.BitsPerSample != 1 || p.SamplesPerPixel != 1)) { pr.Fail("CCITT page is not bilevel"); return false; }
  const bool ycbcrSub = p.Photometric == 6 && !planar && p.BitsPerSample == 8 && p.SamplesPerPixel == 3 &&
                        (p.SubH != 1 || p.SubV != 1);
  // Bytes of one row (or of one row of subsampling units), checked against overflow.
  uint64_t rowBytes;
  if (ycbcrSub) rowBytes = (uint64_t)((bw + p.SubH - 1) / p.SubH) * (p.SubH * p.SubV + 2);
  else rowBytes = ((uint64_t)bw * sppBlock * p.BitsPerSample + 7) / 8;
  const uint32_t rowsPerUnit = ycbcrSub ? (uint32_t)p.SubV : 1;
  if (rowBytes == 0 || rowBytes > (1ull << 31)) { pr.Fail("row too long"); return false; }
  const int hostBig = std::endian::native == std::endian::big;
  const int bytesPerSample = p.BitsPerSample >= 8 && p.BitsPerSample % 8 == 0 ? (int)p.BitsPerSample / 8 : 0;
  const bool needSwap = bytesPerSample > 1 && bytesPerSample != 3 && (p.LittleEndian == (bool)hostBig) && p.Predictor != 3;

  TLXTIFFSampleConverter conv(p, bmp, alpha);
  TStripBuffersLease lease((size_t)planes);
  std::vector<std::vector<uint8_t>>& data = (*lease).Data;
  // Rows are used where their source holds them; scratch takes the ones it cannot give whole.
  std::vector<std::vector<uint8_t>> scratch(planes, std::vector<uint8_t>((size_t)rowBytes + 16));
  std::vector<uint8_t*> rows(planes);
  std::vector<uint8_t> chunky, tmp;
  if (planar) chunky.resize(((uint64_t)bw * p.SamplesPerPixel * std::max<uint32_t>(p.BitsPerSample, 8) + 7) / 8 + 16);
  tmp.resize((size_t)rowBytes + 16);
  const double perRow = 100.0 / p.Height;
  uint64_t rowsDone = 0;
  bool ok = true;
  std::string why;

  uint64_t firstBlock = 0, lastBlock = perPlane;
  if (tile >= 0) {
    if (!p.Tiled || (uint64_t)tile >= perPlane) { pr.Fail("tile index out of range"); return false; }
    firstBlock = (uint64_t)tile;
    lastBlock = firstBlock + 1;
  }
  for (uint64_t blk = firstBlock; blk < lastBlock && ok; ++blk) {
    const uint32_t bx = (uint32_t)(blk % across), by = (uint32_t)(blk / across);
    const uint32_t x0 = tile >= 0 ? 0 : bx * bw, y0 = tile >= 0 ? 0 : by * bh;
    const uint32_t rowsInBlock = p.Tiled ? bh : std::min<uint32_t>(bh, p.Height - by * bh);
    const uint32_t units = (rowsInBlock + rowsPerUnit - 1) / rowsPerUnit;
    const uint32_t pixelsInRow = tile >= 0 ? bw : std::min<uint32_t>(bw, p.Width - std::min(p.Width, bx * bw));
    std::vector<std::unique_ptr<TRowSource>> src(planes);
    bool missing = false;
    for (int pl = 0; pl < planes; ++pl) {
      const size_t idx = (size_t)(pl * perPlane + blk);
      if (!readBlock(s, base, p, idx, rowBytes * units, data[pl])) { missing = true; break; }
      src[pl] = makeSource(p, data[pl], (int)bw, (size_t)(rowBytes * units), (*lease).Runs[pl], why);
      if (!src[pl]) { pr.Fail(why); return false; }
    }
    if (missing) {
      // A strip or tile beyond the data: the rest of the page stays blank.
      pr.Fail("strip or tile offset beyond the data", TLXResult::Incomplete);
      ok = false;
      break;
    }
    for (uint32_t u = 0; u < units; ++u) {
      const uint32_t y = y0 + u * rowsPerUnit;
      for (int pl = 0; pl < planes; ++pl) {
        uint8_t* r = src[pl]->Next(scratch[pl].data(), (size_t)rowBytes);
        if (!r) {
          r = scratch[pl].data();
          if (ok) pr.Fail(src[pl]->Error, src[pl]->Error.ends_with("end early") ? TLXResult::Incomplete : TLXResult::Invalid);
          ok = false;
        }
        rows[pl] = r;
        if (ycbcrSub) continue;
        if (needSwap) swapRow(r, (size_t)bw * sppBlock, bytesPerSample);
        if (p.Predictor == 2 && p.Compression != 1) LXHorizontalPredictorDecode(r, bw, sppBlock, (int)p.BitsPerSample);
        else if (p.Predictor == 3 && p.Compression != 1 && bytesPerSample) LXFloatPredictorDecode(r, bw, sppBlock, bytesPerSample, tmp.data());
      }
      if ((int)y < bmp.Height() && pixelsInRow > 0) {
        if (ycbcrSub) {
          conv.ConvertYCbCrUnits(rows[0], (int)x0, (int)y, (int)pixelsInRow);
        } else if (planar) {
          // Interleave the planes (whole-byte samples; narrower samples are unpacked first).
          const int spp = (int)p.SamplesPerPixel;
          if (bytesPerSample) {
            interleave(chunky.data(), rows.data(), spp, bw, bytesPerSample);
          } else {
            std::fill(chunky.begin(), chunky.end(), 0);
            const int b = (int)p.BitsPerSample;
            for (uint32_t i = 0; i < bw; ++i)
              for (int pl = 0; pl < spp; ++pl)
                for (int k = 0; k < b; ++k) {
                  const uint64_t sb = (uint64_t)i * b + k, db = ((uint64_t)i * spp + pl) * b + k;
                  if ((rows[pl][sb >> 3] >> (7 - (sb & 7))) & 1) chunky[db >> 3] |= (uint8_t)(0x80 >> (db & 7));
                }
          }
          conv.Convert(chunky.data(), (int)x0, (int)y, (int)pixelsInRow);
        } else {
          conv.Convert(rows[0], (int)x0, (int)y, (int)pixelsInRow);
        }
      }
      if (!ok) break;
      if (!p.Tiled || tile >= 0) {
        rowsDone += rowsPerUnit;
        if (!pr.Report((double)rowsDone * perRow)) return false;
      }
    }
    if (p.Tiled && tile < 0 && bx == across - 1) {
      rowsDone = std::min<uint64_t>(p.Height, (uint64_t)(by + 1) * bh);
      if (!pr.Report((double)rowsDone * perRow)) return false;
    }
  }
  return ok;
}
