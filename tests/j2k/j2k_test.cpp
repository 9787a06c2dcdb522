// JPEG 2000 through OpenJPEG: what we write losslessly, opj_decompress reads back with the
// same pixels; what opj_compress writes, we read as opj_decompress does.
#include "codecs/codec_api.h"
#include "codecs/j2k/j2k_codec.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace lxtest;

namespace {

// Fills every byte of each row, so 16-bit samples vary in both of their bytes and a lost low byte
// would show. The values depend only on the position: for y = 1, i = 8 the sum is 296 + 11 = 307,
// XOR 1 gives 306, stored as 50.
void Pattern(TLXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* r = static_cast<uint8_t*>(b.GetScanline(y));
    for (int64_t i = 0; i < (int64_t)b.Width() * b.BitCount() / 8; ++i) r[i] = uint8_t((i * 37 + y * 11) ^ (i >> 3));
  }
}

// Adds the codec's message as a test failure, so callers need only assert the result. The stream
// ends with the function, before a tool or Read() opens the file.
bool Write(const std::string& path, TLXBitmap& b, TIOParams& p, bool jp2) {
  TLXFileStream s(path, fmCreate);
  TLXLocalProgress pr;
  bool ok = J2KWriteImage(s, b, p, pr.rec, jp2);
  if (!ok) ADD_FAILURE() << pr.error;
  return ok;
}

// A read that was aborted counts as failed even if the codec returned true. The jp2 flag must
// match how the file was written: boxed file or bare code stream.
bool Read(const std::string& path, TLXBitmap& b, TIOParams& p, bool jp2, std::string* err = nullptr) {
  TLXFileStream s(path, fmOpenRead);
  TLXLocalProgress pr;
  bool ok = J2KReadImage(s, b, p, pr.rec, false, jp2) && !pr.aborting;
  if (err) *err = pr.error;
  return ok;
}

// Compares a bitmap with a PNM written by opj_decompress (8- or 16-bit, stored order R, G, B).
int64_t DiffPnm(TLXBitmap& b, const Pnm& ref) {
  // A size mismatch gives -1, which can never pass as the 0 that callers expect. Otherwise the
  // result is the number of differing samples.
  if (b.Width() != ref.width || b.Height() != ref.height) return -1;
  int64_t n = 0;
  for (int y = 0; y < ref.height; ++y) {
    auto* r = static_cast<const uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < ref.width; ++x) {
      uint16_t v[3];
      switch (b.PixelFormat()) {
        // 24-bit rows are stored blue first and are turned round here, whereas 48-bit rows are
        // already in red, green, blue order and are copied as they are.
        case lx24RGB: v[0] = r[x * 3 + 2], v[1] = r[x * 3 + 1], v[2] = r[x * 3]; break;
        case lx48RGB: std::memcpy(v, r + x * 6, 6); break;
        case lx16g: std::memcpy(v, r + x * 2, 2); break;
        default: v[0] = r[x]; break;
      }
      // Gray formats fill only v[0], so a gray bitmap must be compared with a one-channel
      // reference.
      for (int c = 0; c < ref.channels; ++c) n += v[c] != ref.at(x, y, c);
    }
  }
  return n;
}

TEST(J2K, LosslessWriteReadByOpjDecompress) {
  if (!HaveTool("opj_decompress")) GTEST_SKIP();
  for (TLXPixelFormat pf : {lx24RGB, lx8g, lx48RGB, lx16g}) {
    for (bool jp2 : {true, false}) {
      TLXBitmap b(61, 37, pf);
      Pattern(b);
      TIOParams p;
      p.Lossless = true;
      p.J2000_ColorSpace = (pf == lx8g || pf == lx16g) ? ioJ2000_GRAYLEV : ioJ2000_RGB;
      const std::string f = Scratch(jp2 ? "t.jp2" : "t.j2k");
      const bool gray = pf == lx8g || pf == lx16g;
      // The output extension tells opj_decompress which kind of PNM to write, and it must suit the
      // channel count.
      const std::string out = Scratch(gray ? "t.pgm" : "t.ppm");
      ASSERT_TRUE(Write(f, b, p, jp2));
      ASSERT_EQ(RunCmd("opj_decompress -quiet -i " + f + " -o " + out + " >/dev/null 2>&1"), 0) << LXPixelFormatName(pf);
      Pnm ref;
      ASSERT_TRUE(ReadPnm(out, ref));
      // The foreign decoder is checked before our own reader, since a mistake shared by our writer
      // and reader would cancel out in a round trip.
      EXPECT_EQ(DiffPnm(b, ref), 0) << LXPixelFormatName(pf) << (jp2 ? " jp2" : " j2k");
      TLXBitmap back;
      TIOParams q;
      ASSERT_TRUE(Read(f, back, q, jp2));
      EXPECT_TRUE(back.Equals(b)) << LXPixelFormatName(pf);
      EXPECT_EQ(q.ImageCount, 1);
      EXPECT_EQ(q.BitsPerSample, (pf == lx48RGB || pf == lx16g) ? 16 : 8);
      EXPECT_EQ(q.J2000_ColorSpace, gray ? ioJ2000_GRAYLEV : ioJ2000_RGB);
    }
  }
}

