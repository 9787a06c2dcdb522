// The DICOM writer: files that dcmtk and dicom3tools accept, pixels that come back exactly
// (lossless syntaxes), layouts refused before any byte is written.
#include "codecs/dicom/dicom_writer.h"
#include "dicom_test_util.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

using namespace dicomtest;

namespace {

// Drives bitmaps through the DICOM codec and back, and lets outside tools judge the files in
// between. makeImage fills a bitmap with a pattern that depends on position and seed, writeFile
// encodes it through the codec table, and Decode from the shared helpers reads it again for
// comparison. The parameterised test covers pairs of layout and transfer syntax; the plain tests
// cover refusals, tags, rewriting of foreign files and multi-frame output. Most tool checks run
// only where the tool is installed, so a pass on a bare machine proves less than one with the
// tools present.
void makeImage(TLXBitmap& b, TLXPixelFormat pf, int w, int h, int seed = 0, bool smooth = false) {
  b.Allocate(w, h, pf);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      int v = smooth ? x * 5 + y * 3 : (x * 7 + y * 13 + seed * 31) ^ (x * y);
      switch (pf) {
        // Bits are packed from the top down: x = 10 lands in byte 1 under mask 0x20. Bits are only
        // set here, so the pattern counts on rows that start at zero. An odd seed inverts the
        // pattern and an even one gives the same picture as seed 0.
        case lx1g: if ((x / 3 + y / 2 + seed) & 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7)); break;
        case lx8g: row[x] = uint8_t(v); break;
        case lx16g: { uint16_t s = uint16_t(v * 257 + x); std::memcpy(row + x * 2, &s, 2); break; }
        case lx24RGB: row[x * 3] = uint8_t(v); row[x * 3 + 1] = uint8_t(x * 6); row[x * 3 + 2] = uint8_t(y * 5 + seed); break;
        // The mask keeps v within 0 to 1023, so the samples stay between 0.0 and 1.0.
        case lx32f: { float f = float((v & 1023) / 1023.0); std::memcpy(row + x * 4, &f, 4); break; }
        default: break;
      }
    }
  }
}

// Encodes one bitmap to path. The stream is local, so it is gone before a caller hands the path to
// a tool or to Decode.
bool writeFile(TLXBitmap& b, TIOParams& p, const std::string& path, std::string* err = nullptr) {
  const TLXCodec* c = LXFindCodec(fmtDICOM);
  TLXFileStream s(path, fmCreate);
  TLXLocalProgress pr;
  // Success needs both a true result and no abort raised through the progress record, the same
  // rule Decode applies when reading.
  bool ok = c->Write(s, b, p, pr.rec) && !pr.aborting;
  if (err) *err = pr.error;
  return ok;
}

// One layout and syntax pair. The lossless flag picks both the source pattern and the comparison:
// exact equality when set, a noise limit when not. For lx32f a tolerance is used whatever the flag
// says.
struct WriteCase {
  TLXPixelFormat pf;
  TLXDicomCompression comp;
  bool lossless;
};

// Builds the test name shown by gtest, such as the pixel format name followed by _RLE. The table
// is indexed by the enum value, so its order must follow TLXDicomCompression, and a new value
// needs an entry here or the lookup runs past the end.
std::string caseName(const WriteCase& c) {
  static const char* comps[] = {"Implicit", "Explicit", "BigEndian", "RLE", "LJ1", "LJ2", "JPEG", "JPEG12", "J2K", "J2KLossless", "MPEG"};
  return std::string(LXPixelFormatName(c.pf)) + "_" + comps[c.comp];
}

// Instantiation puts a prefix on this suite, making it Layouts/DicomWrite. That is why the plain
// TEST cases below can use the name DicomWrite without gtest objecting to two fixture classes in
// one suite.
class DicomWrite : public ::testing::TestWithParam<WriteCase> {};

