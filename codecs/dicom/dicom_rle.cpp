/*
 * Packs and unpacks run-length coded frames in which each byte position of each sample forms its
 * own segment, most significant byte first. A 64-byte header holds the segment count and 15
 * offsets, all little endian and relative to the frame start. The decoder spreads each segment
 * over interleaved pixels; the encoder gathers it back row by row through encodeRow.
 */
#include "codecs/dicom/dicom_rle.h"
#include "platform/byte_view.h"
#include <cstring>

namespace {
// Overwrites four bytes that must already exist in v.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
  v[at + 2] = uint8_t(x >> 16);
  v[at + 3] = uint8_t(x >> 24);
}

// PackBits-style row coding: replicate runs of 2+ bytes where they pay, literal runs otherwise.
void encodeRow(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
    if (run >= 2) {
      // Read as a signed byte this is 1 - run: 2 gives 255 (-1), 128 gives 129 (-127). The no-op
      // code 128 cannot arise.
      out.push_back(uint8_t(257 - run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    // A literal ends before the next equal pair: A B C C becomes literal A B, then a run of C.
    size_t j = i + 1;
    while (j < n && j - i < 128 && !(j + 1 < n && p[j] == p[j + 1])) ++j;
    out.push_back(uint8_t(j - i - 1));
    out.insert(out.end(), p + i, p + j);
    i = j;
  }
}
}  // namespace

bool LXDicomRLEDecode(const uint8_t* data, size_t size, int width, int height, int samples, int bytesPerSample,
                      std::vector<uint8_t>& out, std::string* why) {
  auto fail = [&](const char* w) { if (why) *why = w; return false; };
  const size_t pixels = (size_t)width * (size_t)height;
  const int planes = samples * bytesPerSample;
  // Zeroed first, so pixels that a short or skipped segment does not reach stay 0.
  out.assign(pixels * (size_t)planes, 0);
  if (size < 64) return fail("RLE header missing");
  uint32_t count = LXLE32(data);
  if (count == 0 || count > 15) return fail("RLE segment count out of range");
  if ((int)count < planes) return fail("RLE frame has too few segments");
  uint32_t offs[16];
  for (int i = 0; i < 15; ++i) offs[i] = LXLE32(data + 4 + 4 * i);
  bool ok = true;
  for (int s = 0; s < planes; ++s) {
    size_t begin = offs[s], end = (s + 1 < (int)count) ? offs[s + 1] : size;
    // A segment with bad bounds is skipped; the others are still decoded, though the result is
    // false.
    if (begin < 64 || begin > size || end > size || end < begin) { ok = false; continue; }
    // Segment s holds byte (bytesPerSample - 1 - s % bps) of sample s / bps.
    const int sample = s / bytesPerSample, byteIndex = bytesPerSample - 1 - s % bytesPerSample;
    // For 16-bit RGB, segment 3 is the high byte of sample 1: offset 3, stride 6.
    uint8_t* dst = out.data() + (size_t)sample * (size_t)bytesPerSample + (size_t)byteIndex;
    const size_t stride = (size_t)planes;
    size_t o = 0, i = begin;
    while (o < pixels && i < end) {
      int8_t n = (int8_t)data[i++];
      if (n >= 0) {
        size_t cnt = (size_t)n + 1;
        if (i + cnt > end) cnt = end - i;
        for (size_t k = 0; k < cnt && o < pixels; ++k) dst[(o++) * stride] = data[i + k];
        i += cnt;
      } else if (n != -128) {
        if (i >= end) break;
        // Code 254 is -2, so the next byte is written 3 times.
        size_t cnt = (size_t)(1 - n);
        uint8_t b = data[i++];
        for (size_t k = 0; k < cnt && o < pixels; ++k) dst[(o++) * stride] = b;
      }
    }
    if (o < pixels) ok = false;
  }
  return ok ? true : fail("RLE segment shorter than the frame");
}

void LXDicomRLEEncode(const uint8_t* pixels, int width, int height, int samples, int bytesPerSample,
                      std::vector<uint8_t>& out) {
  const int planes = samples * bytesPerSample;
  const size_t start = out.size();
  // The frame is appended to out. Zero filling also clears the offsets of unused segments.
  out.resize(start + 64, 0);
  put32(out, start, (uint32_t)planes);
  std::vector<uint8_t> row((size_t)width);
  const size_t stride = (size_t)planes;
  for (int s = 0; s < planes; ++s) {
    put32(out, start + 4 + 4 * (size_t)s, uint32_t(out.size() - start));
    const int sample = s / bytesPerSample, byteIndex = bytesPerSample - 1 - s % bytesPerSample;
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = pixels + ((size_t)y * (size_t)width * stride) + (size_t)sample * (size_t)bytesPerSample +
                           (size_t)byteIndex;
      for (int x = 0; x < width; ++x) row[(size_t)x] = src[(size_t)x * stride];
      // Rows are coded one at a time, so no run crosses a row end.
      encodeRow(row.data(), row.size(), out);
    }
    // Keeps the next segment's offset even; the decoder skips this code.
    if ((out.size() - start) & 1) out.push_back(0x80);  // a no-op code pads to an even length
  }
}
