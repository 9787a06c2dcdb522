// The memory-level JPEG API that TIFF, DICOM, PDF and PostScript use: decoding equals djpeg,
// tables streams, forced component interpretation, truncation and bad data, encoding.
#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/jpeg/jpeg_mem.h"
#include "model/convert.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace lxtest;

namespace {

// Reallocates b and fills it with a smooth ramp per channel, which JPEG codes with little loss.
// The std::max calls avoid a division by zero for an image one pixel wide or high.
TLXBitmap& Gradient(TLXBitmap& b, int w, int h) {
  b.Allocate(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      r[x * 3] = uint8_t(x * 255 / std::max(1, w - 1));        // blue
      r[x * 3 + 1] = uint8_t(y * 255 / std::max(1, h - 1));    // green
      // The largest x + y is w + h - 2, so the ramp ends at 255: for 67 x 41 that is 106 * 255 /
      // 106.
      r[x * 3 + 2] = uint8_t((x + y) * 255 / std::max(1, w + h - 2));  // red
    }
  }
  return b;
}

// Peak signal-to-noise ratio in decibels over the raw bytes. The loops follow the size of a, so b
// must have at least that size and the same pixel format.
double Psnr(TLXBitmap& a, TLXBitmap& b) {
  double se = 0;
  int64_t n = 0;
  for (int y = 0; y < a.Height(); ++y) {
    auto* p = static_cast<const uint8_t*>(a.GetScanline(y));
    auto* q = static_cast<const uint8_t*>(b.GetScanline(y));
    // The second bound stops at the last pixel byte, so that row padding does not enter the sum. n
    // counts the compared bytes over the whole image.
    for (int64_t i = 0; i < a.RowLen() && i < (int64_t)a.Width() * a.BitCount() / 8; ++i, ++n) se += (p[i] - q[i]) * (p[i] - q[i]);
  }
  // Equal images would divide by zero and get 99 instead. For scale, a mean squared error of 65
  // gives about 30 dB and one of 6.5 about 40 dB.
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / se);
}

// One run of the decoder against djpeg. scale is the denominator of the reduction, and dct is the
// word passed to djpeg's -dct switch.
struct DjpegCase {
  const char* file;
  int scale;
  const char* dct;
};

class JpegMemVsDjpeg : public ::testing::TestWithParam<DjpegCase> {};