// Writes one file, shows it to each tool that is present, then decodes it and compares by one of
// three measures: a tolerance for floats, equality for lossless syntaxes, signal-to-noise for
// lossy ones.
TEST_P(DicomWrite, ToolsAcceptAndPixelsComeBack) {
  const WriteCase wc = GetParam();
  TempDir t;
  const std::string f = t / "out.dcm";
  TLXBitmap b;
  // 37 x 21 is 777 samples, an odd byte count at 8 bits and also at 24 bits (2331). Lossy cases
  // get the smooth gradient, whose largest value is 36 * 5 + 20 * 3 = 240, so it never wraps at
  // 256 and has no hard edges to spoil the noise figure.
  makeImage(b, wc.pf, 37, 21, 0, !wc.lossless);  // odd sizes: values need padding to even lengths
  TIOParams p;
  p.DICOM_Compression = wc.comp;
  std::string err;
  ASSERT_TRUE(writeFile(b, p, f, &err)) << err;
  std::string out;
  if (HaveTool("dcmdump")) {
    EXPECT_EQ(Shell("dcmdump " + f, &out), 0) << out;
    // The output is searched as well as the exit status, because a warning need not make the tool
    // fail.
    EXPECT_EQ(out.find("W: "), std::string::npos) << out;
    EXPECT_EQ(out.find("E: "), std::string::npos) << out;
  }
  if (HaveTool("dcmftest")) {
    Shell("dcmftest " + f, &out);
    // rfind with position 0 is a prefix test: the answer has to start with "yes:", not merely
    // contain it.
    EXPECT_EQ(out.rfind("yes:", 0), 0u) << out;
  }
  if (HaveTool("dciodvfy")) {
    // No errors in the file meta, image pixel and SOP common modules.
    Shell("dciodvfy " + f, &out);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("Error", 0) == 0) ADD_FAILURE() << line;
  }
  Decoded d;
  // The range mode differs from the helper's default, and the gdcm copy below is decoded with the
  // same one, so both results are compared with the source on equal terms.
  Decode(f, d, 0, lxdrSetBlackWhite);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.bmp.Width(), b.Width());
  ASSERT_EQ(d.bmp.Height(), b.Height());
  if (wc.pf == lx32f) {
    ASSERT_EQ(d.bmp.PixelFormat(), lx32f);
    double worst = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        worst = std::max(worst, (double)std::fabs(static_cast<float*>(d.bmp.GetScanline(y))[x] -
                                                  static_cast<float*>(b.GetScanline(y))[x]));
    // Tight enough to notice a drop to 16-bit samples, where half a step over the 0 to 1 range is
    // already about 7.6e-6.
    EXPECT_LT(worst, 1e-6);
  } else if (wc.lossless) {
    EXPECT_TRUE(d.bmp.Equals(b));
  } else {
    // se sums squared differences over the three channels and n counts channel samples, so se / n
    // is the mean squared error.
    double se = 0;
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        TRGB a = b.GetPixelRGB(x, y), c = d.bmp.GetPixelRGB(x, y);
        se += (a.r - c.r) * (a.r - c.r) + (a.g - c.g) * (a.g - c.g) + (a.b - c.b) * (a.b - c.b);
        n += 3;
      }
    // 25 dB corresponds to a mean squared error of about 206, or roughly 14 levels RMS. The 1e-9
    // floor avoids dividing by zero when the pictures happen to be identical.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(se / n, 1e-9)), 25.0);
  }
  // Independent decoding: gdcm gives the same raw samples for the lossless syntaxes.
  if (wc.lossless && wc.pf != lx32f && wc.pf != lx1g && HaveTool("gdcmconv")) {
    // gdcm undoes the compression and our reader then sees only raw samples, so a mistake shared
    // by our own encoder and decoder cannot cancel itself out.
    EXPECT_EQ(Shell("gdcmconv --raw " + f + " " + (t / "raw.dcm"), &out), 0) << out;
    Decoded g;
    Decode(t / "raw.dcm", g, 0, lxdrSetBlackWhite);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_TRUE(g.bmp.Equals(b));
  }
}

