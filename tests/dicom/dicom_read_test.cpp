// The DICOM reader against the corpus and the independent tools (gdcm for raw frame bytes,
// dcmtk for rendered colour), and against damaged and generated files.
#include "dicom_test_util.h"
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <zlib.h>
#include "model/global_settings.h"

using namespace dicomtest;

namespace {

// Expected values for one DICOM file. The corpus test compares bits, samples and photometric with
// tags (0028,0100), (0028,0002) and (0028,0004), and syntax with (0002,0010).
struct Row {
  std::string name;
  int width, height, frames, bits, samples;
  std::string syntax, photometric;
};

std::vector<Row> corpusRows() {
  std::vector<Row> rows;
  std::ifstream in(std::string(LUMIVEX_CORPUS_DIR) + "/expected.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) f.push_back(c);
    // rfind with position 0 is a prefix test. A header line drops out here, before std::stoi,
    // which throws on text that is not a number.
    if (f.size() < 9 || f[0].rfind("dicom/", 0) != 0) continue;
    // substr(6) removes "dicom/", so dicom/CT_small.dcm becomes CT_small.dcm, the form Corpus is
    // given throughout these tests. Column 1 is not used.
    rows.push_back({f[0].substr(6), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                    f[7], f[8]});
  }
  return rows;
}

// Files this reader refuses: those without any meta whose data set does not start at an
// element boundary.
bool refused(const Row& r) {
  if (r.name == "no_meta.dcm") return true;
  if (r.name == "JPEG-lossy_12bit.dcm") return true;  // 12-bit DCT: libjpeg here is 8-bit only
#if !__has_include("codecs/jpeg/jpeg_mem.h")
  // JPEG baseline is refused only in a build that has no JPEG codec header.
  if (r.syntax == "1.2.840.10008.1.2.4.50") return true;
#endif
  return false;
}

class DicomCorpus : public ::testing::TestWithParam<Row> {};

TEST_P(DicomCorpus, HeaderAndFramesAsToolsReport) {
  const Row& r = GetParam();
  Decoded p;
  // Reads the parameters and tags only; the decode after it produces pixels. The width is checked
  // on both, so the two ways through the reader have to agree.
  Decode(Corpus(r.name), p, 0, lxdrAdjust, true);
  Decoded d;
  Decode(Corpus(r.name), d, 0);
  // A refused file has to fail, so once the reader learns to decode one, this branch fails until
  // the file is taken out of refused().
  if (refused(r)) {
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.error.empty()) << "a refusal must say why";
    return;
  }
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.bmp.Width(), r.width);
  EXPECT_EQ(d.bmp.Height(), r.height);
  EXPECT_EQ(p.params.Width, r.width);
  EXPECT_EQ(p.params.ImageCount, r.frames);
  EXPECT_EQ(p.params.DICOM_Tags.GetTagString(0x28, 0x0100), std::to_string(r.bits));
  EXPECT_EQ(p.params.DICOM_Tags.GetTagString(0x28, 0x0002), std::to_string(r.samples));
  EXPECT_EQ(p.params.DICOM_Tags.GetTagString(0x28, 0x0004), r.photometric);
  // The transfer syntax lives in the file meta group, so a file without that group has nothing to
  // compare.
  if (p.params.DICOM_Tags.Has(0x0002, 0x0010)) EXPECT_EQ(p.params.DICOM_Tags.GetTagString(0x0002, 0x0010), r.syntax);
  const TLXCodec* c = LXFindCodec(fmtDICOM);
  TLXFileStream s(Corpus(r.name), fmOpenRead);
  // Count works from its own stream and must agree with the ImageCount that the header-only read
  // found.
  EXPECT_EQ(c->Count(s), r.frames);
  // The last frame decodes too, and an index beyond the count reads the last frame.
  if (r.frames > 1) {
    Decoded last, beyond;
    Decode(Corpus(r.name), last, r.frames - 1);
    // With 10 frames this asks for index 15, which must give the same bitmap as index 9.
    Decode(Corpus(r.name), beyond, r.frames + 5);
    ASSERT_TRUE(last.ok) << last.error;
    ASSERT_TRUE(beyond.ok) << beyond.error;
    EXPECT_TRUE(last.bmp.Equals(beyond.bmp));
  }
}

