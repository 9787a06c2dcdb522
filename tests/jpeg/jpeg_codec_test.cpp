// The JPEG file codec against independent tools: orientation against ImageMagick's
// auto-orient, ICC profiles against djpeg -icc, metadata, resolution, scaling, writing
// settings as identify reports them, and damaged files.
#include "codecs/codec_api.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_mem.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace lxtest;

namespace {

// Success needs both a true return from the codec and a progress record that was not set to
// aborting. The reason goes to err on failure as well as success. A path that cannot be opened
// returns earlier and leaves err as it was, so a false result with an empty err points at the file
// itself.
bool ReadJpeg(const std::string& path, TLXBitmap& bmp, TIOParams& p, std::string* err = nullptr, bool paramsOnly = false) {
  TLXFileStream s(path, fmOpenRead);
  if (!s.IsOpen()) return false;
  TLXLocalProgress pr;
  bool ok = LXFindCodec(fmtJPEG)->Read(s, bmp, p, pr.rec, paramsOnly) && !pr.aborting;
  if (err) *err = pr.error;
  return ok;
}

// The stream is a local, so it is destroyed before the caller hands the same path to an external
// tool or reads it back.
bool WriteJpeg(const std::string& path, TLXBitmap& bmp, TIOParams& p) {
  TLXFileStream s(path, fmCreate);
  TLXLocalProgress pr;
  return LXFindCodec(fmtJPEG)->Write(s, bmp, p, pr.rec) && !pr.aborting;
}

class JpegOrientation : public ::testing::TestWithParam<std::string> {};

// Decodes with orientation adjusting on and compares the pixels with ImageMagick's upright version
// of the same file. The parameter is a file name inside jpeg/orientation and also names the
// scratch file.
TEST_P(JpegOrientation, UprightAsAutoOrient) {
  if (!HaveTool("convert")) GTEST_SKIP();
  const std::string path = CorpusPath("jpeg/orientation/" + GetParam());
  TLXBitmap bmp;
  TIOParams p;
  p.SetEnableAdjustOrientation(true);
  ASSERT_TRUE(ReadJpeg(path, bmp, p));
  // Once the pixels are turned, the reported orientation must say upright, or a later user of the
  // params would turn them again.
  EXPECT_EQ(p.EXIF_Orientation, 1);
  const std::string out = Scratch(GetParam() + ".ppm");
  ASSERT_EQ(RunCmd("convert '" + path + "' -auto-orient " + out), 0);
  Pnm ref;
  ASSERT_TRUE(ReadPnm(out, ref));
  int maxDiff = 0;
  const int64_t n = CountDiffs(bmp, ref, 2, &maxDiff);
  // A negative count stands for differing sizes. It has to stop the test here, because it would
  // pass the upper bound below.
  ASSERT_GE(n, 0) << "size " << bmp.Width() << "x" << bmp.Height() << " vs " << ref.width << "x" << ref.height;
  // One difference per thousand pixels is allowed, so a 600 x 450 image may have 270. The bound
  // grows with the image because decoder rounding does too.
  EXPECT_LE(n, (int64_t)ref.width * ref.height / 1000) << GetParam() << " max diff " << maxDiff;
}

INSTANTIATE_TEST_SUITE_P(Corpus, JpegOrientation,
                         ::testing::Values("Landscape_1.jpg", "Landscape_2.jpg", "Landscape_3.jpg", "Landscape_4.jpg",
                                           "Landscape_5.jpg", "Landscape_6.jpg", "Landscape_7.jpg", "Landscape_8.jpg",
                                           "Portrait_5.jpg", "Portrait_7.jpg", "progressive_5.jpg", "progressive_6.jpg",
                                           "progressive_7.jpg", "progressive_8.jpg", "hopper_orientation_5.jpg",
                                           "hopper_orientation_7.jpg"),
                         [](const auto& i) {
                           // Cuts the four characters of ".jpg", so Landscape_1.jpg becomes
                           // Landscape_1. GoogleTest accepts just letters, digits and underscores
                           // in these names, and the dot would break that. A file with a longer
                           // extension needs another rule here.
                           std::string n = i.param.substr(0, i.param.size() - 4);
                           return n;
                         });

// With adjusting off the tag is passed on and the pixels stay as stored. Orientation 6 asks for a
// quarter turn, so an unwanted adjustment would show up as 231 x 308.
TEST(JpegCodec, OrientationKeptWhenNotAdjusting) {
  TLXBitmap bmp;
  TIOParams p;
  p.SetEnableAdjustOrientation(false);
  ASSERT_TRUE(ReadJpeg(CorpusPath("jpeg/orientation/progressive_6.jpg"), bmp, p));
  EXPECT_EQ(p.EXIF_Orientation, 6);
  EXPECT_EQ(bmp.Width(), 308);
  EXPECT_EQ(bmp.Height(), 231);
}

TEST(JpegCodec, IccProfileIdenticalToDjpeg) {
  if (!HaveTool("djpeg")) GTEST_SKIP();
  for (const char* f : {"jpeg/icc_profile_big_multichunk.jpg", "jpeg/libvips_sample_exif_xmp_icc.jpg",
                        "jpeg/flower2_exif_xmp_iptc_icc_restart.jpg", "jpeg/Channel_digital_image_CMYK_color_ycck_icc.jpg"}) {
    TLXBitmap bmp;
    TIOParams p;
    // The last argument asks for parameters without pixels, so this also checks that a profile
    // spread over several markers is complete after the header pass.
    ASSERT_TRUE(ReadJpeg(CorpusPath(f), bmp, p, nullptr, true)) << f;
    const std::string out = Scratch("djpeg.icc");
    // The scratch name is the same for each file in the loop. Without the removal, a profile left
    // by the previous file could be compared if djpeg wrote none.
    std::filesystem::remove(out);
    ASSERT_EQ(RunCmd("djpeg -icc " + out + " -outfile /dev/null '" + CorpusPath(f) + "'"), 0);
    ASSERT_TRUE(p.InputICCProfile.Opt()) << f;
    EXPECT_EQ(p.InputICCProfile.Opt()->Raw(), ReadBytes(out)) << f;
  }
}

TEST(JpegCodec, MetadataKindsAndResolution) {
  // A resolution of -1 means that the case does not check it. In the centimetre case, densities of
  // 1 and 2 become 2.54 and 5.08, which are cut to 2 and 5.
  struct Case {
    const char* file;
    bool exif, xmp, iptc, icc;
    int dpiX, dpiY;
  } cases[] = {
      {"jpeg/flower2_exif_xmp_iptc_icc_restart.jpg", true, true, true, true, -1, -1},
      {"jpeg/imagers_iptc.jpg", false, false, true, false, -1, -1},
      {"jpeg/photoshop-200dpi.jpg", true, true, false, false, 200, 200},
      {"jpeg/jfif_unit_cm.jpg", true, false, false, false, 2, 5},  // density unit 2: Trunc(d × 2.54)
      {"jpeg/testorig.jpg", false, false, false, false, 1, 1},
  };
  for (auto& c : cases) {
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    ASSERT_TRUE(ReadJpeg(CorpusPath(c.file), bmp, p, &err, true)) << c.file << ": " << err;
    EXPECT_EQ(p.EXIF_HasEXIFData, c.exif) << c.file;
    EXPECT_EQ(!p.XMP_Info.empty(), c.xmp) << c.file;
    // An IPTC object may exist and hold no entries, so presence means both a non-null pointer and
    // a count above zero.
    EXPECT_EQ(p.IPTC_Info.Opt() && p.IPTC_Info.Opt()->Count() > 0, c.iptc) << c.file;
    EXPECT_EQ(p.InputICCProfile.Opt() && p.InputICCProfile.Opt()->IsValid(), c.icc) << c.file;
    if (c.dpiX >= 0) {
      EXPECT_EQ(p.DpiX, c.dpiX) << c.file;
      EXPECT_EQ(p.DpiY, c.dpiY) << c.file;
    }
    EXPECT_EQ(p.ImageCount, 1);
  }
}

TEST(JpegCodec, AutoScaleNeverBelowWantedSize) {
  // An eighth of 4000 x 3000 is 500 x 375, which still covers 160 x 120, so the strongest
  // reduction is chosen.
  EXPECT_EQ(JPEGAutoScale(4000, 3000, 160, 120), 8);
  // An eighth would be 500 wide and fall short of 600, while a quarter gives 1000 x 750.
  EXPECT_EQ(JPEGAutoScale(4000, 3000, 600, 600), 4);  // fitted to 600 × 450
  // Zero means no wanted size, which gives a full decode.
  EXPECT_EQ(JPEGAutoScale(4000, 3000, 0, 0), 1);
  // Half of 227 is about 114 and covers 100; a quarter is about 57 and does not.
  EXPECT_EQ(JPEGAutoScale(227, 149, 100, 100), 2);
  EXPECT_EQ(JPEGAutoScale(227, 149, 227, 149), 1);

  TLXBitmap bmp;
  TIOParams p;
  // The same rule through the codec: a quarter of 227 x 149 rounds up to 57 x 38, just enough for
  // 56 x 37, while an eighth would be 29 x 19. The original width must still report the full 227.
  p.JPEG_Scale = ioJPEG_AUTOCALC;
  p.LoadToWidth = 56;
  p.LoadToHeight = 37;
  ASSERT_TRUE(ReadJpeg(CorpusPath("jpeg/testorig.jpg"), bmp, p));
  EXPECT_EQ(p.JPEG_Scale_Used, 4);
  EXPECT_EQ(bmp.Width(), 57);  // ceil(227 / 4)
  EXPECT_GE(bmp.Height(), 37);
  EXPECT_EQ(p.OriginalWidth, 227);
}

TEST(JpegCodec, CmykNativeMatchesImageMagick) {
  if (!HaveTool("convert")) GTEST_SKIP();
  for (const char* f : {"jpeg/Channel_digital_image_CMYK_color_no_profile.jpg", "jpeg/pil_sample_ycck_adobe.jpg"}) {
    TLXBitmap bmp;
    TIOParams p;
    p.NativePixelFormat = true;
    ASSERT_TRUE(ReadJpeg(CorpusPath(f), bmp, p)) << f;
    ASSERT_EQ(bmp.PixelFormat(), lxCMYK);
    EXPECT_EQ(p.SamplesPerPixel, 4);
    std::string raw;
    ASSERT_EQ(RunCmd("convert '" + CorpusPath(f) + "' -depth 8 cmyk:-", &raw), 0);
    // The loop below indexes raw by the bitmap's dimensions, so the sizes must agree before it
    // starts.
    ASSERT_EQ(raw.size(), (size_t)bmp.Width() * bmp.Height() * 4);
    int64_t bad = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
      // The native bitmap holds inverted ink values, hence 255 - r[i] against ImageMagick's plain
      // ones. The cast to uint8_t matters because char may be signed and bytes from 128 up would
      // turn negative. A difference of 1 is accepted as rounding.
      for (int i = 0; i < bmp.Width() * 4; ++i)
        if (std::abs((255 - r[i]) - (uint8_t)raw[(size_t)y * bmp.Width() * 4 + i]) > 1) ++bad;
    }
    EXPECT_EQ(bad, 0) << f;
  }
}