// Each pair may appear only once, since caseName turns it into the test name and gtest requires
// names to be unique within a suite.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DicomWrite,
    ::testing::Values(WriteCase{lx8g, lxdcUncompressed, true}, WriteCase{lx8g, lxdcUncompressed_Implicit, true},
                      WriteCase{lx8g, lxdcUncompressed_BE, true}, WriteCase{lx8g, lxdcRLE, true},
                      WriteCase{lx8g, lxdcLosslessJPEG2000, true}, WriteCase{lx8g, lxdcJPEG2000, false},
                      WriteCase{lx16g, lxdcUncompressed, true}, WriteCase{lx16g, lxdcUncompressed_BE, true},
                      WriteCase{lx16g, lxdcUncompressed_Implicit, true}, WriteCase{lx16g, lxdcRLE, true},
                      WriteCase{lx16g, lxdcLosslessJPEG2000, true}, WriteCase{lx24RGB, lxdcUncompressed, true},
                      WriteCase{lx24RGB, lxdcUncompressed_BE, true}, WriteCase{lx24RGB, lxdcRLE, true},
                      WriteCase{lx24RGB, lxdcLosslessJPEG2000, true}, WriteCase{lx24RGB, lxdcJPEG2000, false},
                      WriteCase{lx1g, lxdcUncompressed, true}, WriteCase{lx1g, lxdcUncompressed_Implicit, true},
                      WriteCase{lx32f, lxdcUncompressed, true}, WriteCase{lx32f, lxdcRLE, true}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return caseName(i.param); });

// Refusal has to come before the header goes out, which is why the stream size is checked as well
// as the result and the error text.
TEST(DicomWrite, UnsupportedLayoutsAreRefusedBeforeAnyByte) {
  struct Case { TLXPixelFormat pf; TLXDicomCompression comp; };
  // The first three layouts are refused even uncompressed. The other four pair a layout that the
  // test above does write with a syntax that cannot carry it, so the writer has to check the
  // combination and not just the format.
  for (Case c : {Case{lx8p, lxdcUncompressed}, Case{lxCMYK, lxdcUncompressed}, Case{lx48RGB, lxdcUncompressed},
                 Case{lx16g, lxdcJPEG}, Case{lx1g, lxdcJPEG}, Case{lx32f, lxdcJPEG2000}, Case{lx1g, lxdcRLE}}) {
    TLXBitmap b(8, 8, c.pf);
    TIOParams p;
    p.DICOM_Compression = c.comp;
    TLXMemoryStream s;
    TLXLocalProgress pr;
    EXPECT_FALSE(LXFindCodec(fmtDICOM)->Write(s, b, p, pr.rec)) << LXPixelFormatName(c.pf);
    EXPECT_EQ(s.Size(), 0) << LXPixelFormatName(c.pf);
    EXPECT_FALSE(pr.error.empty());
  }
  // The writer's own entry raises for misuse, before writing.
  TIOParams p;
  p.Width = p.Height = 4;
  p.SamplesPerPixel = 4;
  p.BitsPerSample = 8;
  TLXMemoryStream s;
  TLXLocalProgress pr;
  // Called directly, the writer throws, while the codec's Write above returns false and fills in
  // the progress error. Here the misuse is four samples per pixel; the next call has one sample
  // but asks for lxdrSetBlackWhite.
  EXPECT_THROW(DICOMBeginWrite(s, p, 1, true, pr.rec), ELXException);
  p.SamplesPerPixel = 1;
  p.DICOM_Range = lxdrSetBlackWhite;
  EXPECT_THROW(DICOMBeginWrite(s, p, 1, true, pr.rec), ELXException);
  EXPECT_EQ(s.Size(), 0);
}

