#include "codecs/tiff/tiff_coded_join.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <zlib.h>

namespace {

// Runs fn(k) for k in [0, n) on up to four threads: each strip is walked through on its own, and
// the walks are most of a join's time.
template <class F>
void forEachStrip(size_t n, F fn) {
  const size_t threads = std::min<size_t>({n, 4, std::max(1u, std::thread::hardware_concurrency())});
  if (threads <= 1) {
    for (size_t k = 0; k < n; ++k) fn(k);
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next++) < n;) fn(k);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

// One raw deflate stream inflated through to its end. `last` gets where the header of its final
// block lies (byte, bit mask), `endByte` and `unused` where the final block ends (the byte holding
// its last bit, and how many of that byte's high bits are padding).
struct TZlibWalk {
  size_t LastByte = 0;
  uint8_t LastMask = 1;
  size_t EndByte = 0;
  int Unused = 0;
  size_t Produced = 0;
  uLong Adler = 1;
};

bool walkDeflate(const uint8_t* d, size_t n, std::vector<uint8_t>& junk, TZlibWalk& w) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(d);
  z.avail_in = (uInt)n;
  bool ok = false, ended = false;
  for (;;) {
    z.next_out = junk.data();
    z.avail_out = (uInt)junk.size();
    const int rc = inflate(&z, Z_BLOCK);
    const size_t got = junk.size() - z.avail_out;
    w.Adler = adler32(w.Adler, junk.data(), (uInt)got);
    w.Produced += got;
    if (rc == Z_STREAM_END) { ok = ended; break; }
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && got > 0)) break;
    if (z.data_type & 128) {
      const size_t used = (size_t)(z.next_in - d);
      const int unused = z.data_type & 7;
      if (z.data_type & 64) {
        // The final block is done: the rest of its byte is padding.
        if (used == 0) break;
        w.EndByte = used - 1;
        w.Unused = unused;
        ended = true;
        continue;  // on to the stream's end
      }
      // The next block's header starts with the bit after the last one used.
      if (unused) {
        w.LastByte = used - 1;
        w.LastMask = (uint8_t)(0x100 >> unused);
      } else {
        w.LastByte = used;
        w.LastMask = 1;
      }
    }
    if (z.avail_in == 0 && got == 0 && rc != Z_OK) break;
  }
  inflateEnd(&z);
  return ok && w.LastByte <= w.EndByte;
}

void put32be(std::vector<uint8_t>& v, uint32_t x) {
  for (int k = 3; k >= 0; --k) v.push_back((uint8_t)(x >> 8 * k));
}

}  // namespace

bool LXJoinZlibStrips(const std::vector<TLXStripData>& strips, std::vector<uint8_t>& out) {
  out.clear();
  if (strips.empty()) return false;
  for (const auto& s : strips)
    if (s.Size < 3) return false;
  std::vector<TZlibWalk> walks(strips.size());
  std::vector<char> ok(strips.size(), 0);
  forEachStrip(strips.size(), [&](size_t k) {
    thread_local std::vector<uint8_t> junk(1 << 18);
    // Past the zlib header, which the caller has checked.
    ok[k] = walkDeflate(strips[k].Data + 2, strips[k].Size - 2, junk, walks[k]);
  });
  size_t total = 2 + 4;
  for (const auto& s : strips) total += s.Size + 6;
  out.reserve(total);
  out.push_back(0x78);  // deflate, 32 KiB window: room for every strip's distances
  out.push_back(0x9C);
  uLong adler = 1;
  for (size_t k = 0; k < strips.size(); ++k) {
    const auto& s = strips[k];
    const TZlibWalk& w = walks[k];
    const bool lastStrip = k + 1 == strips.size();
    if (!ok[k] || w.Produced < s.Decoded || (!lastStrip && w.Produced > s.Decoded)) return false;
    adler = k == 0 ? w.Adler : adler32_combine(adler, w.Adler, (z_off_t)w.Produced);
    const uint8_t* raw = s.Data + 2;
    const size_t from = out.size();
    out.insert(out.end(), raw, raw + w.EndByte + 1);
    // Padding bits after the final block are made zero: the stored block's header goes there.
    out.back() &= (uint8_t)((0x100 >> w.Unused) - 1);
    if (lastStrip) break;
    out[from + w.LastByte] &= (uint8_t)~w.LastMask;
    // An empty stored block (not last): three zero header bits, padding to the byte, 0000 FFFF.
    if (w.Unused < 3) out.push_back(0);
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
  }
  put32be(out, (uint32_t)adler);
  return true;
}