TEST(JpegCodec, WritesRequestedSettings) {
  if (!HaveTool("identify")) GTEST_SKIP();
  TLXBitmap src(64, 48, lx24RGB);
  for (int y = 0; y < 48; ++y) {
    auto* r = static_cast<uint8_t*>(src.GetScanline(y));
    // The sum reaches 191 * 3 + 47 * 5 = 808 and wraps at 256, which gives the encoder sharp edges
    // as well as ramps.
    for (int x = 0; x < 64 * 3; ++x) r[x] = uint8_t(x * 3 + y * 5);
  }
  struct Case {
    TIOJPEGCromaSubsampling sub;
    bool progressive;
    int quality, dpi;
    const char* sampling;
  } cases[] = {{ioJPEG_MEDIUM, false, 60, 150, "2x1,1x1,1x1"}, {ioJPEG_NONE, true, 90, 72, "1x1,1x1,1x1"},
               {ioJPEG_HIGH, false, 75, 300, "2x2,1x1,1x1"}};
  for (auto& c : cases) {
    TIOParams p;
    p.JPEG_CromaSubsampling = c.sub;
    p.JPEG_Progressive = c.progressive;
    p.JPEG_Quality = c.quality;
    p.DpiX = p.DpiY = c.dpi;
    const std::string out = Scratch("w.jpg");
    ASSERT_TRUE(WriteJpeg(out, src, p));
    std::string info;
    ASSERT_EQ(RunCmd("identify -format '%[jpeg:sampling-factor] %Q %[interlace] %x %y' " + out, &info), 0);
    // The field widths 63 and 31 in the sscanf format leave one byte in each buffer for the
    // terminating zero. Change them together.
    char sampling[64] = {0}, interlace[32] = {0};
    int q = 0;
    double dx = 0, dy = 0;
    // The five fields come in the order of the identify format string. The test stops if one is
    // missing, since the comparisons below would then use defaults.
    ASSERT_EQ(sscanf(info.c_str(), "%63s %d %31s %lf %lf", sampling, &q, interlace, &dx, &dy), 5) << info;
    EXPECT_STREQ(sampling, c.sampling);
    EXPECT_EQ(q, c.quality);
    EXPECT_STREQ(interlace, c.progressive ? "JPEG" : "None");
    EXPECT_EQ((int)dx, c.dpi);
  }
}