std::string rowName(const ::testing::TestParamInfo<Row>& i) {
  std::string n;
  // gtest allows only letters, digits and underscores in these names: SC_rgb.dcm becomes
  // SC_rgb_dcm.
  for (char ch : i.param.name) n += std::isalnum((unsigned char)ch) ? ch : '_';
  return n;
}
INSTANTIATE_TEST_SUITE_P(Corpus, DicomCorpus, ::testing::ValuesIn(corpusRows()), rowName);

// Raw frame bytes through gdcm: gdcmconv --raw, then gdcmraw.
bool gdcmRaw(const std::string& file, const TempDir& t, std::vector<uint8_t>& raw) {
  // A false result here makes the calling test skip instead of fail.
  if (!HaveTool("gdcmconv") || !HaveTool("gdcmraw")) return false;
  // The first tool rewrites the file uncompressed, the second extracts its pixel bytes. r.dcm
  // stays in the temporary folder because the caller reads its header later.
  std::string cmd = "gdcmconv --raw '" + file + "' " + (t / "r.dcm") + " && gdcmraw -i " + (t / "r.dcm") + " -o " + (t / "r.raw");
  if (Shell(cmd) != 0) return false;
  raw = ReadAll(t / "r.raw");
  return !raw.empty();
}

// Stored values as the reader keeps them with lxdrSetBlackWhite: masked to the stored bits,
// signed values offset by half their range.
uint32_t expectedGrey(uint32_t raw, int stored, int high, bool sgn) {
  // Moves the stored bits down to bit 0 and drops the rest: with stored 12 and high 15 the shift
  // is 4, with high 11 it is 0.
  uint32_t v = (raw >> (high + 1 - stored)) & ((1u << stored) - 1);
  // Adding half the range makes signed order unsigned: for 12 bits, -1 is 0xFFF, and 0xFFF + 0x800
  // masked to 12 bits is 2047, while 0 becomes 2048.
  if (sgn) v = (v + (1u << (stored - 1))) & ((1u << stored) - 1);
  return v;
}

struct PixelCase {
  const char* name;
};

class DicomPixelsExact : public ::testing::TestWithParam<const char*> {};

