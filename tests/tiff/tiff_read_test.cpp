// The page reader against the corpus: every good TIFF gives the page count, size, depth and
// samples that libtiff reports, and pixels equal to an independent decode (ImageMagick, or
// libtiff's tiff2rgba where ImageMagick reads the file differently), within the tolerance of
// lossy or colour-converted layouts.
#include "tiff_test_util.h"
#include <gtest/gtest.h>
#include <fstream>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

namespace {

// One line of the expected.tsv table. path is relative to the corpus folder tiff/, and a number
// that is empty in the table is held as -1, which the test takes as "nothing to compare".
struct Row {
  std::string path;
  int width, height, frames, bits, samples;
};

// Runs while gtest registers the suite, before any test body, so it reports nothing itself: if the
// table cannot be opened, both getline calls fail and the list comes back empty. The first getline
// drops the column headings.
std::vector<Row> corpusRows() {
  std::vector<Row> rows;
  std::ifstream in(std::string(LUMIVEX_CORPUS_DIR) + "/expected.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) f.push_back(c);
    // rfind with position 0 can match only at the start, so this is a prefix test. It keeps rows
    // of at least seven columns whose format is TIFF and whose path lies under tiff/.
    if (f.size() < 7 || f[1] != "TIFF" || f[0].rfind("tiff/", 0) != 0) continue;
    // atoi gives 0 for text that is not a number, and the test compares only values above 0, so
    // such a column is skipped just as an empty one is.
    auto num = [](const std::string& s) { return s.empty() ? -1 : std::atoi(s.c_str()); };
    // Cuts off the five characters of "tiff/": "tiff/lab.tif" becomes "lab.tif", the form in which
    // kSpecial has its keys and to which CorpusTiff adds the folder again.
    rows.push_back(Row{f[0].substr(5), num(f[2]), num(f[3]), num(f[4]), num(f[5]), num(f[6])});
  }
  return rows;
}

// Which program supplies the reference picture: ImageMagick directly, libtiff's tiff2rgba followed
// by a conversion, or none, in which case a successful decode is enough.
enum Oracle { orIM, orTiff2rgba, orNone };
// The defaults stand for a file that needs no entry in kSpecial. An entry may stop early:
// {orTiff2rgba} changes the oracle and keeps the 2 % comparison, {orIM, 40} asks for 40 dB
// instead, and {orNone, 0, true} expects the decode to fail.
struct Expect {
  Oracle oracle = orIM;
  double minPSNR = 0;  // 0: exact within 2 % per sample (compare -fuzz 2%)
  bool fails = false;  // a compression outside TIFF 6.0 and its common extensions
};

// Files where ImageMagick and libtiff disagree, or the layout is lossy.
const std::map<std::string, Expect> kSpecial = {
    {"gray2_hopper2IR.tif", {orTiff2rgba}},           // IM ignores min-is-white at 2 bits
    {"gray4_hopper4I.tif", {orTiff2rgba}},
    {"minisblack-2c-8b-alpha.tiff", {orTiff2rgba}},
    {"separate_planar_extra_samples.tiff", {orTiff2rgba}},  // IM refuses the empty second plane
    {"tiff_tiled_cmyk_jpeg.tif", {orTiff2rgba}},      // IM converts CMYK through a profile
    {"tiff_strip_cmyk_jpeg.tif", {orTiff2rgba}},
    {"ycbcr-cat.tif", {orTiff2rgba, 40}},
    {"ojpeg_chewey_subsamp21_multi_strip.tiff", {orTiff2rgba, 40}},
    {"smallliz_ojpeg.tif", {orTiff2rgba, 35}},
    {"old-style-jpeg-compression.tif", {orTiff2rgba, 45}},
    {"ojpeg_single_strip_no_rowsperstrip.tiff", {orTiff2rgba, 25}},  // libtiff applies ReferenceBlackWhite
    {"ojpeg_zackthecat_subsamp22_single_strip.tiff", {orTiff2rgba, 25}},
    {"cielab-dagams-16bit.tiff", {orIM, 40}},         // Lab conversions differ in rounding
    {"lab8-lzw.tif", {orIM, 40}},
    {"lab.tif", {orIM, 40}},
    {"hopper.Lab.tif", {orIM, 40}},
    {"tiff_16bit_RGBa.tiff", {orIM, 30}},             // associated alpha removed at 8 bits
    {"tiff_tiled_planar_16bit_RGBa.tiff", {orIM, 30}},
    {"strike_rgba_lzw.tif", {orIM, 45}},
    {"testfax3_bug54_1dnoEOL.tif", {orNone}},         // libtiff itself reports premature EOLs
    {"hopper_lzma.tif", {orNone, 0, true}},           // LZMA (34925)
};

class TiffCorpus : public ::testing::TestWithParam<Row> {};

// Three stages per file: the page count and header values against the table, then a decode of page
// 0, then the pixels against the oracle. The ASSERTs stop at the first stage that the later ones
// build on, while the EXPECTs on header values let the others be reported too.
TEST_P(TiffCorpus, MatchesIndependentDecoders) {
  const Row& r = GetParam();
  const std::string file = CorpusTiff(r.path);
  Expect ex;
  // The lookup uses the bare file name. A file that is not listed keeps the default Expect.
  if (auto it = kSpecial.find(r.path); it != kSpecial.end()) ex = it->second;
  std::vector<uint8_t> d;
  ASSERT_TRUE(LXReadFile(file, d));
  TLXMemoryStream s(d.data(), (int64_t)d.size());
  // The count is taken on the same stream that the header read uses next.
  if (r.frames > 0) EXPECT_EQ(TIFFCountPages(s), r.frames);
  // Header-only reading of every page gives its values without decoding.
  TIOParams hp;
  TLXLocalProgress hpr;
  int numi = 0;
  // Counting pages reads through the stream, so it is put back to the start before the page reader
  // gets it.
  s.SetPosition(0);
  // No bitmap is passed and the last argument is true, so what this call delivers is the values in
  // hp.
  ASSERT_TRUE(TIFFReadPage(s, nullptr, numi, hp, hpr.rec, true)) << hpr.error;
  if (r.width > 0) EXPECT_EQ(hp.Width, r.width);
  if (r.height > 0) EXPECT_EQ(hp.Height, r.height);
  if (r.bits > 0) EXPECT_EQ(hp.BitsPerSample, r.bits);
  if (r.samples > 0) EXPECT_EQ(hp.SamplesPerPixel, r.samples);

  TLXBitmap bmp;
  std::string err;
  // DecodeFile loads the file again and uses its own parameters, so nothing left in s or hp by the
  // header read can affect the pixels.
  const bool ok = DecodeFile(file, 0, bmp, nullptr, &err);
  // A refusal must also say why: returning false with an empty message fails the test.
  if (ex.fails) {
    EXPECT_FALSE(ok);
    EXPECT_FALSE(err.empty());
    return;
  }
  ASSERT_TRUE(ok) << err;
  if (ex.oracle == orNone) return;
  const std::string dir = TestTempDir(), ours = dir + "/" + r.path + ".ours.ppm", ref = dir + "/" + r.path + ".ref.ppm";
  ASSERT_TRUE(WritePPM(bmp, ours));
  if (ex.oracle == orIM) {
    // "[0]" picks the first page, the one decoded above. Alpha is switched off because WritePPM
    // writes three colour channels only, and the depth of 8 matches its samples.
    ASSERT_EQ(RunTool("convert '" + file + "[0]' -alpha off -depth 8 '" + ref + "'").status, 0);
  } else {
    // tiff2rgba turns whatever layout the file has into plain RGBA through libtiff. ImageMagick
    // then only has to repack that as PPM, so its own reading of the original layout plays no
    // part.
    const std::string rgba = dir + "/" + r.path + ".rgba.tif";
    ASSERT_EQ(RunTool("tiff2rgba -c none '" + file + "' '" + rgba + "'").status, 0);
    ASSERT_EQ(RunTool("convert '" + rgba + "' -alpha off -depth 8 '" + ref + "'").status, 0);
  }
  // Both helpers return -1 when the compare output cannot be read. That is below any positive
  // minimum and is not 0, so a comparison that did not work fails on either branch.
  if (ex.minPSNR > 0) EXPECT_GE(ComparePSNR(ref, ours), ex.minPSNR);
  else EXPECT_EQ(CompareAE(ref, ours, "2"), 0);
}

// gtest accepts only letters, digits and underscores in a parameter name: "lab8-lzw.tif" becomes
// "lab8_lzw_tif". Names must also be unique, so two corpus paths may not differ in punctuation
// alone. The cast keeps isalnum defined for bytes above 127.
std::string rowName(const ::testing::TestParamInfo<Row>& i) {
  std::string n;
  for (char c : i.param.path) n += isalnum((unsigned char)c) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, TiffCorpus, ::testing::ValuesIn(corpusRows()), rowName);

// Uses the page count to drive the loop, so the count and the page index are tested together: each
// index below n must decode and match the same page in ImageMagick.
TEST(TiffReader, EveryPageOfMultiPageFilesDecodes) {
  for (const char* name : {"multipage_g3_lzw4_lzw8.tif", "qt_multipage_gray_alpha.tiff", "G31D_MULTI.TIF",
                           "multipage_palette8.tiff", "tiff_with_subifd_chain.tif"}) {
    std::vector<uint8_t> d;
    ASSERT_TRUE(LXReadFile(CorpusTiff(name), d));
    TLXMemoryStream s(d.data(), (int64_t)d.size());
    const int n = TIFFCountPages(s);
    // With a count of 1 or less the loop would prove little about following the chain, so that is
    // a failure in itself.
    ASSERT_GT(n, 1) << name;
    for (int i = 0; i < n; ++i) {
      TLXBitmap b;
      std::string err;
      ASSERT_TRUE(DecodeFile(CorpusTiff(name), i, b, nullptr, &err)) << name << " page " << i << ": " << err;
      const std::string ours = TestTempDir() + "/page.ppm", ref = TestTempDir() + "/pageref.ppm";
      WritePPM(b, ours);
      // ImageMagick's bracketed index counts from 0, as DecodeFile's page does.
      RunTool(std::string("convert '") + CorpusTiff(name) + "[" + std::to_string(i) + "]' -alpha off -depth 8 '" + ref + "'");
      EXPECT_EQ(CompareAE(ref, ours, "2"), 0) << name << " page " << i;
    }
  }
}

// Decodes the page once whole and once with a tile number set, then checks that the tile's pixels
// are those at its place in the page.
TEST(TiffReader, ASingleTileIsReadOnItsOwn) {
  const std::string f = CorpusTiff("tiff_tiled_raw.tif");
  TLXBitmap whole, tile;
  ASSERT_TRUE(DecodeFile(f, 0, whole));
  std::vector<uint8_t> d;
  LXReadFile(f, d);
  TLXMemoryStream s(d.data(), (int64_t)d.size());
  TIOParams p;
  p.TIFF_GetTile = 2;
  TLXLocalProgress pr;
  int numi;
  ASSERT_TRUE(TIFFReadPage(s, &tile, numi, p, pr.rec, false)) << pr.error;
  // The expected width comes from libtiff and not from our own reader. "Tile Width:" is 11
  // characters long, so the substring starts right after the colon; atoi skips the blank and stops
  // after the digits.
  auto tw = RunTool("tiffinfo '" + f + "' | grep 'Tile Width'").out;
  const int w = std::atoi(tw.substr(tw.find("Tile Width:") + 11).c_str());
  ASSERT_EQ(tile.Width(), w);
  // Tile 2 is the third tile of the first tile row.
  for (int y = 0; y < std::min(tile.Height(), whole.Height()); y += 7)
    for (int x = 0; x < tile.Width() && 2 * w + x < whole.Width(); x += 5) {
      // Column x of the tile is column 2 * w + x of the page: with tiles 64 wide, tile column 5 is
      // page column 133. Rows need no shift in the first tile row. The loops sample every seventh
      // row and fifth column, and the bounds on whole stop at the page edge, where a tile may
      // reach further.
      auto* a = static_cast<const uint8_t*>(tile.GetScanline(y));
      auto* b = static_cast<const uint8_t*>(whole.GetScanline(y));
      ASSERT_EQ(0, std::memcmp(a + x * 3, b + (2 * w + x) * 3, 3));
    }
  // A tile beyond the page is refused.
  p.TIFF_GetTile = 100000;
  // A new progress record and a rewound stream keep the successful read above from influencing the
  // refusal.
  TLXLocalProgress pr2;
  s.SetPosition(0);
  EXPECT_FALSE(TIFFReadPage(s, &tile, numi, p, pr2.rec, false));
}

// Each of the eight orientations, with and without the adjustment: adjusted pages come out as
// ImageMagick's -auto-orient shows them and read as orientation 1; others stay as stored.
TEST(TiffReader, OrientationIsAppliedWhenAsked) {
  // The source is decoded once as the yardstick. The copies made below differ from it in the
  // orientation tag, not in the order of their pixels.
  const std::string dir = TestTempDir(), src = CorpusTiff("flower-rgb-contig-08.tif");
  TLXBitmap stored;
  ASSERT_TRUE(DecodeFile(src, 0, stored));
  for (int o = 1; o <= 8; ++o) {
    const std::string f = dir + "/o" + std::to_string(o) + ".tif";
    // Tag 274 is Orientation. tiffset changes only the tag, so the file claims orientation o for
    // pixels that were not moved.
    ASSERT_EQ(RunTool("tiffcp '" + src + "' '" + f + "' && tiffset -s 274 " + std::to_string(o) + " '" + f + "'").status, 0);
    const std::string ref = dir + "/o" + std::to_string(o) + ".ppm";
    ASSERT_EQ(RunTool("convert '" + f + "' -auto-orient '" + ref + "'").status, 0);
    TLXBitmap upright, asStored;
    // Two separate parameter sets, because the reader reports its findings in them: p with the
    // adjustment switched on, q with the default.
    TIOParams p, q;
    p.TIFF_EnableAdjustOrientation = true;
    ASSERT_TRUE(DecodeFile(f, 0, upright, &p));
    ASSERT_TRUE(DecodeFile(f, 0, asStored, &q));
    EXPECT_EQ(p.TIFF_Orientation, 1) << o;
    EXPECT_EQ(q.TIFF_Orientation, o);
    // Orientations 5 to 8 exchange rows and columns, so the upright page is as wide as the stored
    // one is high; 1 to 4 keep the width.
    EXPECT_EQ(p.Width, o >= 5 ? stored.Height() : stored.Width()) << o;
    EXPECT_TRUE(asStored.Equals(stored)) << o;
    const std::string ours = dir + "/ours" + std::to_string(o) + ".ppm";
    ASSERT_TRUE(WritePPM(upright, ours));
    // No tolerance here: turning and mirroring only move pixels, so one differing pixel means a
    // wrong mapping.
    EXPECT_EQ(CompareAE(ours, ref), 0) << "orientation " << o;
  }
}

// Each damaged copy must still count as three pages: the bad link after the last page neither adds
// a page nor makes the count fail.
TEST(TiffReader, BrokenChainsEndAfterTheLastGoodPage) {
  // A three-page file damaged in each way the fixture generator knows.
  const std::string dir = TestTempDir(), src = dir + "/three.tif";
  ASSERT_EQ(RunTool("tiffcp '" + CorpusTiff("hopper.tif") + "' '" + CorpusTiff("gray8-zip-pc.tif") + "' '" +
                    CorpusTiff("hopper_g4.tif") + "' '" + src + "'").status, 0);
  for (const char* mode : {"loop", "beyond", "intoheader", "empty"}) {
    const std::string out = dir + "/chain_" + mode + ".tif";
    ASSERT_EQ(RunTool("python3 '" + Fixtures("tiff_chain.py") + "' '" + src + "' '" + out + "' " + mode).status, 0) << mode;
    std::vector<uint8_t> d;
    ASSERT_TRUE(LXReadFile(out, d));
    TLXMemoryStream s(d.data(), (int64_t)d.size());
    EXPECT_EQ(TIFFCountPages(s), 3) << mode;
    TLXBitmap b;
    // Index 2 is the last good page, the one next to the damage, so it shows that the chain can
    // still be followed that far.
    EXPECT_TRUE(DecodeFile(out, 2, b)) << mode;
  }
}

// Gathers commands and expectations first, then runs them in one loop. A case holds the command
// that builds the file, the file, the least PSNR (0 for an exact match) and, where there is one, a
// ready reference picture.
TEST(TiffReader, FixturesNoToolWrites) {
  const std::string dir = TestTempDir();
  const std::string logo = dir + "/logo.ppm", bw = dir + "/bw.pbm";
  // "logo:" is a picture built into ImageMagick, so these fixtures need no corpus file.
  ASSERT_EQ(RunTool("convert logo: -resize 50% '" + logo + "'").status, 0);
  ASSERT_EQ(RunTool("convert '" + logo + "' -monochrome '" + bw + "'").status, 0);
  // ref: the decode to compare with (empty: tiff2rgba of the file).
  struct Case { std::string make, file; double psnr; std::string ref; };
  std::vector<Case> cases;
  // Modified Huffman through libtiff.
  cases.push_back({"python3 '" + Fixtures("mh_tiff.py") + "' '" + bw + "' '" + dir + "/mh.tif' 2", dir + "/mh.tif", 0});
  // The ref member is left out and stays empty, so the loop below makes the reference with
  // tiff2rgba.
  cases.push_back({"python3 '" + Fixtures("ycbcr21_tiff.py") + "' '" + logo + "' '" + dir + "/ycc21.tif'", dir + "/ycc21.tif", 40});
  // Each sampling adds three cases, from two scripts and the second one's nobytecounts variant.
  // With the two cases above that makes 11.
  for (const char* samp : {"2x2", "2x1", "1x1"}) {
    const std::string jpg = dir + "/l" + samp + ".jpg";
    RunTool("cjpeg -sample " + std::string(samp) + " '" + logo + "' > '" + jpg + "'");
    const std::string dj = jpg + ".ppm";
    RunTool("djpeg '" + jpg + "' > '" + dj + "'");
    // The rebuilt stream is the original one: the decode equals djpeg's up to colour rounding.
    cases.push_back({"python3 '" + Fixtures("ojpeg_tiff.py") + "' '" + jpg + "' '" + dir + "/oj" + samp + ".tif'", dir + "/oj" + samp + ".tif", 40, dj});
    cases.push_back({"python3 '" + Fixtures("ojpeg_tables_tiff.py") + "' '" + jpg + "' '" + dir + "/ojt" + samp + ".tif'", dir + "/ojt" + samp + ".tif", 40, dj});
    cases.push_back({"python3 '" + Fixtures("ojpeg_tables_tiff.py") + "' '" + jpg + "' '" + dir + "/ojn" + samp + ".tif' nobytecounts", dir + "/ojn" + samp + ".tif", 40, dj});
  }
  // The file is built right before it is decoded, and the failing command or file name is printed,
  // since the cases share one test.
  for (auto& c : cases) {
    ASSERT_EQ(RunTool(c.make).status, 0) << c.make;
    TLXBitmap b;
    std::string err;
    ASSERT_TRUE(DecodeFile(c.file, 0, b, nullptr, &err)) << c.file << ": " << err;
    const std::string ours = c.file + ".ours.ppm", rgba = c.file + ".rgba.tif";
    std::string ref = c.ref;
    WritePPM(b, ours);
    if (ref.empty()) {
      ref = c.file + ".ref.ppm";
      ASSERT_EQ(RunTool("tiff2rgba -c none '" + c.file + "' '" + rgba + "'").status, 0) << c.file;
      RunTool("convert '" + rgba + "' -alpha off -depth 8 '" + ref + "'");
    }
    // CompareAE is called without a fuzz here, so a case with psnr 0 must match in each pixel,
    // unlike the corpus test with its 2 %.
    if (c.psnr == 0) EXPECT_EQ(CompareAE(ref, ours), 0) << c.file;
    else EXPECT_GE(ComparePSNR(ref, ours), c.psnr) << c.file;
  }
}

// Reads the same samples from the corpus file and from a big-endian LZW copy. In a big-endian file
// a short tag value sits in the first bytes of its four-byte field, so taking the field as one
// 32-bit number would give a wrong value.
TEST(TiffReader, BigEndianInlineValuesEqualLittleEndian) {
  const std::string dir = TestTempDir(), be = dir + "/be.tif";
  ASSERT_EQ(RunTool("tiffcp -B -c lzw '" + CorpusTiff("flower-minisblack-16.tif") + "' '" + be + "'").status, 0);
  TLXBitmap a, b;
  TIOParams pa, pb;
  // Asks for the file's own depth in both reads. The check for lx16g below makes sure that full
  // 16-bit samples are compared, so swapped bytes cannot hide in a reduction to 8 bits.
  pa.NativePixelFormat = pb.NativePixelFormat = true;
  ASSERT_TRUE(DecodeFile(CorpusTiff("flower-minisblack-16.tif"), 0, a, &pa));
  ASSERT_TRUE(DecodeFile(be, 0, b, &pb));
  EXPECT_EQ(pb.TIFF_ByteOrder, ioBigEndian);
  ASSERT_EQ(a.PixelFormat(), lx16g);
  EXPECT_TRUE(a.Equals(b));
}

}  // namespace