TEST(JpegCodec, MetadataSurvivesReadWriteRead) {
  const std::string in = CorpusPath("jpeg/flower2_exif_xmp_iptc_icc_restart.jpg");
  TLXBitmap bmp;
  TIOParams p;
  ASSERT_TRUE(ReadJpeg(in, bmp, p));
  const std::string out = Scratch("meta.jpg");
  // The params filled by the first read go into the write, and a separate q receives the second
  // read, so that values left in p cannot make the comparison pass.
  ASSERT_TRUE(WriteJpeg(out, bmp, p));
  TLXBitmap b2;
  TIOParams q;
  ASSERT_TRUE(ReadJpeg(out, b2, q));
  EXPECT_TRUE(q.EXIF_HasEXIFData);
  EXPECT_EQ(q.EXIF_Make, p.EXIF_Make);
  EXPECT_EQ(q.XMP_Info, p.XMP_Info);
  ASSERT_TRUE(q.IPTC_Info.Opt());
  EXPECT_EQ(q.IPTC_Info.Opt()->Count(), p.IPTC_Info.Opt()->Count());
  ASSERT_TRUE(q.InputICCProfile.Opt());
  EXPECT_EQ(q.InputICCProfile.Opt()->Raw(), p.InputICCProfile.Opt()->Raw());
  if (HaveTool("djpeg")) {
    const std::string icc = Scratch("meta.icc");
    ASSERT_EQ(RunCmd("djpeg -icc " + icc + " -outfile /dev/null " + out), 0);
    // An independent reader checks the file too, because a mistake made the same way in the reader
    // and the writer would cancel out in the round trip above.
    EXPECT_EQ(ReadBytes(icc), p.InputICCProfile.Opt()->Raw());
  }
  if (HaveTool("exiftool")) {
    std::string tags;
    RunCmd("exiftool -s -s -s -Make -IPTC:Keywords " + out, &tags);
    EXPECT_NE(tags.find(p.EXIF_Make), std::string::npos) << tags;
  }
}