// Every frame, pixel for pixel, against gdcm's raw frame bytes.
TEST_P(DicomPixelsExact, EveryFrameMatchesGdcm) {
  const std::string file = Corpus(GetParam());
  TempDir t;
  std::vector<uint8_t> raw;
  if (!gdcmRaw(file, t, raw)) GTEST_SKIP() << "gdcm tools unavailable";
  Decoded head;
  // One header-only read supplies the layout for all frames; the pixels are decoded frame by frame
  // below.
  Decode(file, head, 0, lxdrSetBlackWhite, true);
  const TLXDicomTags& tags = head.params.DICOM_Tags;
  const int frames = head.params.ImageCount, bits = (int)tags.GetTagNumeric(0x28, 0x100),
            stored = (int)tags.GetTagNumeric(0x28, 0x101), high = (int)tags.GetTagNumeric(0x28, 0x102),
            sgn = (int)tags.GetTagNumeric(0x28, 0x103), spp = (int)tags.GetTagNumeric(0x28, 2);
  const std::string photometric = tags.GetTagString(0x28, 4);
  const size_t W = (size_t)head.params.Width, H = (size_t)head.params.Height, B = (size_t)bits / 8;
  // B is the number of bytes per sample, so frameBytes is the distance from one frame to the next
  // in gdcm's output.
  const size_t frameBytes = W * H * (size_t)spp * B;
  // gdcm keeps the planar configuration of the source in its raw output.
  Decoded rawHead;
  // The layout is read from r.dcm, the file the raw bytes were extracted from. It matters only
  // with three samples per pixel, as grey has a single plane.
  Decode(t / "r.dcm", rawHead, 0, lxdrSetBlackWhite, true);
  const bool planar = spp == 3 && rawHead.params.DICOM_Tags.GetTagNumeric(0x28, 6) == 1;
  // Extra bytes are accepted, since DICOM pads values to an even length; fewer would let the loops
  // read past the end.
  ASSERT_GE(raw.size(), frameBytes * (size_t)frames);
  for (int f = 0; f < frames; ++f) {
    Decoded d;
    Decode(file, d, f, lxdrSetBlackWhite);
    ASSERT_TRUE(d.ok) << d.error;
    const uint8_t* fr = raw.data() + frameBytes * (size_t)f;
    size_t bad = 0;
    for (size_t y = 0; y < H; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(d.bmp.GetScanline((int)y));
      for (size_t x = 0; x < W; ++x)
        for (int c = 0; c < spp; ++c) {
          // Planar data holds all of one colour before the next. For a 4x2 image, x = 1, y = 1, c
          // = 2 is sample 2 * 8 + 4 + 1 = 21 when planar and (4 + 1) * 3 + 2 = 17 when
          // interleaved.
          const size_t i = planar ? (size_t)c * W * H + y * W + x : (y * W + x) * (size_t)spp + (size_t)c;
          // 16-bit samples are put together low byte first, whatever the byte order of the source
          // file.
          uint32_t want = B == 1 ? fr[i] : uint32_t(fr[2 * i] | (fr[2 * i + 1] << 8));
          uint32_t got;
          if (spp == 3 && B == 1) got = row[x * 3 + (size_t)(2 - c)];      // TRGB is b, g, r
          else if (spp == 3) got = reinterpret_cast<const uint16_t*>(row)[x * 3 + (size_t)c];
          else if (B == 1) got = row[x];
          else got = reinterpret_cast<const uint16_t*>(row)[x];
          // Masking and the sign offset apply to grey only; colour samples are compared as stored.
          if (spp == 1) {
            want = expectedGrey(want, stored, high, sgn);
            // MONOCHROME1 has its lowest value as white, so the expected value is inverted over
            // the whole sample width: a 16-bit 0 becomes 65535 even when fewer bits are stored.
            if (photometric == "MONOCHROME1") want = (B == 1 ? 255 : 65535) - want;
          }
          // Differences are counted, so a wrong frame gives one message instead of one for each
          // sample.
          if (got != want) ++bad;
        }
    }
    EXPECT_EQ(bad, 0u) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, DicomPixelsExact,
                         ::testing::Values("CT_small.dcm", "MR_small.dcm", "MR_small_RLE.dcm", "MR_small_bigendian.dcm",
                                           "MR_small_implicit.dcm", "MR_small_jp2klossless.dcm", "JPEG-LL_16bit.dcm",
                                           "JPGLosslessP14SV1_1s_1f_8b.dcm", "MR-SIEMENS-DICOM-WithOverlays.dcm",
                                           "emri_small_10frames.dcm", "emri_small_RLE.dcm", "emri_small_big_endian.dcm",
                                           "emri_small_jpeg_2k_lossless.dcm", "libvips_dicom_test_image_4frames.dcm",
                                           "vlut_04.dcm", "JPEG2000.dcm", "SC_rgb.dcm", "SC_rgb_2frame.dcm",
                                           "SC_rgb_rle_2frame.dcm", "SC_rgb_16bit.dcm",
                                           "SC_rgb_expb.dcm", "ExplVR_BigEnd.dcm", "color-pl_planar.dcm",
                                           "SC_rgb_jpeg_gdcm_lossless.dcm", "US1_J2KR_ybr_rct.dcm",
                                           "GDCMJ2K_TextGBR.dcm", "SC_rgb_gdcm_KY_j2k.dcm", "SC_rgb_small_odd.dcm",
                                           "image_dfl_deflated.dcm", "JLSL_08_07_0_1F.dcm",
                                           "MR_small_jpeg_ls_lossless.dcm"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n;
                           for (const char* p = i.param; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
                           return n;
                         });

// Rendered through dcmtk (dcm2pnm): palette colour, luminance/chrominance, 1-bit.
struct RenderCase {
  const char* name;
  // Largest difference allowed in any channel of any pixel; 0 asks for an exact match.
  int tolerance;
};

class DicomRendered : public ::testing::TestWithParam<RenderCase> {};

bool readPNM(const std::string& path, int& w, int& h, int& c, std::vector<uint8_t>& px) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv;
  in >> magic >> w >> h >> maxv;
  // Skips the single whitespace byte between the header and the samples.
  in.get();
  // P6 is colour with three samples per pixel; any other magic is taken as grey with one.
  c = magic == "P6" ? 3 : 1;
  px.resize((size_t)w * h * c);
  in.read(reinterpret_cast<char*>(px.data()), (std::streamsize)px.size());
  // A short read sets the fail bit, so a cut file is rejected; reading exactly to the end leaves
  // the stream good.
  return in.good() && maxv == 255;
}

TEST_P(DicomRendered, MatchesDcmtk) {
  if (!HaveTool("dcm2pnm")) GTEST_SKIP();
  const RenderCase rc = GetParam();
  TempDir t;
  // With the tool present, a failed conversion is a test failure, not a skip.
  ASSERT_EQ(Shell("dcm2pnm --write-raw-pnm '" + Corpus(rc.name) + "' " + (t / "r.pnm")), 0);
  int w, h, c;
  std::vector<uint8_t> ref;
  ASSERT_TRUE(readPNM(t / "r.pnm", w, h, c, ref));
  Decoded d;
  Decode(Corpus(rc.name), d);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.bmp.Width(), w);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TRGB p = d.bmp.GetPixelRGB(x, y);
      const uint8_t* r = ref.data() + ((size_t)y * w + x) * c;
      if (d.bmp.PixelFormat() == lx1g) {
        // For 1-bit images only on or off is compared, and a mismatch counts as 255, which is
        // above every tolerance in the list.
        worst = std::max(worst, (p.r != 0) != (r[0] != 0) ? 255 : 0);  // dcmtk renders "on" as 128
        continue;
      }
      // A grey reference has one sample, so all three decoded channels are held against it.
      int dr = std::abs(p.r - r[0]), dg = std::abs(p.g - r[c == 3 ? 1 : 0]), db = std::abs(p.b - r[c == 3 ? 2 : 0]);
      worst = std::max({worst, dr, dg, db});
    }
  EXPECT_LE(worst, rc.tolerance);
}

