// RLE4 and RLE8 coding of BMP pixel indexes.
#include "codecs/bmp/bmp.h"
#include <algorithm>
#include <cstring>

// Turns run-length coded BMP data into pixels and rows of pixel indexes back into codes. Both
// decoders walk the bytes with a read position, a stored row k and a column, and map k to a
// scanline from the bottom up unless topDown is set. Pixels decoded before an error stay in the
// bitmap, and error receives the reason. The encoder handles one row per call: it gathers pixels
// that do not repeat, flushes them through flushLiterals ahead of each run, and closes the row,
// while the end-of-bitmap code is left to the caller.
bool BMPDecodeRLE(const uint8_t* d, size_t len, int bits, TLXBitmap& idx, bool topDown, TProgressRec& progress,
                  std::string* error) {
  auto bad = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  const int w = idx.Width(), h = idx.Height();
  int k = 0, col = 0;  // k-th stored row, column
  size_t i = 0;
  auto rowPtr = [&](int kk) -> uint8_t* {
    // k equals h once the last row has been ended or a delta lands there; the null row is never
    // written because the loop stops at the same k.
    if (kk < 0 || kk >= h) return nullptr;
    return static_cast<uint8_t*>(idx.GetScanline(topDown ? kk : h - 1 - kk));
  };
  uint8_t* row = rowPtr(0);
  // Pixels past the row end are dropped (encoders pad rows with them); the column stays at
  // the row end until the end-of-row code.
  auto put = [&](uint8_t v) {
    if (col >= w) return;
    if (row) row[col] = v;
    ++col;
  };
  while (i + 1 < len && k < h) {
    const uint8_t n = d[i], v = d[i + 1];
    i += 2;
    if (n > 0) {
      if (bits == 8) {
        for (int j = 0; j < n && col < w; ++j) put(v);
      } else {
        // Two indexes alternate, high nibble first: n = 5 with v = 0x3A gives 3, A, 3, A, 3.
        for (int j = 0; j < n && col < w; ++j) put((j & 1) ? (v & 0x0F) : (v >> 4));
      }
      continue;
    }
    switch (v) {
      case 0:  // end of row
        ++k;
        col = 0;
        row = rowPtr(k);
        // A stop requested through progress returns true, so it is not mistaken for bad data; the
        // reader tests IsAborting itself.
        if (!progress.Report(k)) return true;
        break;
      case 1:  // end of bitmap; ending before the last row leaves rows undefined
        // The last row may lack its own end-of-row code, hence h - 1.
        return k >= h - 1 ? true : bad("BMP data end before the last row");
      case 2: {  // delta: right dx, up dy (counted from the current position)
        if (i + 1 >= len) return bad("insufficient BMP image data");
        const int dx = d[i], dy = d[i + 1];
        i += 2;
        col += dx;
        // Landing exactly on w or h is allowed: at w further pixels are dropped, at h the loop
        // ends as complete.
        if (col > w || k + dy > h) return bad("BMP delta past the image");
        if (dy) {
          k += dy;
          row = rowPtr(k);
          if (!progress.Report(k)) return true;
        }
        break;
      }
      default: {  // literal run of v values, padded to an even byte count
        const size_t bytes = bits == 8 ? v : (v + 1u) / 2;
        // i is at most len here, since the loop condition covered both code bytes, so the
        // subtraction cannot wrap.
        if (bytes > len - i) {
          // Take what is there; the data ended early.
          for (size_t j = 0; j < (len - i) * (bits == 8 ? 1 : 2); ++j)
            put(bits == 8 ? d[i + j] : ((j & 1) ? (d[i + j / 2] & 0x0F) : (d[i + j / 2] >> 4)));
          return bad("insufficient BMP image data");
        }
        for (int j = 0; j < v && col < w; ++j)
          put(bits == 8 ? d[i + j] : ((j & 1) ? (d[i + j / 2] & 0x0F) : (d[i + j / 2] >> 4)));
        // Skips the whole literal even if the row was full, to stay in step with the codes: 5
        // four-bit pixels take 3 bytes plus 1 of padding.
        i += bytes + (bytes & 1);
        break;
      }
    }
  }
  // Ran out of data: complete when every row was ended.
  return k >= h ? true : bad("insufficient BMP image data");
}

