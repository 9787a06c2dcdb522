/*
 * Walks the marker segments of a JPEG in memory up to the first scan, keeps the size, depth and
 * component count of the frame header, then searches backwards for the end-of-image marker. The
 * result struct is reset first and may be partly filled when the answer is false.
 */
#include "codecs/jpeg/jpeg_frame.h"

bool LXJpegScanFrame(const uint8_t* d, size_t n, TLXJpegFrame& f) {
  f = TLXJpegFrame{};
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  size_t p = 2;
  bool haveFrame = false;
  while (p + 4 <= n) {
    if (d[p] != 0xFF) return false;
    const uint8_t m = d[p + 1];
    if (m == 0xFF) { ++p; continue; }  // fill byte
    const size_t len = (size_t)d[p + 2] << 8 | d[p + 3];
    if (len < 2 || p + 2 + len > n) return false;
    const uint8_t* s = d + p + 4;
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      if (haveFrame || len < 8) return false;
      f.Precision = s[0];
      f.Height = s[1] << 8 | s[2];
      f.Width = s[3] << 8 | s[4];
      f.Components = s[5];
      f.Progressive = m == 0xC2;
      // The length covers 8 fixed bytes, its own two included, and 3 per component, so three
      // components need at least 17.
      if (len < 8 + 3u * f.Components) return false;
      haveFrame = true;
    } else if (m == 0xC3 || (m >= 0xC5 && m <= 0xCF && m != 0xC8)) {
      return false;  // lossless, hierarchical or arithmetic coding
    } else if (m == 0xDA) {
      break;
    }
    p += 2 + len;
  }
  if (!haveFrame || p + 4 > n || d[p + 1] != 0xDA) return false;
  if (f.Precision != 8 || f.Width <= 0 || f.Height <= 0) return false;
  if (f.Components != 1 && f.Components != 3 && f.Components != 4) return false;
  // The stream ends at its last end-of-image marker; bytes after it are not part of the image.
  for (size_t e = n; e >= p + 6; --e)
    if (d[e - 2] == 0xFF && d[e - 1] == 0xD9) {
      f.End = e;
      return true;
    }
  return false;
}