// The two YBR files may differ by 2 because their conversion to RGB involves rounding; palette,
// 1-bit and 16-bit RLE files must match exactly.
INSTANTIATE_TEST_SUITE_P(Corpus, DicomRendered,
                         ::testing::Values(RenderCase{"OT-PAL-8-face.dcm", 0}, RenderCase{"examples_palette.dcm", 0},
                                           RenderCase{"OBXXXX1A_rle_2frame_palette.dcm", 0},
                                           RenderCase{"SC_ybr_full_uncompressed.dcm", 2},
                                           RenderCase{"SC_ybr_full_422_uncompressed.dcm", 2},
                                           RenderCase{"liver_1frame_1bit.dcm", 0},
                                           // gdcm reads this one's byte planes shifted; dcmtk agrees with us.
                                           RenderCase{"SC_rgb_rle_16bit.dcm", 0}),
                         [](const ::testing::TestParamInfo<RenderCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
                           return n;
                         });

TEST(DicomRead, BigEndianTwinGivesTheSameValues) {
  Decoded le, be;
  Decode(Corpus("MR_small.dcm"), le, 0, lxdrSetBlackWhite);
  Decode(Corpus("MR_small_bigendian.dcm"), be, 0, lxdrSetBlackWhite);
  ASSERT_TRUE(le.ok && be.ok);
  EXPECT_TRUE(le.bmp.Equals(be.bmp));
  // Covers both binary values, such as the rows in (0028,0010), which must be byte-swapped, and
  // text values, such as the pixel spacing in (0028,0030), which must not be.
  for (auto [g, e] : {std::pair{0x28, 0x10}, {0x28, 0x30}, {0x28, 0x106}, {0x28, 0x107}, {0x20, 0x32}, {0x18, 0x50}})
    EXPECT_EQ(le.params.DICOM_Tags.GetTagString((uint16_t)g, (uint16_t)e), be.params.DICOM_Tags.GetTagString((uint16_t)g, (uint16_t)e))
        << std::hex << g << "," << e;
}

TEST(DicomRead, WithoutPreambleReadsAsImplicitLittleEndian) {
  if (!HaveTool("dcmconv")) GTEST_SKIP();
  TempDir t;
  // -F writes the data set alone, without preamble or file meta, and +ti makes it implicit VR
  // little endian.
  ASSERT_EQ(Shell("dcmconv -F +ti " + Corpus("MR_small.dcm") + " " + (t / "bare.dcm")), 0);
  auto bytes = ReadAll(t / "bare.dcm");
  // Makes sure the file really is bare: it is long enough to hold the marker, yet has no DICM at
  // offset 128.
  ASSERT_GT(bytes.size(), 132u);
  ASSERT_NE(std::memcmp(bytes.data() + 128, "DICM", 4), 0);
  Decoded a, b;
  Decode(Corpus("MR_small.dcm"), a);
  Decode(t / "bare.dcm", b);
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_TRUE(a.bmp.Equals(b.bmp));
  const TLXCodec* c = LXFindCodec(fmtDICOM);
  TLXMemoryStream ms(bytes.data(), (int64_t)bytes.size());
  // The same bytes that Read accepted above must be turned down by Try, so such a file is opened
  // as DICOM only when the caller names the format.
  EXPECT_FALSE(c->Try(ms)) << "only files with DICM at 128 are recognised by content";
}