TEST(JpegCodec, IccProfileSplitInto32000ByteChunks) {
  TLXBitmap src(8, 8, lx24RGB);
  TIOParams p;
  std::vector<uint8_t> icc(70000, 0x11);
  // The first four bytes of an ICC profile hold its size, highest byte first: 70000 is 0x00011170.
  // It must match the buffer length.
  icc[0] = 0x00, icc[1] = 0x01, icc[2] = 0x11, icc[3] = 0x70;  // declared size 70000
  // ICC profiles carry this signature at byte 36. The rest of the buffer is plain filler.
  std::memcpy(icc.data() + 36, "acsp", 4);
  ASSERT_TRUE(p.InputICCProfile->LoadFromBuffer(icc.data(), icc.size()));
  ASSERT_TRUE(JPEGAddICCMarkers(p));
  const TLXMarkerList& m = *p.JPEG_MarkerList;
  ASSERT_EQ(m.Count(), 3);
  const int sizes[3] = {32000, 32000, 6000};
  for (int i = 0; i < 3; ++i) {
    // Each marker has 14 bytes before the profile data: the 12-byte ICC_PROFILE identifier with
    // its zero, the chunk number counted from 1, and the number of chunks. The first marker is
    // therefore 32014 bytes long and the last 6014.
    EXPECT_EQ(m.MarkerLength(i), sizes[i] + 14);
    EXPECT_EQ(m.MarkerData(i)[12], i + 1);
    EXPECT_EQ(m.MarkerData(i)[13], 3);
  }
  const std::string out = Scratch("icc70k.jpg");
  ASSERT_TRUE(WriteJpeg(out, src, p));
  TLXBitmap b;
  TIOParams q;
  ASSERT_TRUE(ReadJpeg(out, b, q));
  ASSERT_TRUE(q.InputICCProfile.Opt());
  EXPECT_EQ(q.InputICCProfile.Opt()->Raw(), icc);
}