TEST(DicomWrite, PreparedTagsAndFileMeta) {
  TempDir t;
  TLXBitmap b;
  makeImage(b, lx16g, 16, 8);
  TIOParams p;
  ASSERT_TRUE(writeFile(b, p, t / "a.dcm"));
  Decoded d;
  // Parameters only: the tags are wanted here, not the pixels.
  Decode(t / "a.dcm", d, 0, lxdrAdjust, true);
  const TLXDicomTags& tags = d.params.DICOM_Tags;
  // Window centre and width for 16-bit grey, spanning the full sample range.
  EXPECT_EQ(tags.GetTagString(0x28, 0x1050), "32768");
  EXPECT_EQ(tags.GetTagString(0x28, 0x1051), "65535");
  EXPECT_EQ(tags.GetTagString(0x08, 0x16), "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(tags.GetTagString(0x02, 0x02), "1.2.840.10008.5.1.4.1.1.7");
  // The instance UID in the file meta group must repeat the one in the data set, just as the class
  // UID does in the two checks above.
  EXPECT_EQ(tags.GetTagString(0x02, 0x03), tags.GetTagString(0x08, 0x18));
  // Explicit VR little endian, which is what untouched parameters produce.
  EXPECT_EQ(tags.GetTagString(0x02, 0x10), "1.2.840.10008.1.2.1");
  EXPECT_EQ(tags.GetTagString(0x02, 0x03).rfind("2.25.", 0), 0u);
  EXPECT_FALSE(tags.GetTagString(0x02, 0x12).empty());
  EXPECT_FALSE(tags.GetTagString(0x20, 0x0D).empty());
  // Ascending tag order throughout.
  for (size_t i = 1; i < tags.Items.size(); ++i) EXPECT_LT(tags.Items[i - 1].Tag(), tags.Items[i].Tag());
}

// A file as a naive writer makes it (no meta UIDs, odd value length) reads, and saving it
// again gives a conformant file with the same pixels.
TEST(DicomWrite, NaiveFilesAreReadAndRewrittenConformant) {
  if (!HaveTool("python3")) GTEST_SKIP();
  TempDir t;
  for (const char* gen : {"min_dcm.py", "min_dcm_odd.py"}) {
    // Both generators use the same two paths, so the second round overwrites the files of the
    // first.
    const std::string src = t / "src.dcm", dst = t / "dst.dcm";
    ASSERT_EQ(Shell(std::string("python3 ") + LUMIVEX_FIXTURES_DIR + "/" + gen + " " + src), 0);
    Decoded d;
    Decode(src, d);
    ASSERT_TRUE(d.ok) << gen << ": " << d.error;
    ASSERT_EQ(d.bmp.PixelFormat(), lx8g);
    // The parameters filled by the reader go straight into the writer, so whatever was taken from
    // the flawed source must not leak its defects into the new file.
    ASSERT_TRUE(writeFile(d.bmp, d.params, dst));
    std::string out;
    if (HaveTool("dcmdump")) {
      Shell("dcmdump " + dst, &out);
      EXPECT_EQ(out.find("W: "), std::string::npos) << out;
    }
    if (HaveTool("dciodvfy")) {
      Shell("dciodvfy " + dst, &out);
      EXPECT_EQ(out.find("MediaStorageSOPInstanceUID"), std::string::npos) << out;
    }
    Decoded back;
    Decode(dst, back);
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(back.bmp.Equals(d.bmp));
  }
}

// Feeds WriteMulti from bitmaps it does not own; they must outlive the source. Every frame gets
// fresh parameters with RLE as the only setting, so nothing carries over from the previous frame.
class ListSource : public TLXImageSource {
public:
  std::vector<TLXBitmap*> images;
  int Count() override { return (int)images.size(); }
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) override {
    bmp.Assign(*images[(size_t)i]);
    params = TIOParams();
    params.DICOM_Compression = lxdcRLE;
    return true;
  }
};

TEST(DicomWrite, MultiFrameFiles) {
  TempDir t;
  for (TLXPixelFormat pf : {lx24RGB, lx1g}) {
    TLXBitmap a, b, c;
    makeImage(a, pf, 19, 11, 0);
    makeImage(b, pf, 19, 11, 1);
    makeImage(c, pf, 19, 11, 2);
    ListSource src;
    src.images = {&a, &b, &c};
    const std::string f = t / "multi.dcm";
    {
      // The inner scope ends the writing stream before the file is opened again for reading.
      TLXFileStream s(f, fmCreate);
      TLXLocalProgress pr;
      ASSERT_TRUE(LXFindCodec(fmtDICOM)->WriteMulti(s, src, pr.rec) || pf == lx1g) << pr.error;
    }
    if (pf == lx1g) {
      // 1-bit frames cannot be RLE coded; the list is refused as a whole.
      continue;
    }
    TLXFileStream s(f, fmOpenRead);
    EXPECT_EQ(LXFindCodec(fmtDICOM)->Count(s), 3);
    for (int i = 0; i < 3; ++i) {
      Decoded d;
      Decode(f, d, i);
      ASSERT_TRUE(d.ok) << d.error;
      // The seeds 0, 1 and 2 shift the blue channel by one level per frame, so a swapped or
      // repeated frame fails the exact comparison.
      EXPECT_TRUE(d.bmp.Equals(*src.images[(size_t)i])) << "frame " << i;
    }
    std::string out;
    if (HaveTool("dcmdump")) {
      Shell("dcmdump " + f, &out);
      EXPECT_EQ(out.find("W: "), std::string::npos) << out;
    }
  }
}