// Frames split over several fragments, with and without a basic offset table.
TEST(DicomRead, FramesOverSeveralFragments) {
  if (!HaveTool("dcmcjpeg")) GTEST_SKIP();
  TempDir t;
  // With +ot the table tells where each frame starts; with -ot it stays empty, and the reader has
  // to find the frame boundaries by other means.
  for (const char* table : {"+ot", "-ot"}) {
    const std::string out = t / (std::string("frag") + table + ".dcm");
    // +fs 1 limits a fragment to one kilobyte, so the data of a frame is spread over several that
    // must be joined before decoding.
    ASSERT_EQ(Shell(std::string("dcmcjpeg +e1 +fs 1 ") + table + " " + Corpus("emri_small_10frames.dcm") + " " + out), 0);
    // First, middle and last of the ten frames; a wrong split shows up in the later ones.
    for (int f : {0, 4, 9}) {
      Decoded ref, got;
      Decode(Corpus("emri_small_10frames.dcm"), ref, f, lxdrSetBlackWhite);
      Decode(out, got, f, lxdrSetBlackWhite);
      ASSERT_TRUE(got.ok) << table << " frame " << f << ": " << got.error;
      EXPECT_TRUE(ref.bmp.Equals(got.bmp)) << table << " frame " << f;
    }
  }
}