// Same codes as above, but each value is a three-byte pixel copied straight into out, which must
// therefore hold 3 bytes per pixel.
bool BMPDecodeRLE24(const uint8_t* d, size_t len, TLXBitmap& out, bool topDown, TProgressRec& progress, std::string* error) {
  auto bad = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  const int w = out.Width(), h = out.Height();
  int k = 0, col = 0;
  size_t i = 0;
  auto rowPtr = [&](int kk) -> uint8_t* {
    return kk >= 0 && kk < h ? static_cast<uint8_t*>(out.GetScanline(topDown ? kk : h - 1 - kk)) : nullptr;
  };
  uint8_t* row = rowPtr(0);
  while (i < len && k < h) {
    const uint8_t n = d[i++];
    if (n > 0) {
      if (i + 3 > len) return bad("insufficient BMP image data");
      for (int j = 0; j < n && col < w; ++j, ++col) std::memcpy(row + col * 3, d + i, 3);
      i += 3;
      continue;
    }
    if (i >= len) break;
    const uint8_t v = d[i++];
    if (v == 0) {
      ++k;
      col = 0;
      row = rowPtr(k);
      if (!progress.Report(k)) return true;
    } else if (v == 1) {
      return k >= h - 1 ? true : bad("BMP data end before the last row");
    } else if (v == 2) {
      if (i + 2 > len) return bad("insufficient BMP image data");
      col += d[i];
      const int dy = d[i + 1];
      i += 2;
      if (col > w || k + dy > h) return bad("BMP delta past the image");
      k += dy;
      row = rowPtr(k);
    } else {
      const size_t bytes = (size_t)v * 3;
      if (bytes > len - i) return bad("insufficient BMP image data");
      // With w = 10, col = 8 and v = 5 only 2 pixels are kept, yet i moves on by 15 bytes and 1 of
      // padding.
      const int kept = std::min<int>(v, w - col);
      std::memcpy(row + col * 3, d + i, (size_t)kept * 3);
      col += kept;
      i += bytes + (bytes & 1);
    }
  }
  return k >= h ? true : bad("insufficient BMP image data");
}

namespace {
// Writes n pixels that form no run, in pieces of at most 255 because the count is one byte.
// Literal counts 1 and 2 would read as end of bitmap and delta, so such short pieces become runs
// instead.
void flushLiterals(const uint8_t* v, int from, int n, int bits, std::vector<uint8_t>& out) {
  while (n > 0) {
    const int c = n > 255 ? 255 : n;
    if (c == 1) {
      out.push_back(1);
      out.push_back(bits == 8 ? v[from] : uint8_t(v[from] << 4));
    } else if (c == 2) {
      if (bits == 8) {
        out.insert(out.end(), {1, v[from], 1, v[from + 1]});
      } else {
        // A four-bit run alternates its nibbles, so one run of 2 carries two different pixels.
        out.push_back(2);
        out.push_back(uint8_t((v[from] << 4) | (v[from + 1] & 0x0F)));
      }
    } else {
      out.push_back(0);
      out.push_back(uint8_t(c));
      size_t bytes = 0;
      if (bits == 8) {
        out.insert(out.end(), v + from, v + from + c);
        bytes = (size_t)c;
      } else {
        for (int j = 0; j < c; j += 2) {
          uint8_t b = uint8_t(v[from + j] << 4);
          if (j + 1 < c) b |= v[from + j + 1] & 0x0F;
          out.push_back(b);
          ++bytes;
        }
      }
      if (bytes & 1) out.push_back(0);
    }
    from += c;
    n -= c;
  }
}
}  // namespace

void BMPEncodeRLERow(const uint8_t* v, int w, int bits, std::vector<uint8_t>& out) {
  int L = 0, p = 0;
  while (p < w) {
    if (p - L > 255) {
      flushLiterals(v, L, p - L, bits, out);
      L = p;
    }
    // Two equal pixels already make a run; the pending literals from L to p must go out first to
    // keep the pixel order.
    if (p + 1 < w && v[p] == v[p + 1]) {
      flushLiterals(v, L, p - L, bits, out);
      int run = 1;
      while (p + run < w && run < 255 && v[p + run] == v[p]) ++run;
      out.push_back(uint8_t(run));
      out.push_back(bits == 8 ? v[p] : uint8_t((v[p] << 4) | (v[p] & 0x0F)));
      p += run;
      L = p;
    } else {
      ++p;
    }
  }
  flushLiterals(v, L, p - L, bits, out);
  out.push_back(0);
  out.push_back(0);
}