namespace {

class TCodeWriter {
public:
  explicit TCodeWriter(std::vector<uint8_t>& out) : fOut(out) {}
  void Put(unsigned code, int width) {
    fAcc = fAcc << width | code;
    fBits += width;
    while (fBits >= 8) {
      fBits -= 8;
      fOut.push_back((uint8_t)(fAcc >> fBits));
    }
  }
  void Flush() {
    if (fBits) fOut.push_back((uint8_t)(fAcc << (8 - fBits)));
    fBits = 0;
  }
  // The first nbits of src (most significant bit first), eight bytes at a time.
  void Append(const uint8_t* src, size_t nbits) {
    size_t whole = nbits / 8;
    if (fBits == 0) {
      fOut.insert(fOut.end(), src, src + whole);
    } else {
      const int shift = fBits;
      uint64_t pend = fAcc & ((1u << shift) - 1);
      size_t i = 0;
      const size_t at = fOut.size();
      fOut.resize(at + whole / 8 * 8);
      uint8_t* o = fOut.data() + at;
      for (; i + 8 <= whole; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        w = __builtin_bswap64(w);
        const uint64_t v = __builtin_bswap64(pend << (64 - shift) | w >> shift);
        std::memcpy(o + i, &v, 8);
        pend = w & ((1ull << shift) - 1);
      }
      fAcc = pend;
      for (; i < whole; ++i) Put(src[i], 8);
    }
    if (const int rest = (int)(nbits % 8)) Put((unsigned)src[whole] >> (8 - rest), rest);
  }
private:
  std::vector<uint8_t>& fOut;
  uint64_t fAcc = 0;
  int fBits = 0;
};

// Walks one strip's codes up to its end code: `endBit` receives where that code (or the data)
// begins, `width` the width the next code would have.
bool walkLZW(const TLXStripData& s, bool lastStrip, size_t& endBit, int& width) {
  constexpr unsigned kClear = 256, kEOI = 257;
  uint16_t len[4097];
  for (int i = 0; i < 256; ++i) len[i] = 1;
  const uint8_t* d = s.Data;
  const size_t bits = s.Size * 8;
  size_t pos = 0, produced = 0;
  width = 9;
  unsigned nextFree = 258, prevLen = 0;
  bool first = true;
  // Below this bit a code is read with one 8-byte load.
  const size_t fastEnd = s.Size >= 8 ? (s.Size - 8) * 8 : 0;
  for (;;) {
    endBit = pos;
    unsigned code;
    if (pos < fastEnd) {
      uint64_t v;
      std::memcpy(&v, d + (pos >> 3), 8);
      code = (unsigned)((__builtin_bswap64(v) << (pos & 7)) >> (64 - width));
    } else {
      if (pos + (size_t)width > bits) break;  // the data end without an end code: as one
      const size_t b = pos >> 3;
      const uint32_t v = (uint32_t)d[b] << 16 | (b + 1 < s.Size ? (uint32_t)d[b + 1] << 8 : 0) |
                         (b + 2 < s.Size ? d[b + 2] : 0);
      code = (v >> (24 - (pos & 7) - width)) & ((1u << width) - 1);
    }
    if (code == kEOI) break;
    pos += width;
    if (code == kClear) {
      width = 9;
      nextFree = 258;
      first = true;
      continue;
    }
    if (first) {
      if (code > 255) return false;
      produced += 1;
      prevLen = 1;
      first = false;
      continue;
    }
    unsigned l;
    if (code < nextFree) l = len[code];
    else if (code == nextFree) l = prevLen + 1;
    else return false;  // not in the table
    // A full table must be cleared before more codes: readers differ on what follows otherwise.
    if (nextFree >= 4095) return false;
    len[nextFree++] = (uint16_t)std::min<unsigned>(prevLen + 1, 65535);
    if (width < 12 && nextFree >= (1u << width) - 1) ++width;
    prevLen = l;
    produced += l;
    if (produced > s.Decoded && !lastStrip) return false;
  }
  return produced >= s.Decoded;
}

}  // namespace

bool LXJoinLZWStrips(const std::vector<TLXStripData>& strips, std::vector<uint8_t>& out) {
  out.clear();
  if (strips.empty()) return false;
  std::vector<size_t> ends(strips.size());
  std::vector<int> widths(strips.size());
  std::vector<char> ok(strips.size(), 0);
  forEachStrip(strips.size(),
               [&](size_t k) { ok[k] = walkLZW(strips[k], k + 1 == strips.size(), ends[k], widths[k]); });
  size_t total = 2;
  for (const auto& s : strips) total += s.Size + 2;
  out.reserve(total);
  TCodeWriter w(out);
  for (size_t k = 0; k < strips.size(); ++k) {
    if (!ok[k]) return false;
    // The strip's codes as they are, then a clear code at the width reached (the next strip
    // starts its table anew), or the end code after the last.
    w.Append(strips[k].Data, ends[k]);
    w.Put(k + 1 == strips.size() ? 257 : 256, widths[k]);
  }
  w.Flush();
  return true;
}