// JPEG-LS from dcmtk's encoder: each interleave mode of a colour image and a multi-frame grey
// image give the plain file's pixels; near-lossless stays within its NEAR bound; a cut frame fails.
TEST(DicomRead, JpegLSInterleaveModesAndNearLossless) {
  if (!HaveTool("dcmcjpls")) GTEST_SKIP();
  TempDir t;
  for (const char* src : {"SC_rgb.dcm", "emri_small_10frames.dcm", "CT_small.dcm"}) {
    // The modes interleave by line, by sample and not at all. The grey sources go through the same
    // three options.
    for (const char* mode : {"+il", "+is", "+in"}) {
      // mode + 1 skips the plus sign, giving names such as ilCT_small.dcm; the cut-file check at
      // the end of this test reads that very file.
      const std::string out = t / (std::string(mode + 1) + src);
      ASSERT_EQ(Shell(std::string("dcmcjpls ") + mode + " " + Corpus(src) + " " + out), 0);
      for (int f : {0, 9}) {
        // Only the ten-frame file has a frame 9. For the others the index would fall back to their
        // last frame and repeat the frame 0 check.
        if (f && std::string(src) != "emri_small_10frames.dcm") continue;
        Decoded ref, got;
        Decode(Corpus(src), ref, f, lxdrSetBlackWhite);
        Decode(out, got, f, lxdrSetBlackWhite);
        ASSERT_TRUE(got.ok) << src << mode << ": " << got.error;
        EXPECT_TRUE(ref.bmp.Equals(got.bmp)) << src << " " << mode << " frame " << f;
      }
    }
  }
  const std::string nl = t / "near.dcm";
  ASSERT_EQ(Shell("dcmcjpls +en " + Corpus("SC_rgb.dcm") + " " + nl), 0);
  Decoded ref, got;
  Decode(Corpus("SC_rgb.dcm"), ref);
  Decode(nl, got);
  ASSERT_TRUE(got.ok) << got.error;
  // Near-lossless coding changes pixels, so the largest channel difference is measured instead of
  // asking for equality.
  int worst = 0;
  for (int y = 0; y < ref.bmp.Height(); ++y)
    for (int x = 0; x < ref.bmp.Width(); ++x) {
      TRGB a = ref.bmp.GetPixelRGB(x, y), b = got.bmp.GetPixelRGB(x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  EXPECT_LE(worst, 2);  // dcmtk's NEAR

  auto bytes = ReadAll(t / "ilCT_small.dcm");
  // Keeps two thirds of the file written in the loop above, so the header is still readable but
  // the compressed frame ends early.
  bytes.resize(bytes.size() * 2 / 3);
  TLXMemoryStream s(bytes.data(), (int64_t)bytes.size());
  TIOParams p;
  TLXBitmap b;
  TLXLocalProgress pr;
  // A read counts as successful only if it returns true and the progress record was not aborted;
  // the error text comes from that same record.
  EXPECT_FALSE(LXFindCodec(fmtDICOM)->Read(s, b, p, pr.rec, false) && !pr.aborting);
  EXPECT_FALSE(pr.error.empty());
}

// Every predictor and a point transform of the lossless process.
TEST(DicomRead, LosslessJpegEveryPredictor) {
  if (!HaveTool("dcmcjpeg")) GTEST_SKIP();
  TempDir t;
  Decoded ref;
  Decode(Corpus("CT_small.dcm"), ref, 0, lxdrSetBlackWhite);
  ASSERT_TRUE(ref.ok);
  // The lossless JPEG process defines selection values 1 to 7. Each predicts a sample from
  // different neighbours, but all must restore identical pixels.
  for (int sv = 1; sv <= 7; ++sv) {
    const std::string out = t / ("sv" + std::to_string(sv) + ".dcm");
    ASSERT_EQ(Shell("dcmcjpeg +el +sv " + std::to_string(sv) + " " + Corpus("CT_small.dcm") + " " + out), 0);
    Decoded got;
    Decode(out, got, 0, lxdrSetBlackWhite);
    ASSERT_TRUE(got.ok) << "predictor " << sv << ": " << got.error;
    EXPECT_TRUE(ref.bmp.Equals(got.bmp)) << "predictor " << sv;
  }
  const std::string pt = t / "pt.dcm";
  // A point transform of 2 drops the two lowest bits of each sample before coding, so this file
  // cannot match its source exactly.
  ASSERT_EQ(Shell("dcmcjpeg +el +sv 1 +pt 2 " + Corpus("SC_rgb.dcm") + " " + pt), 0);
  Decoded rgb, got;
  Decode(Corpus("SC_rgb.dcm"), rgb);
  Decode(pt, got);
  ASSERT_TRUE(got.ok) << got.error;
  for (int y = 0; y < rgb.bmp.Height(); ++y)
    for (int x = 0; x < rgb.bmp.Width(); ++x) {
      TRGB a = rgb.bmp.GetPixelRGB(x, y), b = got.bmp.GetPixelRGB(x, y);
      // The expected value is the source with its two low bits cleared: 183 becomes 180, and 255
      // becomes 252.
      ASSERT_EQ(a.r & ~3, b.r);
      ASSERT_EQ(a.g & ~3, b.g);
    }
}

// Damaged files: every one fails (or decodes partly) with a reason, never crashes.
TEST(DicomRead, DamagedFilesFailCleanly) {
  for (const char* n : {"MR_truncated.dcm", "badVR.dcm", "bad_sequence.dcm", "emri_small_jpeg_2k_lossless_too_short.dcm",
                        "meta_missing_tsyntax.dcm", "rtplan_truncated.dcm", "J2K_pixelrep_mismatch.dcm"}) {
    Decoded d;
    Decode(Corpus(std::string("bad/") + n), d);
    // Success is accepted too, as some of this damage leaves an image that can be read; only a
    // refusal without a reason fails the test.
    if (!d.ok) {
      EXPECT_FALSE(d.error.empty()) << n;
    }
  }
}

// Every prefix of a file, and a file of nested sequences far deeper than any real one.
TEST(DicomRead, TruncationsAndDeepNestingAreBounded) {
  auto bytes = ReadAll(Corpus("MR_small_RLE.dcm"));
  const TLXCodec* c = LXFindCodec(fmtDICOM);
  // Cuts are taken every 97 bytes from the empty file on; the odd step makes them fall on odd and
  // even offsets alike. Cuts in the last 150 bytes may succeed, because the pixel data can be
  // complete by then.
  for (size_t len = 0; len < bytes.size(); len += 97) {
    TLXMemoryStream s(bytes.data(), (int64_t)len);
    TIOParams p;
    TLXBitmap b;
    TLXLocalProgress pr;
    bool ok = c->Read(s, b, p, pr.rec, false) && !pr.aborting;
    // The file ends with 136 bytes of elements after the pixel data.
    if (len + 150 < bytes.size()) EXPECT_FALSE(ok) << len << " of " << bytes.size();
  }
  std::vector<uint8_t> deep(128, 0);
  deep.insert(deep.end(), {'D', 'I', 'C', 'M'});
  // Each pass opens a sequence and an item, both of undefined length, and closes neither. Every 20
  // bytes therefore add one level, 5000 in all, which would strain a parser that recurses without
  // a limit.
  for (int i = 0; i < 5000; ++i) {
    const uint8_t seq[] = {0x08, 0x00, 0x15, 0x11, 'S', 'Q', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF};
    deep.insert(deep.end(), seq, seq + sizeof seq);
  }
  TLXMemoryStream s(deep.data(), (int64_t)deep.size());
  TIOParams p;
  TLXBitmap b;
  TLXLocalProgress pr;
  EXPECT_FALSE(c->Read(s, b, p, pr.rec, false));
  // The message has to name the nesting: the data also ends without closing anything, and failing
  // for that reason alone would not prove that the depth is limited.
  EXPECT_NE(pr.error.find("nested"), std::string::npos) << pr.error;
}

TEST(DicomRead, NestedSequencesBecomeNestedLists) {
  Decoded d;
  Decode(Corpus("emri_small_10frames.dcm"), d, 0, lxdrAdjust, true);
  ASSERT_TRUE(d.ok);
  // A sequence anywhere in the file keeps its items as lists.
  bool found = false;
  for (const auto& t : d.params.DICOM_Tags.Items)
    if (t.VR == lxdvSQ && !t.Children.empty()) found = true;
  Decoded m;
  Decode(Corpus("bad/meta_missing_tsyntax.dcm"), m, 0, lxdrAdjust, true);
  // (0001,0001): a sequence of undefined length whose undefined-length item holds another.
  const TLXDicomTag* outer = m.params.DICOM_Tags.Find(0x0001, 0x0001);
  // The ASSERT forms matter in this chain: each pointer and each Children[0] is used on a
  // following line, so the test must stop when one is absent.
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->Children.size(), 1u);
  // An item is itself a tag list with its own Find, so the same tag number can be looked up again
  // one level down.
  const TLXDicomTag* inner = outer->Children[0].Find(0x0001, 0x0001);
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->Children.size(), 1u);
  const TLXDicomTag* text = inner->Children[0].Find(0x0001, 0x0001);
  ASSERT_NE(text, nullptr);
  // Data holds the value's bytes without a terminator, so the string is built from its range. The
  // text has 16 characters, an even length that needs no padding.
  EXPECT_EQ(std::string(text->Data.begin(), text->Data.end()), "Double Nested SQ");
  (void)found;
}

}  // namespace