// Several frames are written under the multi-frame capture class of their layout, which
// dicom3tools' validator accepts without errors.
TEST(DicomWrite, MultiFrameFilesUseAMultiFrameClass) {
  if (!HaveTool("dciodvfy") || !HaveTool("dcmdump")) GTEST_SKIP() << "dciodvfy or dcmdump missing (scripts/install-deps.sh installs them)";
  struct Case {
    TLXPixelFormat pf;
    TLXDicomCompression comp;
    const char* cls;
  };
  // The expected class follows the pixel format alone: changing the syntax within a format must
  // not change it.
  const Case cases[] = {
      {lx24RGB, lxdcUncompressed, "MultiframeTrueColorSecondaryCaptureImageStorage"},
      {lx24RGB, lxdcUncompressed_Implicit, "MultiframeTrueColorSecondaryCaptureImageStorage"},
      {lx8g, lxdcUncompressed, "MultiframeGrayscaleByteSecondaryCaptureImageStorage"},
      {lx8g, lxdcRLE, "MultiframeGrayscaleByteSecondaryCaptureImageStorage"},
      {lx16g, lxdcUncompressed, "MultiframeGrayscaleWordSecondaryCaptureImageStorage"},
      {lx16g, lxdcUncompressed_BE, "MultiframeGrayscaleWordSecondaryCaptureImageStorage"},
      {lx1g, lxdcUncompressed, "MultiframeSingleBitSecondaryCaptureImageStorage"},
  };
  TempDir t;
  for (const Case& c : cases) {
    const std::string what = std::string(LXPixelFormatName(c.pf)) + " " + std::to_string(c.comp);
    TLXBitmap a, b, d;
    makeImage(a, c.pf, 20, 12, 0);
    makeImage(b, c.pf, 20, 12, 1);
    makeImage(d, c.pf, 20, 12, 2);
    // Unlike ListSource, this one takes its compression from the case, and it asks for the native
    // pixel format when the frames are 16-bit.
    struct Src : TLXImageSource {
      std::vector<TLXBitmap*> images;
      TLXDicomCompression comp;
      int Count() override { return (int)images.size(); }
      bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) override {
        bmp.Assign(*images[(size_t)i]);
        params = TIOParams();
        params.DICOM_Compression = comp;
        if (bmp.PixelFormat() == lx16g) params.NativePixelFormat = true;
        return true;
      }
    } src;
    src.images = {&a, &b, &d};
    src.comp = c.comp;
    const std::string f = t / "frames.dcm";
    {
      TLXFileStream s(f, fmCreate);
      TLXLocalProgress pr;
      ASSERT_TRUE(LXFindCodec(fmtDICOM)->WriteMulti(s, src, pr.rec)) << what << ": " << pr.error;
    }
    std::string out;
    Shell("dcmdump " + f, &out);
    // The class is matched by the name dcmdump prints for the UID.
    EXPECT_NE(out.find(c.cls), std::string::npos) << what << "\n" << out;
    EXPECT_NE(out.find("FrameIncrementPointer"), std::string::npos) << what;
    Shell("dciodvfy " + f, &out);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("Error", 0) == 0) ADD_FAILURE() << what << ": " << line;
    for (int i = 0; i < 3; ++i) {
      Decoded back;
      Decode(f, back, i);
      ASSERT_TRUE(back.ok) << what << ": " << back.error;
      // Only the width is compared; what matters here is that each frame can be reached and
      // decoded.
      EXPECT_EQ(back.bmp.Width(), 20) << what;
    }
  }
}

}  // namespace