// Strip buffers are kept from page to page on a thread: pages of other layouts and sizes read in
// turn on one thread must come out as each does on a fresh thread.
TEST(TiffReader, PagesReadInTurnOnOneThreadMatchFreshReads) {
  // Builds a four-page file: contiguous 8-bit, planar 8-bit and contiguous 16-bit sources, then an
  // appended page with separate planes and three rows per strip. Strip sizes and layouts thus
  // change between pages.
  const std::string dir = TestTempDir(), f = dir + "/mixed.tif";
  ASSERT_EQ(RunTool("tiffcp -c lzw:2 '" + CorpusTiff("flower-rgb-contig-08.tif") + "' '" +
                    CorpusTiff("flower-rgb-planar-08.tif") + "' '" + CorpusTiff("flower-rgb-contig-16.tif") +
                    "' '" + f + "' && tiffcp -c lzw -p separate -r 3 '" + CorpusTiff("flower-rgb-contig-08.tif") +
                    "' " + dir + "/sep.tif && tiffcp -a " + dir + "/sep.tif '" + f + "'").status, 0);
  auto same = [](TLXBitmap& a, TLXBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    // Bytes of a row that carry pixels, rounded up: 157 pixels of 1 bit give (157 + 7) / 8 = 20.
    // Comparing only these leaves out whatever follows them in the scanline.
    const size_t row = ((size_t)a.Width() * a.BitCount() + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
      if (std::memcmp(a.GetScanline(y), b.GetScanline(y), row) != 0) return false;
    return true;
  };
  // First in file order, then in jumps, so that pages meet buffers left by different neighbours:
  // page 3 follows page 2 the first time and page 0 the second.
  for (int page : {0, 1, 2, 3, 0, 3, 1, 2}) {
    TLXBitmap inTurn, fresh;
    ASSERT_TRUE(DecodeFile(f, page, inTurn)) << page;
    bool ok = false;
    // A new thread starts with its own thread-local state. join comes before ok and fresh are
    // used, and the ASSERT stays outside, because inside the lambda it would only leave the
    // lambda.
    std::thread([&] { ok = DecodeFile(f, page, fresh); }).join();
    ASSERT_TRUE(ok) << page;
    EXPECT_TRUE(same(inTurn, fresh)) << "page " << page;
  }
}