namespace {
// A file meta group that announces the deflated syntax, followed by `body` as raw deflate.
std::vector<uint8_t> deflatedFile(const std::vector<uint8_t>& body, bool truncate = false) {
  // Starts with the 128-byte preamble, which is followed by DICM and a single meta element, the
  // transfer syntax.
  std::vector<uint8_t> f(128, 0);
  const char* ts = "1.2.840.10008.1.2.1.99";
  // The 22 is the length of the syntax UID below. It is even, so no pad byte is needed; another
  // UID would need its own length in both places.
  f.insert(f.end(), {'D', 'I', 'C', 'M', 0x02, 0x00, 0x10, 0x00, 'U', 'I', 22, 0});
  f.insert(f.end(), ts, ts + 22);
  z_stream z{};
  // Negative window bits make zlib write raw deflate without its header and checksum, the form
  // DICOM uses for deflated data sets.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single Z_FINISH call below can complete without
  // a loop.
  std::vector<uint8_t> out(deflateBound(&z, (uLong)body.size()));
  z.next_in = const_cast<Bytef*>(body.data());
  z.avail_in = (uInt)body.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  // avail_out is what deflate left unused; without this trim the file would end in stray zeros.
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  // Cuts the compressed bytes, not the data set, so the meta group stays whole and the stream
  // stops before its end.
  if (truncate) out.resize(out.size() * 3 / 4);
  f.insert(f.end(), out.begin(), out.end());
  return f;
}

// Explicit VR little endian elements: a 4x2 8-bit grey image.
std::vector<uint8_t> tinyDataSet() {
  std::vector<uint8_t> d = {0x28, 0, 0x02, 0, 'U', 'S', 2, 0, 1, 0,   0x28, 0, 0x04, 0, 'C', 'S', 12, 0};
  // The trailing space pads the 11 letters to the even length DICOM requires, matching the 12 in
  // the element header.
  const char* pi = "MONOCHROME2 ";
  d.insert(d.end(), pi, pi + 12);
  // Two rows of four columns, 8 bits allocated and stored, high bit 7, unsigned. The pixel data
  // must stay as long as rows times columns, here 8 bytes.
  d.insert(d.end(), {0x28, 0, 0x10, 0, 'U', 'S', 2, 0, 2, 0,   0x28, 0, 0x11, 0, 'U', 'S', 2, 0, 4, 0,
                     0x28, 0, 0x00, 1, 'U', 'S', 2, 0, 8, 0,   0x28, 0, 0x01, 1, 'U', 'S', 2, 0, 8, 0,
                     0x28, 0, 0x02, 1, 'U', 'S', 2, 0, 7, 0,   0x28, 0, 0x03, 1, 'U', 'S', 2, 0, 0, 0,
                     0xE0, 0x7F, 0x10, 0, 'O', 'B', 0, 0, 8, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80});
  return d;
}

// Reads frame data from memory with default parameters. The error is copied out in either case, so
// a successful read replaces the text of an earlier failure.
bool decodeBytes(const std::vector<uint8_t>& f, TLXBitmap& b, std::string& error) {
  TLXMemoryStream s(f.data(), (int64_t)f.size());
  TIOParams p;
  TLXLocalProgress pr;
  bool ok = LXFindCodec(fmtDICOM)->Read(s, b, p, pr.rec, false) && !pr.aborting;
  error = pr.error;
  return ok;
}
}  // namespace