namespace {

// Where the parts of one baseline JPEG stream lie.
struct TJpegParts {
  size_t HeightAt = 0;   // the frame header's height field
  size_t ScanAt = 0;     // the start-of-scan marker
  size_t DataAt = 0;     // the entropy-coded data
  size_t DataEnd = 0;    // the end-of-image marker
  int Width = 0, Height = 0, McuW = 8, McuH = 8;
};

bool jpegParts(const std::vector<uint8_t>& d, TJpegParts& p) {
  const size_t n = d.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  size_t pos = 2;
  int comps = 0;
  for (;;) {
    if (pos + 4 > n || d[pos] != 0xFF) return false;
    const uint8_t m = d[pos + 1];
    const size_t len = (size_t)d[pos + 2] << 8 | d[pos + 3];
    if (len < 2 || pos + 2 + len > n) return false;
    if (m == 0xC0 || m == 0xC1) {
      if (len < 8 || d[pos + 4] != 8) return false;
      comps = d[pos + 9];
      if (comps < 1 || len != 8 + 3 * (size_t)comps) return false;
      p.HeightAt = pos + 5;
      p.Height = d[pos + 5] << 8 | d[pos + 6];
      p.Width = d[pos + 7] << 8 | d[pos + 8];
      int h = 1, v = 1;
      for (int c = 0; c < comps; ++c) {
        h = std::max(h, d[pos + 11 + 3 * c] >> 4);
        v = std::max(v, d[pos + 11 + 3 * c] & 15);
      }
      p.McuW = 8 * h;
      p.McuH = 8 * v;
    } else if ((m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xDD) {
      return false;  // not baseline or extended Huffman, or restart intervals of its own
    } else if (m == 0xDA) {
      // One scan of every component, as a strip of baseline data is.
      if (!comps || p.HeightAt == 0 || d[pos + 4] != comps) return false;
      p.ScanAt = pos;
      p.DataAt = pos + 2 + len;
      break;
    } else if (m < 0xC0) {
      return false;
    }
    pos += 2 + len;
  }
  // The data up to the end-of-image marker, with no marker in between.
  for (size_t i = p.DataAt; i + 1 < n; ++i) {
    const void* ff = std::memchr(d.data() + i, 0xFF, n - 1 - i);
    if (!ff) break;
    i = (size_t)((const uint8_t*)ff - d.data());
    if (d[i + 1] == 0x00 || d[i + 1] == 0xFF) continue;
    if (d[i + 1] != 0xD9) return false;
    p.DataEnd = i;
    return true;
  }
  return false;
}

}  // namespace

bool LXJoinJPEGStrips(const std::vector<std::vector<uint8_t>>& strips, std::vector<uint8_t>& out) {
  out.clear();
  if (strips.empty()) return false;
  std::vector<TJpegParts> parts(strips.size());
  long total = 0;
  for (size_t k = 0; k < strips.size(); ++k) {
    TJpegParts& p = parts[k];
    if (!jpegParts(strips[k], p)) return false;
    const TJpegParts& p0 = parts[0];
    // Headers alike but for the height: the same tables, components and sampling.
    if (p.DataAt != p0.DataAt || p.HeightAt != p0.HeightAt) return false;
    for (size_t i = 0; i < p.DataAt; ++i)
      if ((i < p.HeightAt || i > p.HeightAt + 1) && strips[k][i] != strips[0][i]) return false;
    // Strips but the last end on an MCU row, all of the same height: that is the interval.
    if (k + 1 < strips.size() && (p.Height % p.McuH != 0 || p.Height != p0.Height)) return false;
    total += p.Height;
  }
  const TJpegParts& p0 = parts[0];
  const long interval = (long)((p0.Width + p0.McuW - 1) / p0.McuW) * (p0.Height / p0.McuH);
  if (total > 65535 || interval < 1 || interval > 65535) return false;
  const auto& s0 = strips[0];
  size_t size = p0.DataAt + 8;
  for (size_t k = 0; k < strips.size(); ++k) size += parts[k].DataEnd - parts[k].DataAt + 2;
  out.reserve(size);
  out.insert(out.end(), s0.begin(), s0.begin() + (ptrdiff_t)p0.HeightAt);
  out.push_back((uint8_t)(total >> 8));
  out.push_back((uint8_t)total);
  out.insert(out.end(), s0.begin() + (ptrdiff_t)p0.HeightAt + 2, s0.begin() + (ptrdiff_t)p0.ScanAt);
  out.insert(out.end(), {0xFF, 0xDD, 0x00, 0x04, (uint8_t)(interval >> 8), (uint8_t)interval});
  out.insert(out.end(), s0.begin() + (ptrdiff_t)p0.ScanAt, s0.begin() + (ptrdiff_t)p0.DataAt);
  for (size_t k = 0; k < strips.size(); ++k) {
    const auto& s = strips[k];
    out.insert(out.end(), s.begin() + (ptrdiff_t)parts[k].DataAt, s.begin() + (ptrdiff_t)parts[k].DataEnd);
    if (k + 1 < strips.size()) out.insert(out.end(), {0xFF, (uint8_t)(0xD0 + k % 8)});
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return true;
}
