/*
 * Decodes Huffman-coded lossless JPEG by predicting each sample from its neighbours and adding a
 * coded difference. Parser walks the marker segments and keeps the state that outlives a segment:
 * position, Huffman tables, restart interval and frame header. parseToFrame runs it up to the
 * frame header; LXLosslessJpegDecode then goes on from the same position through tables and scans
 * until all components are done. For a scan, a BitReader takes over at the parser's position and
 * hands its own back at the end. Damage met after the frame header usually ends the marker loop
 * rather than the function, so the samples gained so far still reach out.
 */
#include "codecs/dicom/dicom_ljpeg.h"
#include <array>
#include <cstring>

namespace {

struct Huffman {
  bool defined = false;
  // Canonical decoding: for code length l, codes in [minCode[l], maxCode[l]] map to
  // values[valPtr[l] + code - minCode[l]].
  int32_t maxCode[18] = {}, minCode[17] = {}, valPtr[17] = {};
  uint8_t values[256] = {};
  // 9-bit lookahead: length (0 = longer code) and value.
  uint8_t lookLen[512] = {}, lookVal[512] = {};

  // vals must hold nvals bytes, nvals must be at most 256 and equal the sum of counts;
  // Parser::Tables checks this before calling.
  bool Build(const uint8_t counts[16], const uint8_t* vals, int nvals) {
    std::memcpy(values, vals, (size_t)nvals);
    int code = 0, k = 0;
    std::memset(lookLen, 0, sizeof lookLen);
    // Codes of one length are consecutive, and the next length continues from the doubled code.
    // With two codes of length 2 and one of length 3, length 2 gets 00 and 01, code becomes 2,
    // doubles to 4, and length 3 gets 100.
    for (int l = 1; l <= 16; ++l) {
      valPtr[l] = k;
      minCode[l] = code;
      code += counts[l - 1];
      k += counts[l - 1];
      maxCode[l] = counts[l - 1] ? code - 1 : -1;
      // Must come before the lookahead is filled: three codes of length 1 would make code 3, and
      // the third would write from index 512, past the table's end.
      if (code > (1 << l)) return false;  // over-subscribed
      if (l <= 9)
        for (int c = minCode[l]; c < code; ++c) {
          // A short code owns all 9-bit windows that begin with it. Code 01 of length 2 fills 128
          // entries from index 128 to 255, so one lookup finds it whatever bits follow.
          int first = c << (9 - l), n = 1 << (9 - l);
          for (int j = 0; j < n; ++j) {
            lookLen[first + j] = (uint8_t)l;
            lookVal[first + j] = values[valPtr[l] + c - minCode[l]];
          }
        }
      code <<= 1;
    }
    maxCode[17] = 0x7FFFFFFF;
    defined = true;
    return true;
  }
};

// Bits sit left-aligned in a 64-bit buffer, the next one at the top. Bytes are unstuffed while
// they are loaded, and reading stops in front of a marker.
class BitReader {
public:
  BitReader(const uint8_t* d, size_t n, size_t pos) : fData(d), fSize(n), fPos(pos) {}
  // Ensures at least 25 bits; past the data (or at a marker) zeros are fed.
  void Fill() {
    while (fBits <= 56) {
      uint8_t b = 0;
      if (!fMarker && fPos < fSize) {
        b = fData[fPos];
        if (b == 0xFF) {
          // An FF as the very last byte is treated like a marker, so it ends the data.
          uint8_t nx = fPos + 1 < fSize ? fData[fPos + 1] : 0xD9;
          if (nx == 0x00) {
            // FF 00 stands for one data byte FF; both bytes are consumed and b stays FF.
            fPos += 2;
          } else if (nx == 0xFF) {
            ++fPos;  // fill byte
            continue;
          } else {
            // fPos stays on the marker's FF, so that Restart and the marker search after the scan
            // can still find it.
            fMarker = true;
            b = 0;
            ++fPastEnd;
          }
        } else {
          ++fPos;
        }
      } else {
        ++fPastEnd;
      }
      // Places the byte just below the bits already held: with 8 bits present it is shifted by 48.
      // The loop limit of 56 guarantees room for a full byte.
      fBuf |= uint64_t(b) << (56 - fBits);
      fBits += 8;
    }
  }
  uint32_t Peek(int n) {
    if (fBits < n) Fill();
    return uint32_t(fBuf >> (64 - n));
  }
  void Drop(int n) {
    fBuf <<= n;
    fBits -= n;
  }
  uint32_t Get(int n) {
    // Peek(0) would shift a 64-bit value by 64, which is undefined.
    if (n == 0) return 0;
    uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  // Discards buffered bits and moves past the restart marker that should come next.
  bool Restart() {
    // Whatever is left in the buffer is padding of the finished interval. Fill does not pass a
    // marker, so fPos is still at or before the restart marker. Clearing fPastEnd keeps the
    // prefetched zeros from counting against the next interval.
    fBuf = 0;
    fBits = 0;
    fPastEnd = 0;
    fMarker = false;
    while (fPos + 1 < fSize && !(fData[fPos] == 0xFF && fData[fPos + 1] >= 0xD0 && fData[fPos + 1] <= 0xD7)) ++fPos;
    if (fPos + 1 >= fSize) return false;
    fPos += 2;
    return true;
  }
  // True when decoding ran past the data by more than the bit buffer could hold.
  bool Overrun() const { return fPastEnd > 8; }
  size_t Position() const { return fPos; }

private:
  const uint8_t* fData;
  size_t fSize, fPos;
  uint64_t fBuf = 0;
  int fBits = 0;
  bool fMarker = false;
  int fPastEnd = 0;
};

// Resolves codes of up to 9 bits with one lookup and tries lengths 10 to 16 in turn for the rest.
// Returns -1 when no code matches, which the scan loop takes as damage.
int decodeSymbol(BitReader& br, const Huffman& h) {
  uint32_t look = br.Peek(9);
  if (int l = h.lookLen[look]) {
    br.Drop(l);
    return h.lookVal[look];
  }
  uint32_t bits = br.Peek(16);
  for (int l = 10; l <= 16; ++l) {
    int32_t code = int32_t(bits >> (16 - l));
    // A length without codes has maxCode -1 and is passed over.
    if (h.maxCode[l] >= 0 && code <= h.maxCode[l] && code >= h.minCode[l]) {
      br.Drop(l);
      return h.values[h.valPtr[l] + code - h.minCode[l]];
    }
  }
  return -1;
}

struct Component {
  int id = 0, h = 1, v = 1;
};

struct Parser {
  Parser(const uint8_t* data, size_t size) : d(data), n(size) {}
  const uint8_t* d;
  size_t n;
  size_t pos = 0;
  std::string err;
  TLXLosslessJpegInfo info;
  Component comps[4];
  Huffman tables[4];
  int restartInterval = 0;
  bool sawFrame = false;