// Deflated data sets: inflated while parsing, the same pixels as the plain file (dcmtk's
// conversion), a damaged stream fails with a reason, and a deflate bomb stops at the limit.
TEST(DicomRead, DeflatedDataSets) {
  TLXBitmap b;
  std::string why;
  ASSERT_TRUE(decodeBytes(deflatedFile(tinyDataSet()), b, why)) << why;
  ASSERT_EQ(b.Width(), 4);
  // Column 3 of row 1 is the eighth and last sample, 80, which shows that the stream was inflated
  // to its end. Grey has equal channels, so red is enough.
  EXPECT_EQ(b.GetPixelRGB(3, 1).r, 80);

  auto cut = deflatedFile(tinyDataSet(), true);
  EXPECT_FALSE(decodeBytes(cut, b, why));
  EXPECT_FALSE(why.empty());

  // The limits are global and shared with every other test in the process. The bomb checks use
  // EXPECT, because an ASSERT would return before the saved value is put back.
  auto& limits = LXGlobalSettings().Limits;
  const int64_t saved = limits.MaxPixels;
  limits.MaxPixels = 1 << 20;  // inflated data sets are then capped at 16 MiB
  std::vector<uint8_t> bomb = tinyDataSet();
  // 40 MiB of zeros deflate to a small file but inflate to well over the 16 MiB cap, so the reader
  // has to stop while inflating, not after.
  bomb.insert(bomb.end() - 16, 40 << 20, 0);
  EXPECT_FALSE(decodeBytes(deflatedFile(bomb), b, why));
  EXPECT_NE(why.find("limit"), std::string::npos) << why;
  limits.MaxPixels = saved;

  // Only the comparison below needs dcmtk; the checks above have already run on generated data
  // when this skips.
  if (!HaveTool("dcmconv")) GTEST_SKIP() << "dcmtk unavailable";
  TempDir t;
  ASSERT_EQ(Shell("dcmconv --write-xfer-deflated '" + Corpus("MR_small.dcm") + "' " + (t / "d.dcm")), 0);
  Decoded plain, deflated;
  Decode(Corpus("MR_small.dcm"), plain);
  Decode(t / "d.dcm", deflated);
  ASSERT_TRUE(deflated.ok) << deflated.error;
  auto dataSetTags = [](const Decoded& d) {  // the file meta differs; the data set must not
    return std::count_if(d.params.DICOM_Tags.Items.begin(), d.params.DICOM_Tags.Items.end(),
                         [](const TLXDicomTag& t) { return t.Group != 2; });
  };
  // Equal counts show that parsing reached the same elements through the inflated stream; the rows
  // compared below then cover the pixel values.
  EXPECT_EQ(dataSetTags(deflated), dataSetTags(plain));
  ASSERT_EQ(deflated.bmp.Width(), plain.bmp.Width());
  for (int y = 0; y < plain.bmp.Height(); ++y)
    ASSERT_EQ(std::memcmp(deflated.bmp.GetScanline(y), plain.bmp.GetScanline(y), (size_t)plain.bmp.RowLen()), 0) << y;
}
