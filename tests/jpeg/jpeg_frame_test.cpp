// The frame scan that decides whether a JPEG stream may be stored elsewhere as it is.
#include "codecs/jpeg/jpeg_frame.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(JpegFrame, KeepsWholeEightBitHuffmanStreamsOnly) {
  struct Case { const char* file; bool whole; int w, h, comps; bool progressive; };
  const Case cases[] = {
      {"jpeg/flower_exif.jpg", true, 480, 360, 3, false},
      {"jpeg/hopper_gray.jpg", true, 128, 128, 1, false},
      {"jpeg/app13-multiple_progressive.jpg", true, 256, 160, 3, true},
      {"jpeg/hippopotamus-sof-dht-swap.jpeg", true, 36, 28, 3, false},
      {"jpeg/hopper_16bit_qtables.jpg", true, 128, 128, 3, false},  // extended process, 8-bit samples
      {"jpeg/Channel_digital_image_CMYK_color_no_profile.jpg", true, 500, 333, 4, false},
      {"jpeg/monkey12_12bit.jpg", false, 0, 0, 0, false},      // 12-bit samples
      {"jpeg/testimgl_lossless.jpg", false, 0, 0, 0, false},   // lossless process
  };
  for (const Case& c : cases) {
    const auto d = readAll(CorpusPath(c.file));
    ASSERT_FALSE(d.empty()) << c.file;
    TLXJpegFrame f;
    ASSERT_EQ(LXJpegScanFrame(d.data(), d.size(), f), c.whole) << c.file;
    if (!c.whole) continue;
    EXPECT_EQ(f.Width, c.w) << c.file;
    EXPECT_EQ(f.Height, c.h) << c.file;
    EXPECT_EQ(f.Components, c.comps) << c.file;
    EXPECT_EQ(f.Progressive, c.progressive) << c.file;
    EXPECT_EQ(f.End, d.size()) << c.file;
  }
}

TEST(JpegFrame, DamagedOrPaddedStreams) {
  const auto d = readAll(CorpusPath("jpeg/flower_exif.jpg"));
  ASSERT_GT(d.size(), 1000u);
  TLXJpegFrame f;
  // Cut anywhere after the headers: no end-of-image marker, not whole.
  for (size_t cut : {d.size() - 2, d.size() / 2, (size_t)700}) EXPECT_FALSE(LXJpegScanFrame(d.data(), cut, f)) << cut;
  // Bytes after the end-of-image marker are left out.
  auto padded = d;
  padded.insert(padded.end(), 300, 0x55);
  ASSERT_TRUE(LXJpegScanFrame(padded.data(), padded.size(), f));
  EXPECT_EQ(f.End, d.size());
  // A segment length past the data, a missing start marker, a frame of height 0 (set by a later marker).
  auto longSeg = d;
  longSeg[4] = 0xFF;
  longSeg[5] = 0xF0;
  EXPECT_FALSE(LXJpegScanFrame(longSeg.data(), 1000, f));
  auto noSoi = d;
  noSoi[1] = 0xD9;
  EXPECT_FALSE(LXJpegScanFrame(noSoi.data(), noSoi.size(), f));
  size_t p = 2;  // the frame header, found segment by segment (an EXIF thumbnail holds another)
  while (p + 4 < d.size() && d[p + 1] != 0xC0) p += 2 + ((size_t)d[p + 2] << 8 | d[p + 3]);
  ASSERT_LT(p + 9, d.size());
  auto dnl = d;
  dnl[p + 5] = dnl[p + 6] = 0;
  EXPECT_FALSE(LXJpegScanFrame(dnl.data(), dnl.size(), f));
}

}  // namespace