  bool Fail(const char* w) { err = w; return false; }
  // Big-endian, as JPEG stores its numbers; the caller must make sure that at + 1 is inside the
  // data.
  uint16_t U16(size_t at) const { return uint16_t((d[at] << 8) | d[at + 1]); }

  // Next marker (skipping fill bytes); 0 at the end.
  int NextMarker() {
    while (pos + 1 < n) {
      if (d[pos] == 0xFF && d[pos + 1] != 0xFF && d[pos + 1] != 0x00) {
        int m = d[pos + 1];
        pos += 2;
        return m;
      }
      ++pos;
    }
    return 0;
  }
  // Expects pos just behind the marker. It leaves pos behind the whole segment, so a caller skips
  // an unwanted segment by doing nothing. A length field of 17 yields len 15, since the field
  // counts its own two bytes.
  bool Segment(size_t& start, size_t& len) {
    if (pos + 2 > n) return Fail("truncated marker segment");
    len = U16(pos);
    // A length below 2 would wrap around when the field's own size is subtracted.
    if (len < 2 || pos + len > n) return Fail("marker segment beyond the data");
    start = pos + 2;
    pos += len;
    len -= 2;
    return true;
  }
  bool Frame(size_t s, size_t len) {
    if (len < 6) return Fail("short frame header");
    info.Precision = d[s];
    info.Height = U16(s + 1);
    info.Width = U16(s + 3);
    info.Components = d[s + 5];
    if (info.Precision < 2 || info.Precision > 16) return Fail("sample precision out of range");
    if (info.Components < 1 || info.Components > 4 || len < 6 + 3 * (size_t)info.Components)
      return Fail("component count out of range");
    if (info.Width == 0 || info.Height == 0) return Fail("zero image size (DNL is not supported)");
    for (int i = 0; i < info.Components; ++i) {
      comps[i].id = d[s + 6 + 3 * i];
      comps[i].h = d[s + 7 + 3 * i] >> 4;
      comps[i].v = d[s + 7 + 3 * i] & 15;
      // The scan loop decodes one sample per component for each pixel, which holds just for 1x1
      // sampling.
      if (comps[i].h != 1 || comps[i].v != 1) return Fail("subsampled lossless JPEG is not supported");
    }
    sawFrame = true;
    return true;
  }
  bool Tables(size_t s, size_t len) {
    size_t e = s + len;
    while (s < e) {
      // One segment may carry several tables, each with a class and slot byte, 16 counts and then
      // the values.
      if (s + 17 > e) return Fail("short Huffman table");
      int tc = d[s] >> 4, th = d[s] & 15;
      int total = 0;
      for (int i = 0; i < 16; ++i) total += d[s + 1 + i];
      if (th > 3 || total > 256 || s + 17 + (size_t)total > e) return Fail("bad Huffman table");
      // Tables of another class than 0 are stepped over, as lossless scans use class 0.
      if (tc == 0 && !tables[th].Build(d + s + 1, d + s + 17, total)) return Fail("bad Huffman table");
      s += 17 + (size_t)total;
    }
    return true;
  }
};

}  // namespace

static bool parseToFrame(Parser& p) {
  if (p.n < 4 || p.d[0] != 0xFF || p.d[1] != 0xD8) return p.Fail("not a JPEG stream");
  p.pos = 2;
  for (;;) {
    int m = p.NextMarker();
    size_t s, len;
    if (m == 0 || m == 0xD9) return p.Fail("no lossless frame header");
    // These markers stand alone; reading a length after them would take unrelated bytes for a
    // segment.
    if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
    if (!p.Segment(s, len)) return false;
    if (m == 0xC3) return p.Frame(s, len);
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) return p.Fail("not a lossless JPEG stream (DCT process)");
    // C4 is left out of these ranges because it defines Huffman tables, not a frame.
    if ((m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF))
      return p.Fail("hierarchical or arithmetic-coded JPEG is not supported");
    if (m == 0xC4 && !p.Tables(s, len)) return false;
    if (m == 0xDD && len >= 2) p.restartInterval = p.U16(s);
  }
}