TEST_P(JpegMemVsDjpeg, DecodeEqualsDjpeg) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
  const DjpegCase& c = GetParam();
  auto data = ReadBytes(CorpusPath(c.file));
  ASSERT_FALSE(data.empty());
  TLXJpegDecodeOptions opt;
  opt.Scale = c.scale;
  opt.NativePixelFormat = true;  // gray stays gray, as djpeg writes it
  // The djpeg word and the library constant must name the same transform, because the comparison
  // below allows no difference. A word other than fast or float falls to the slow integer method.
  opt.DCTMethod = std::string(c.dct) == "fast" ? ioJPEG_IFAST : std::string(c.dct) == "float" ? ioJPEG_FLOAT : ioJPEG_ISLOW;
  TLXBitmap bmp;
  TLXLocalProgress pr;
  TLXJpegImageInfo info;
  ASSERT_TRUE(LXJpegDecodeMem(data.data(), data.size(), bmp, opt, &info, pr.rec)) << pr.error;
  std::string out = Scratch(std::string("dj_") + std::to_string(c.scale) + c.dct + ".pnm");
  std::string cmd = "djpeg -dct " + std::string(c.dct) + " -scale 1/" + std::to_string(c.scale) + " -pnm -outfile " + out +
                    " '" + CorpusPath(c.file) + "' 2>/dev/null";
  ASSERT_EQ(RunCmd(cmd), 0) << cmd;
  Pnm ref;
  ASSERT_TRUE(ReadPnm(out, ref));
  EXPECT_EQ(bmp.Width(), ref.width);
  EXPECT_EQ(bmp.Height(), ref.height);
  // Exact equality is asked for, so scale, transform and gray handling must be the same on both
  // sides.
  EXPECT_EQ(CountDiffs(bmp, ref), 0) << c.file << " 1/" << c.scale;
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, JpegMemVsDjpeg,
    ::testing::Values(DjpegCase{"jpeg/testorig.jpg", 1, "int"}, DjpegCase{"jpeg/testorig.jpg", 2, "int"},
                      DjpegCase{"jpeg/testorig.jpg", 4, "int"}, DjpegCase{"jpeg/testorig.jpg", 8, "int"},
                      DjpegCase{"jpeg/testorig.jpg", 1, "fast"}, DjpegCase{"jpeg/testorig.jpg", 1, "float"},
                      DjpegCase{"jpeg/peacock.s1x3.jpeg", 1, "int"}, DjpegCase{"jpeg/peacock.s2x1-422.jpeg", 2, "int"},
                      DjpegCase{"jpeg/peacock.s-very-weird.jpeg", 1, "int"},
                      DjpegCase{"jpeg/peacock.progressive.jpeg", 4, "int"},
                      DjpegCase{"jpeg/hopper_gray.jpg", 1, "int"}, DjpegCase{"jpeg/hopper_gray.jpg", 8, "int"},
                      DjpegCase{"jpeg/testimgari_arithmetic.jpg", 1, "int"},
                      DjpegCase{"jpeg/pil_sample_rgb_adobe_restart.jpg", 1, "int"}),
    [](const auto& i) {
      // stem() drops just the last extension, so peacock.s1x3.jpeg at full scale gives
      // peacock.s1x3_1int, and the loop below turns the dot into an underscore as GoogleTest
      // requires. The cast is needed because isalnum is undefined for negative values.
      std::string n = std::filesystem::path(i.param.file).stem().string() + "_" + std::to_string(i.param.scale) + i.param.dct;
      for (auto& ch : n) if (!isalnum((unsigned char)ch)) ch = '_';
      return n;
    });

TEST(JpegMem, EncodeDecodeRoundTripPerSubsampling) {
  TLXBitmap src;
  // With 2x2 subsampling an MCU covers 16 x 16 pixels, so 67 x 41 takes 5 x 3 of them, and the
  // last column and row are partly filled.
  Gradient(src, 67, 41);  // odd sizes: partial MCUs
  for (auto sub : {ioJPEG_NONE, ioJPEG_MEDIUM, ioJPEG_HIGH}) {
    TLXJpegEncodeOptions eo;
    eo.Quality = 95;
    eo.Subsampling = sub;
    std::vector<uint8_t> jpg;
    TLXLocalProgress pe;
    ASSERT_TRUE(LXJpegEncodeMem(src, eo, jpg, pe.rec)) << pe.error;
    TLXJpegImageInfo info;
    ASSERT_TRUE(LXJpegReadInfoMem(jpg.data(), jpg.size(), info));
    // Luma factors are 1x1 without subsampling, 2x1 for medium and 2x2 for high. Chroma stays at
    // 1.
    const int wantH = sub == ioJPEG_NONE ? 1 : 2, wantV = sub == ioJPEG_HIGH ? 2 : 1;
    EXPECT_EQ(info.HSampling[0], wantH);
    EXPECT_EQ(info.VSampling[0], wantV);
    EXPECT_EQ(info.HSampling[1], 1);
    // A JPEG stream does not store its quality setting, so it has to be worked out from the
    // quantisation tables and may be off by one.
    EXPECT_NEAR(info.Quality, 95, 1);
    TLXBitmap back;
    TLXLocalProgress pd;
    ASSERT_TRUE(LXJpegDecodeMem(jpg.data(), jpg.size(), back, {}, nullptr, pd.rec)) << pd.error;
    ASSERT_EQ(back.Width(), 67);
    ASSERT_EQ(back.Height(), 41);
    EXPECT_GT(Psnr(src, back), 30.0) << "subsampling " << sub;
  }
}