TEST(J2K, ReadsWhatOpjCompressWrites) {
  if (!HaveTool("opj_compress") || !HaveTool("opj_decompress")) GTEST_SKIP();
  // A source image written as PPM, compressed lossy by opj_compress, decoded by both.
  const std::string ppm = Scratch("src.ppm"), jp2 = Scratch("src.jp2"), ref = Scratch("ref.ppm");
  {
    std::string hdr = "P6\n45 29\n255\n";
    std::vector<uint8_t> d(hdr.begin(), hdr.end());
    // The remainder keeps samples at 250 or below, within the 255 the header declares. The count
    // is 45 * 29 * 3 = 3915 bytes.
    for (int i = 0; i < 45 * 29 * 3; ++i) d.push_back(uint8_t(i * 13 % 251));
    WriteBytes(ppm, d);
  }
  ASSERT_EQ(RunCmd("opj_compress -i " + ppm + " -o " + jp2 + " -r 20 -n 4 >/dev/null 2>&1"), 0);
  ASSERT_EQ(RunCmd("opj_decompress -i " + jp2 + " -o " + ref + " >/dev/null 2>&1"), 0);
  TLXBitmap b;
  TIOParams p;
  ASSERT_TRUE(Read(jp2, b, p, true));
  Pnm r;
  ASSERT_TRUE(ReadPnm(ref, r));
  // The compression is lossy, but both sides decode the same file, so the two results can be held
  // to exact equality. The source picture is not part of the comparison.
  EXPECT_EQ(DiffPnm(b, r), 0);
  // The registered codec finds it by content.
  TLXFileStream s(jp2, fmOpenRead);
  // The two codecs must not claim each other's data: a boxed JP2 file is not a bare code stream.
  EXPECT_TRUE(LXFindCodec(fmtJP2)->Try(s));
  EXPECT_FALSE(LXFindCodec(fmtJ2K)->Try(s));
}

TEST(J2K, LossyRateMakesSmallerFilesAndAlphaSurvives) {
  TLXBitmap b(64, 64, lx24RGB);
  for (int y = 0; y < 64; ++y) {
    auto* r = static_cast<uint8_t*>(b.GetScanline(y));
    // A smooth gradient apart from the wrap at 256; the largest sum is 191 + 126 = 317, stored as
    // 61.
    for (int x = 0; x < 64 * 3; ++x) r[x] = uint8_t(x + y * 2);
  }
  TIOParams lossless, lossy;
  lossless.Lossless = true;
  lossy.J2000_Rate = 0.05;
  const std::string a = Scratch("a.jp2"), c = Scratch("c.jp2");
  ASSERT_TRUE(Write(a, b, lossless, true));
  ASSERT_TRUE(Write(c, b, lossy, true));
  EXPECT_LT(std::filesystem::file_size(c), std::filesystem::file_size(a));
  TLXBitmap back;
  TIOParams q;
  ASSERT_TRUE(Read(c, back, q, true));
  EXPECT_EQ(back.Width(), 64);

  b.AlphaChannel()->Fill(77);
  // Overwrites the earlier lossless file, whose size has already been compared.
  ASSERT_TRUE(Write(a, b, lossless, true));
  TLXBitmap ba;
  TIOParams qa;
  ASSERT_TRUE(Read(a, ba, qa, true));
  // The assertion guards the dereference on the next line in case no alpha came back.
  ASSERT_TRUE(ba.AlphaChannelOpt());
  EXPECT_EQ(static_cast<const uint8_t*>(ba.AlphaChannelOpt()->GetScanline(10))[10], 77);
  EXPECT_TRUE(ba.Equals(b));
}

TEST(J2K, DamagedDataFailsWithReason) {
  TLXBitmap b(40, 40, lx24RGB);
  Pattern(b);
  TIOParams p;
  p.Lossless = true;
  const std::string f = Scratch("d.j2k");
  ASSERT_TRUE(Write(f, b, p, false));
  auto data = ReadBytes(f);
  // Two lengths too short for an image, and one that cuts through the data.
  for (size_t len : {size_t(4), size_t(20), data.size() / 2}) {
    TLXMemoryStream s(data.data(), (int64_t)len);
    TLXBitmap out;
    TIOParams q;
    TLXLocalProgress pr;
    bool ok = J2KReadImage(s, out, q, pr.rec, false, false);
    // The half file may either decode in part or fail, so only a failure is examined, and it must
    // carry a message.
    if (!ok) {
      EXPECT_FALSE(pr.error.empty());
    }
    // Picks out the lengths 4 and 20, for which failure is required.
    if (len < 40) {
      EXPECT_FALSE(ok);
    }
  }
  std::vector<uint8_t> junk(200, 0x33);
  TLXMemoryStream s(junk.data(), (int64_t)junk.size());
  TLXBitmap out;
  TIOParams q;
  TLXLocalProgress pr;
  EXPECT_FALSE(J2KReadImage(s, out, q, pr.rec, false, true));
  EXPECT_FALSE(pr.error.empty());
}

}  // namespace