bool LXLosslessJpegReadInfo(const uint8_t* data, size_t size, TLXLosslessJpegInfo& info, std::string* why) {
  Parser p(data, size);
  bool ok = parseToFrame(p);
  info = p.info;
  if (!ok && why) *why = p.err;
  return ok;
}

bool LXLosslessJpegDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& out, TLXLosslessJpegInfo& info,
                          std::string* why, int64_t maxPixels) {
  Parser p(data, size);
  // Puts info back to the frame header's values, so the predictor and point transform of a scan
  // are not reported after a failure.
  auto fail = [&](const std::string& w) { if (why) *why = w; info = p.info; return false; };
  if (!parseToFrame(p)) return fail(p.err);
  info = p.info;
  const int W = info.Width, H = info.Height, NC = info.Components, P = info.Precision;
  if ((int64_t)W * H > maxPixels) return fail("image larger than the pixel limit");
  const int bps = P <= 8 ? 1 : 2;
  const size_t pixels = (size_t)W * (size_t)H;
  std::vector<uint16_t> img(pixels * (size_t)NC, 0);
  std::array<bool, 4> done{};
  bool damaged = false;
  std::string damage;

  for (;;) {
    int m = p.NextMarker();
    size_t s, len;
    if (m == 0 || m == 0xD9) break;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0xD8) continue;
    if (!p.Segment(s, len)) { damaged = true; damage = p.err; break; }
    if (m == 0xC4) {
      if (!p.Tables(s, len)) { damaged = true; damage = p.err; break; }
      continue;
    }
    if (m == 0xDD) {
      if (len >= 2) p.restartInterval = p.U16(s);
      continue;
    }
    if (m != 0xDA) continue;
    // Start of scan.
    if (len < 1) return fail("short scan header");
    int ns = p.d[s];
    // The header holds a count, two bytes per component and three closing bytes: 10 bytes for
    // three components.
    if (ns < 1 || ns > NC || len < 1 + 2 * (size_t)ns + 3) return fail("bad scan header");
    int ci[4], td[4];
    for (int i = 0; i < ns; ++i) {
      int id = p.d[s + 1 + 2 * i];
      ci[i] = -1;
      for (int k = 0; k < NC; ++k)
        if (p.comps[k].id == id) ci[i] = k;
      td[i] = p.d[s + 2 + 2 * i] >> 4;
      if (ci[i] < 0 || td[i] > 3 || !p.tables[td[i]].defined) return fail("scan refers to an unknown component or table");
    }
    const int pred = p.d[s + 1 + 2 * ns], pt = p.d[s + 3 + 2 * ns] & 15;
    if (pred < 1 || pred > 7) return fail("predictor out of range");
    if (pt >= P) return fail("point transform out of range");
    info.Predictor = pred;
    info.PointTransform = pt;
    // Differences are added modulo the sample range. At 12 bits without a point transform the mask
    // is 4095, so a prediction of 4090 plus 10 gives 4.
    const uint32_t mask = P - pt >= 16 ? 0xFFFF : (1u << (P - pt)) - 1;
    // Half the range, 2048 for 12 bits, predicts the first sample of the scan and of each restart
    // interval.
    const int32_t initial = 1 << (P - pt - 1);

    BitReader br(p.d, p.n, p.pos);
    const int ri = p.restartInterval;
    int64_t mcu = 0, startX = 0, startY = 0;
    bool scanDamaged = false;
    for (int y = 0; y < H && !scanDamaged; ++y) {
      for (int x = 0; x < W; ++x) {
        if (ri > 0 && mcu > 0 && mcu % ri == 0) {
          if (!br.Restart()) { scanDamaged = true; break; }
          startX = x;
          startY = y;
        }
        ++mcu;
        // The line on which an interval starts is predicted from the left, even in the middle of
        // the image, because the row above belongs to an earlier interval.
        const bool firstLine = y == startY;
        for (int k = 0; k < ns; ++k) {
          const int c = ci[k];
          int sym = decodeSymbol(br, p.tables[td[k]]);
          if (sym < 0 || sym > 16) { scanDamaged = true; break; }
          int32_t diff;
          if (sym == 0) diff = 0;
          else if (sym == 16) diff = 32768;
          else {
            int32_t v = (int32_t)br.Get(sym);
            // The lower half of the values stands for negatives. With sym 3, bits 101 give 5,
            // while 010 is 2, below 4, and gives 2 - 8 + 1 = -5.
            diff = v < (1 << (sym - 1)) ? v - (1 << sym) + 1 : v;
          }
          uint16_t* row = img.data() + (size_t)y * W * NC;
          const uint16_t* above = y > 0 ? row - (size_t)W * NC : nullptr;
          int32_t px;
          if (firstLine && x == startX) px = initial;
          else if (firstLine) px = row[(size_t)(x - 1) * NC + c];
          else if (x == 0) px = above[c];
          else {
            int32_t ra = row[(size_t)(x - 1) * NC + c], rb = above[(size_t)x * NC + c], rc = above[(size_t)(x - 1) * NC + c];
            switch (pred) {
              case 1: px = ra; break;
              case 2: px = rb; break;
              case 3: px = rc; break;
              case 4: px = ra + rb - rc; break;
              // The shift rounds down, unlike a division: with ra 100, rb 97 and rc 100, -3
              // becomes -2 and px is 98.
              case 5: px = ra + ((rb - rc) >> 1); break;
              case 6: px = rb + ((ra - rc) >> 1); break;
              default: px = (ra + rb) >> 1; break;
            }
          }
          row[(size_t)x * NC + c] = uint16_t(uint32_t(px + diff) & mask);
        }
        if (scanDamaged) break;
      }
      // Past the data the reader supplies zeros, which may go on decoding as valid codes, so the
      // overrun is tested after every row.
      if (br.Overrun()) scanDamaged = true;
    }
    for (int k = 0; k < ns; ++k) done[(size_t)ci[k]] = true;
    if (scanDamaged) { damaged = true; damage = "entropy-coded data damaged or truncated"; break; }
    // Continue after the scan's data: find the next marker that is not a restart.
    p.pos = br.Position();
    while (p.pos + 1 < p.n && !(p.d[p.pos] == 0xFF && p.d[p.pos + 1] != 0 && !(p.d[p.pos + 1] >= 0xD0 && p.d[p.pos + 1] <= 0xD7)))
      ++p.pos;
    bool all = true;
    for (int k = 0; k < NC; ++k) all = all && done[(size_t)k];
    if (all) break;
  }
  // Point transform: samples were coded shifted right.
  const int shift = info.PointTransform;
  out.resize(pixels * (size_t)NC * (size_t)bps);
  // Restores the bits dropped by the point transform: with a shift of 2, a decoded 5 becomes 20.
  for (size_t i = 0; i < img.size(); ++i) {
    uint32_t v = uint32_t(img[i]) << shift;
    if (bps == 1) out[i] = uint8_t(v);
    else {
      out[i * 2] = uint8_t(v);
      out[i * 2 + 1] = uint8_t(v >> 8);
    }
  }
  for (int k = 0; k < NC; ++k)
    if (!done[(size_t)k] && !damaged) { damaged = true; damage = "a component has no scan"; }
  if (damaged) return fail(damage);
  return true;
}