TEST(JpegMem, AbbreviatedStreamWithTablesDecodesLikeFullStream) {
  TLXBitmap src;
  Gradient(src, 32, 16);
  TLXJpegEncodeOptions eo;
  eo.Quality = 75;
  std::vector<uint8_t> full, abbrev, tables;
  TLXLocalProgress p1, p2;
  ASSERT_TRUE(LXJpegEncodeMem(src, eo, full, p1.rec));
  eo.WriteTables = false;
  eo.WriteJFIF = false;
  ASSERT_TRUE(LXJpegEncodeMem(src, eo, abbrev, p2.rec));
  // The tables must come from the same options as the abbreviated stream. Tables for another
  // quality would still decode but scale the coefficients wrongly.
  ASSERT_TRUE(LXJpegEncodeTables(eo, tables));
  EXPECT_LT(abbrev.size() + 200, full.size());  // no DQT/DHT inside
  ASSERT_GE(tables.size(), 4u);
  // A tables stream is framed like an image, with a start marker at the front and an end marker in
  // the last two bytes.
  EXPECT_EQ(tables[1], 0xD8);
  EXPECT_EQ(tables[tables.size() - 1], 0xD9);

  TLXBitmap a, b;
  TLXLocalProgress d1, d2, d3;
  ASSERT_TRUE(LXJpegDecodeMem(full.data(), full.size(), a, {}, nullptr, d1.rec));
  TLXJpegDecodeOptions withTables;
  withTables.Tables = tables.data();
  withTables.TablesSize = tables.size();
  ASSERT_TRUE(LXJpegDecodeMem(abbrev.data(), abbrev.size(), b, withTables, nullptr, d2.rec)) << d2.error;
  // Both streams hold the same coefficients, so the result must match bit for bit and not just
  // closely.
  EXPECT_TRUE(a.Equals(b));
  TLXBitmap c;
  EXPECT_FALSE(LXJpegDecodeMem(abbrev.data(), abbrev.size(), c, {}, nullptr, d3.rec));  // tables missing
  EXPECT_FALSE(d3.error.empty());
}

TEST(JpegMem, ForcedComponentsOverrideTheStream) {
  TLXBitmap src;
  Gradient(src, 16, 16);
  TLXJpegEncodeOptions eo;
  eo.Quality = 100;
  eo.ColorSpace = ioJPEG_RGB;
  // A JFIF header declares YCbCr and would contradict the RGB samples, so it is left out.
  eo.WriteJFIF = false;
  std::vector<uint8_t> jpg;
  TLXLocalProgress p;
  ASSERT_TRUE(LXJpegEncodeMem(src, eo, jpg, p.rec));
  TLXJpegImageInfo info;
  ASSERT_TRUE(LXJpegReadInfoMem(jpg.data(), jpg.size(), info));
  EXPECT_EQ(info.ColorSpace, ioJPEG_RGB);
  TLXBitmap asRgb, asYcc;
  TLXJpegDecodeOptions o;
  TLXLocalProgress d1, d2;
  ASSERT_TRUE(LXJpegDecodeMem(jpg.data(), jpg.size(), asRgb, o, nullptr, d1.rec));
  EXPECT_GT(Psnr(src, asRgb), 40.0);
  // The forced interpretation must win over the RGB that the stream was recognised as just above.
  o.Components = lxjcYCbCr;
  ASSERT_TRUE(LXJpegDecodeMem(jpg.data(), jpg.size(), asYcc, o, nullptr, d2.rec));
  EXPECT_LT(Psnr(src, asYcc), 20.0);  // RGB samples taken as YCbCr give other colours
}

