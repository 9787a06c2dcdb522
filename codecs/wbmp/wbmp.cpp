/*
 * Converts between a stream and a 1-bit bitmap. The header is one multi-byte type, one fixed byte
 * and two multi-byte sizes. WBMPReadImage checks it, fills params, stops there if only parameters
 * are wanted, and otherwise reads the rows straight into the bitmap. WBMPWriteImage goes the other
 * way, taking its rows from a converted view of the image.
 */
#include "codecs/wbmp/wbmp.h"
#include "codecs/common/rows_as.h"
#include <vector>

namespace {

// A multi-byte integer: seven bits per byte, high bit set on all but the last.
bool readMB(TLXStream& s, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 5; ++i) {
    uint8_t b;
    if (!s.ReadExact(&b, 1)) return false;
    // Tested before the shift: a value above 0x1FFFFFF would lose its top bits when moved up by
    // seven.
    if (v > (0xFFFFFFFFu >> 7)) return false;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Groups are collected lowest first and pushed in reverse: 300 gives 0x2C, 0x02 and goes out as
// 0x82, 0x2C. Zero still yields one byte.
void putMB(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do { tmp[n++] = uint8_t(v & 0x7F); v >>= 7; } while (v);
  while (n--) out.push_back(uint8_t(tmp[n] | (n ? 0x80 : 0)));
}

}  // namespace

bool WBMPReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  uint32_t type, w, h;
  uint8_t fix;
  if (!readMB(s, type) || type != 0 || !s.ReadExact(&fix, 1) || (fix & 0x9F) || !readMB(s, w) || !readMB(s, h)) {
    pr.Fail("not a wireless bitmap of type 0");
    return false;
  }
  std::string why;
  if (!LXCheckImageSize(w, h, &why)) { pr.Fail(why, LXImageSizeResult(w, h)); return false; }
  params.Width = params.OriginalWidth = int(w);
  params.Height = params.OriginalHeight = int(h);
  params.ImageCount = 1;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  if (paramsOnly) return true;
  const int64_t rowBytes = (int64_t(w) + 7) / 8;
  // Refuses a short file before memory is taken for it. 100 x 80 pixels need 1040 bytes, and fewer
  // than 131 fail here; smaller gaps show up in the row loop.
  if (s.Remaining() < rowBytes * h / 8 + 1) { pr.Fail("the wireless bitmap data are far too short for the image size", TLXResult::Incomplete); return false; }
  if (!bmp.Allocate(int(w), int(h), lx1g)) { pr.Fail("cannot allocate the wireless bitmap", TLXResult::NoMemory); return false; }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(int(y)));
    if (!s.ReadExact(row, rowBytes)) { pr.Fail("the wireless bitmap data end before the last row", TLXResult::Incomplete); return false; }
    if (!pr.Report(100.0 * (y + 1) / h)) return false;
  }
  return true;
}

bool WBMPWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  if (bmp.IsEmpty()) { pr.Fail("nothing to write"); return false; }
  TLXRowsAs rows(bmp, lx1g);
  if (!rows.Ok()) { pr.Fail("cannot convert the image"); return false; }
  std::vector<uint8_t> head{0, 0};
  putMB(head, uint32_t(bmp.Width()));
  putMB(head, uint32_t(bmp.Height()));
  if (!s.WriteAll(head.data(), (int64_t)head.size())) { pr.Fail("cannot write the file"); return false; }
  const int64_t rowBytes = (int64_t(bmp.Width()) + 7) / 8;
  for (int y = 0; y < bmp.Height(); ++y) {
    if (!s.WriteAll(rows.Row(y), rowBytes)) { pr.Fail("cannot write the file"); return false; }
    if (!pr.Report(100.0 * (y + 1) / bmp.Height())) return false;
  }
  return true;
}