TEST(JpegCodec, AlphaBlendedOverWhiteAndLeftInPlace) {
  TLXBitmap src(16, 16, lx24RGB);  // black
  src.AlphaChannel()->Fill(128);
  TIOParams p;
  // Top quality and full chroma resolution keep the coding loss small enough for the tolerance of
  // 3 below.
  p.JPEG_Quality = 100;
  p.JPEG_CromaSubsampling = ioJPEG_NONE;
  const std::string out = Scratch("alpha.jpg");
  ASSERT_TRUE(WriteJpeg(out, src, p));
  ASSERT_TRUE(src.AlphaChannelOpt());
  // Blending must not consume or alter the caller's alpha channel, so one of its samples is read
  // after the write.
  EXPECT_EQ(static_cast<const uint8_t*>(src.AlphaChannelOpt()->GetScanline(3))[3], 128);
  TLXBitmap b;
  TIOParams q;
  ASSERT_TRUE(ReadJpeg(out, b, q));
  TRGB c = b.GetPixelRGB(8, 8);
  // Black at alpha 128 lets 255 - 128 = 127 of the white background through.
  EXPECT_NEAR(c.r, 127, 3);
  EXPECT_NEAR(c.g, 127, 3);
}

TEST(JpegCodec, ExifThumbnailMode) {
  TLXBitmap bmp;
  TIOParams p;
  p.SetJPEG_GetExifThumbnail(true);
  ASSERT_TRUE(ReadJpeg(CorpusPath("jpeg/flower_exif.jpg"), bmp, p));
  // The main image is 480 pixels wide, so a smaller width shows that the thumbnail was decoded
  // instead.
  EXPECT_LT(bmp.Width(), 480);
  EXPECT_GT(bmp.Width(), 0);
  if (HaveTool("exiftool")) {
    const std::string t = Scratch("thumb.jpg");
    ASSERT_EQ(RunCmd("exiftool -b -ThumbnailImage '" + CorpusPath("jpeg/flower_exif.jpg") + "' > " + t), 0);
    TLXJpegImageInfo info;
    auto d = ReadBytes(t);
    ASSERT_TRUE(LXJpegReadInfoMem(d.data(), d.size(), info));
    EXPECT_EQ(bmp.Width(), info.Width);
    EXPECT_EQ(bmp.Height(), info.Height);
  }
  // Without a thumbnail a reduced decode of at least 300 × 300 (fitted) is returned.
  TLXBitmap b2;
  TIOParams q;
  q.SetJPEG_GetExifThumbnail(true);
  ASSERT_TRUE(ReadJpeg(CorpusPath("jpeg/progressive_3.jpg"), b2, q));
  // Half scale with a width of 325 means 649 or 650 columns in the file, as the division rounds
  // up.
  EXPECT_EQ(q.JPEG_Scale_Used, 2);
  EXPECT_EQ(b2.Width(), 325);
}

TEST(JpegCodec, DamagedFilesFailWithReason) {
  for (const char* f : {"jpeg/bad/peacock.default.truncated.jpeg", "jpeg/bad/peacock.progressive.truncated.jpeg",
                        "jpeg/bad/truncated_jpeg_progressive.jpg", "jpeg/bad/libvips_truncated.jpg",
                        "jpeg/bad/corrupt-header.jpg", "jpeg/bad/oss-fuzz-36829.jpeg"}) {
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    EXPECT_FALSE(ReadJpeg(CorpusPath(f), bmp, p, &err)) << f;
    // ReadJpeg leaves err empty when the file cannot be opened, so this also keeps a missing
    // corpus file from counting as a correct refusal.
    EXPECT_FALSE(err.empty()) << f;
  }
  // A cut file keeps the rows it had.
  TLXBitmap bmp;
  TIOParams p;
  std::string err;
  EXPECT_FALSE(ReadJpeg(CorpusPath("jpeg/bad/peacock.default.truncated.jpeg"), bmp, p, &err));
  EXPECT_EQ(bmp.Width(), 100);
  EXPECT_NE(err.find("truncated"), std::string::npos) << err;
}