TEST(JpegMem, CmykNativeAndConverted) {
  TLXBitmap cmyk(8, 8, lxCMYK);
  for (int y = 0; y < 8; ++y) {
    auto* r = static_cast<uint8_t*>(cmyk.GetScanline(y));
    for (int x = 0; x < 8; ++x) {
      r[x * 4] = 255; r[x * 4 + 1] = 128; r[x * 4 + 2] = 0; r[x * 4 + 3] = 255;  // inverted: no cyan, half magenta, full yellow
    }
  }
  // The same inks go through plain CMYK and through YCbCrK, and both must come back with the same
  // values.
  for (auto cs : {ioJPEG_CMYK, ioJPEG_YCbCrK}) {
    TLXJpegEncodeOptions eo;
    eo.Quality = 100;
    eo.ColorSpace = cs;
    std::vector<uint8_t> jpg;
    TLXLocalProgress p;
    ASSERT_TRUE(LXJpegEncodeMem(cmyk, eo, jpg, p.rec));
    TLXJpegImageInfo info;
    ASSERT_TRUE(LXJpegReadInfoMem(jpg.data(), jpg.size(), info));
    EXPECT_EQ(info.ColorSpace, cs);
    EXPECT_TRUE(info.HasAdobe);
    TLXBitmap nat, rgb;
    TLXJpegDecodeOptions o;
    o.NativePixelFormat = true;
    TLXLocalProgress d1, d2;
    ASSERT_TRUE(LXJpegDecodeMem(jpg.data(), jpg.size(), nat, o, nullptr, d1.rec));
    ASSERT_EQ(nat.PixelFormat(), lxCMYK);
    auto* r = static_cast<const uint8_t*>(nat.GetScanline(4));
    // Bytes 16 to 19 are the four inks of pixel 4, at four bytes a pixel. They must return still
    // inverted, as they were stored in the source.
    EXPECT_NEAR(r[16], 255, 2);
    EXPECT_NEAR(r[17], 128, 2);
    EXPECT_NEAR(r[18], 0, 2);
    EXPECT_NEAR(r[19], 255, 2);
    // Default options convert to RGB, unlike the native decode above.
    ASSERT_TRUE(LXJpegDecodeMem(jpg.data(), jpg.size(), rgb, {}, nullptr, d2.rec));
    ASSERT_EQ(rgb.PixelFormat(), lx24RGB);
    TRGB c = rgb.GetPixelRGB(4, 4);
    const TRGB want = LXCMYKToColor(TCMYK{255, 128, 0, 255});  // the model's own CMYK rule
    EXPECT_NEAR(c.r, want.r, 4);
    EXPECT_NEAR(c.g, want.g, 4);
    EXPECT_NEAR(c.b, want.b, 4);
  }
}

TEST(JpegMem, TruncatedDataKeepsRowsAndFails) {
  auto data = ReadBytes(CorpusPath("jpeg/testorig.jpg"));
  ASSERT_FALSE(data.empty());
  for (size_t len : {data.size() / 2, data.size() - 100}) {
    TLXBitmap bmp;
    TLXLocalProgress pr;
    TLXJpegImageInfo info;
    // Lost image data is a failure even though the bitmap is filled. Callers have to look at the
    // result and info.Truncated, not at the bitmap size.
    EXPECT_FALSE(LXJpegDecodeMem(data.data(), len, bmp, {}, &info, pr.rec));
    EXPECT_TRUE(pr.aborting);
    EXPECT_NE(pr.error.find("truncated"), std::string::npos) << pr.error;
    EXPECT_TRUE(info.Truncated);
    EXPECT_EQ(bmp.Width(), 227);  // what was decoded stays
    EXPECT_EQ(bmp.Height(), 149);
  }
  // Only the end marker missing is a complete image.
  TLXBitmap bmp;
  TLXLocalProgress pr;
  // The last two bytes are the end marker, so no coefficients are lost here, in contrast to the
  // cut of 100 bytes above.
  EXPECT_TRUE(LXJpegDecodeMem(data.data(), data.size() - 2, bmp, {}, nullptr, pr.rec)) << pr.error;
}

TEST(JpegMem, RowLimitAndAbort) {
  auto data = ReadBytes(CorpusPath("jpeg/testorig.jpg"));
  TLXJpegDecodeOptions o;
  o.RowLimit = 10;
  TLXBitmap bmp;
  TLXLocalProgress pr;
  ASSERT_TRUE(LXJpegDecodeMem(data.data(), data.size(), bmp, o, nullptr, pr.rec)) << pr.error;
  // Stopping at the row limit is a success, and the bitmap has the limited height instead of the
  // 149 rows of the file.
  EXPECT_EQ(bmp.Height(), 10);

  TLXBitmap b2;
  TLXLocalProgress ab;
  // The callback cancels by setting the flag during the decode. One of the 149 rows is worth 100 /
  // 149, about 0.67 percent, so 20 percent falls near row 30, well before the end.
  ab.rec.OnProgress = [&](void*, int per) { if (per >= 20) ab.aborting = true; };
  ab.rec.per1 = 100.0 / 149;
  TLXJpegDecodeOptions o2;
  o2.ReportProgress = true;
  EXPECT_FALSE(LXJpegDecodeMem(data.data(), data.size(), b2, o2, nullptr, ab.rec));
}

TEST(JpegMem, GarbageFailsWithReason) {
  std::vector<uint8_t> junk(1000, 0x5A);
  const uint8_t soiOnly[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03};
  // Three kinds of bad input: bytes without a start marker, a stream that ends inside its frame
  // header, and a null pointer with length zero. Each must fail with a message.
  for (auto [p, n] : {std::pair<const uint8_t*, size_t>{junk.data(), junk.size()}, {soiOnly, sizeof soiOnly}, {nullptr, 0}}) {
    TLXBitmap bmp;
    TLXLocalProgress pr;
    EXPECT_FALSE(LXJpegDecodeMem(p, n, bmp, {}, nullptr, pr.rec));
    EXPECT_TRUE(pr.aborting);
    EXPECT_FALSE(pr.error.empty());
  }
}

TEST(JpegMem, IccProfileChunksRoundTrip) {
  std::vector<uint8_t> icc(150000);
  // i * 7 alone repeats after 256 bytes. The second term shifts the pattern every 512 bytes, so
  // that misplaced or swapped chunks show up in the comparison.
  for (size_t i = 0; i < icc.size(); ++i) icc[i] = uint8_t(i * 7 + (i >> 9));
  TLXBitmap src;
  Gradient(src, 8, 8);
  TLXJpegEncodeOptions eo;
  eo.ICCProfile = icc;
  std::vector<uint8_t> jpg;
  TLXLocalProgress p;
  ASSERT_TRUE(LXJpegEncodeMem(src, eo, jpg, p.rec));
  if (HaveTool("djpeg")) {
    std::string in = Scratch("icc.jpg"), out = Scratch("icc.icc");
    WriteBytes(in, jpg);
    ASSERT_EQ(RunCmd("djpeg -icc " + out + " -outfile /dev/null " + in + " 2>/dev/null"), 0);
    EXPECT_EQ(ReadBytes(out), icc);
  }
  std::vector<std::vector<uint8_t>> chunks;
  // A marker segment holds at most 65533 bytes after its length field, and 14 of them go to the
  // ICC chunk header, which leaves 65519. 150000 bytes split into 65519, 65519 and 18962.
  ASSERT_TRUE(LXJpegSplitICC(icc, 65519, chunks));
  EXPECT_EQ(chunks.size(), 3u);
  TLXMarkerList ml;
  // The chunks are added last first, so joining has to go by the chunk numbers and not by the
  // position in the list.
  for (int i = 2; i >= 0; --i) ml.AddMarker(0xE2, chunks[i].data(), chunks[i].size());  // out of order
  std::vector<uint8_t> joined;
  ASSERT_TRUE(LXJpegJoinICC(ml, joined));
  EXPECT_EQ(joined, icc);
  // Position 1 is the middle chunk in either order, so the first and the last are still there and
  // the gap must be noticed from the numbering.
  ml.DeleteMarker(1);  // a missing chunk gives no profile rather than a broken one
  EXPECT_FALSE(LXJpegJoinICC(ml, joined));
}

}  // namespace