TEST(JpegCodec, GoodCorpusFilesDecode) {
  // Everything libjpeg-turbo handles in this build (12-bit and lossless streams are refused).
  for (auto& e : std::filesystem::directory_iterator(CorpusPath("jpeg"))) {
    // The iterator does not descend, and skipping directories leaves out the subfolders, among
    // them bad with its damaged files.
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    bool ok = ReadJpeg(e.path().string(), bmp, p, &err);
    if (name == "monkey12_12bit.jpg" || name == "testimgl_lossless.jpg") {
      EXPECT_FALSE(ok) << name;
      EXPECT_FALSE(err.empty());
      continue;
    }
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each file that fails.
    EXPECT_TRUE(ok) << name << ": " << err;
  }
}

}  // namespace

namespace {

TEST(JpegCodec, UprightSaveResetsExifOrientation) {
  if (!HaveTool("exiftool")) GTEST_SKIP();
  TLXBitmap bmp;
  TIOParams p;
  p.SetEnableAdjustOrientation(true);
  ASSERT_TRUE(ReadJpeg(CorpusPath("jpeg/orientation/Landscape_6.jpg"), bmp, p));
  const std::string out = Scratch("upright.jpg");
  ASSERT_TRUE(WriteJpeg(out, bmp, p));
  std::string o;
  RunCmd("exiftool -s -s -s -n -Orientation " + out, &o);
  // The pixels are saved turned, so an old tag in the new file would make viewers turn them a
  // second time. With -n exiftool prints the number, followed by a newline.
  EXPECT_EQ(o, "1\n");
}

// The lumivex tool: --orient, --scale and the JPEG details of info.
TEST(JpegCli, OrientScaleAndInfo) {
  const std::string tool = std::string(LUMIVEX_BINARY_DIR) + "/cli/lumivex";
  if (!std::filesystem::exists(tool) || !HaveTool("convert")) GTEST_SKIP() << "no lumivex tool in this build";
  const std::string in = CorpusPath("jpeg/orientation/Landscape_8.jpg");
  const std::string out = Scratch("cli.ppm.png"), ref = Scratch("cli_ref.ppm");
  ASSERT_EQ(RunCmd(tool + " convert --orient '" + in + "' -o " + out + " 2>&1"), 0);
  ASSERT_EQ(RunCmd("convert '" + in + "' -auto-orient " + ref), 0);
  std::string ae;
  // compare writes its metric to stderr, hence the redirection. Its exit code also signals a
  // difference, so the printed count of differing pixels is checked instead.
  RunCmd("compare -metric AE -fuzz 1% " + out + " " + ref + " null: 2>&1", &ae);
  EXPECT_EQ(ae, "0");
  ASSERT_EQ(RunCmd(tool + " convert --scale 1/8 '" + CorpusPath("jpeg/testorig.jpg") + "' -o " + out + " 2>&1"), 0);
  std::string size;
  RunCmd("identify -format '%wx%h' " + out, &size);
  EXPECT_EQ(size, "29x19");  // ceil(227 / 8) x ceil(149 / 8)
  std::string info;
  ASSERT_EQ(RunCmd(tool + " info --json '" + CorpusPath("jpeg/flower2_exif_xmp_iptc_icc_restart.jpg") + "'", &info), 0);
  // The search includes the JSON quotes, so a kind matches as a whole string and not as part of a
  // longer word.
  for (const char* kind : {"\"exif\"", "\"xmp\"", "\"iptc\"", "\"icc\""}) EXPECT_NE(info.find(kind), std::string::npos) << info;
  EXPECT_NE(info.find("4:4:4"), std::string::npos) << info;
  EXPECT_NE(info.find("baseline q"), std::string::npos) << info;
  // A truncated input must give exit code 1, so that scripts notice the damage.
  EXPECT_EQ(RunCmd(tool + " convert '" + CorpusPath("jpeg/bad/peacock.default.truncated.jpeg") + "' -o " + out + " 2>/dev/null"), 1);
}

}  // namespace
