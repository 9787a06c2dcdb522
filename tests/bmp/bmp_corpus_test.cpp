// The BMP suite of the shared corpus: sizes as the independent tools report them, pixels as
// ImageMagick decodes them (16-bit data within 3%: we widen 5-bit values by shifting, as the
// format's reference decoder does, where ImageMagick scales), damaged files refused with a
// reason, and the arguable files read or refused without harm.
#include "codecs/bmp/bmp.h"
#include "test_tools.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

struct Row {
  std::string path;
  int width = 0, height = 0, bits = 0;
  bool magickDecodes = false;
};

std::vector<Row> bmpRows() {
  std::vector<Row> rows;
  std::ifstream in(CorpusPath("expected.tsv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, '\t')) f.push_back(x);
    if (f.size() < 12 || f[1] != "BMP") continue;
    Row r;
    r.path = f[0];
    r.width = f[2].empty() ? 0 : std::stoi(f[2]);
    r.height = f[3].empty() ? 0 : std::stoi(f[3]);
    r.bits = f[5].empty() ? 0 : std::stoi(f[5]);
    r.magickDecodes = f[11].find("convert") != std::string::npos;
    rows.push_back(r);
  }
  return rows;
}

bool arguable(const std::string& p) { return p.find("bmp/q/") == 0; }

std::string name(const ::testing::TestParamInfo<Row>& i) {
  std::string n;
  for (char c : i.param.path) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

class BMPCorpus : public ::testing::TestWithParam<Row> {};

TEST_P(BMPCorpus, MatchesIndependentTools) {
  const Row& r = GetParam();
  auto data = ReadBytes(CorpusPath(r.path));
  ASSERT_FALSE(data.empty());
  TLXBitmap bmp;
  TIOParams p;
  std::string err;
  const bool ok = Decode(fmtBMP, data, 0, bmp, p, &err);
  if (arguable(r.path)) {
    if (!ok) EXPECT_FALSE(err.empty()) << r.path << ": a refusal needs a reason";
    return;
  }
  ASSERT_TRUE(ok) << r.path << ": " << err;
  EXPECT_EQ(bmp.Width(), r.width);
  EXPECT_EQ(bmp.Height(), r.height);
  EXPECT_EQ(p.ImageCount, 1);
  EXPECT_EQ(p.FileType == 0 || p.FileType == fmtBMP, true);
  if (!r.magickDecodes || !HaveTool("convert")) return;
  auto im = MagickFrames(CorpusPath(r.path), false);
  ASSERT_EQ(im.size(), 1u);
  RGBAImage ours = ToRGBA(bmp);
  // Where one side has no alpha (we drop alpha bytes that are all 0 or all 255; ImageMagick drops
  // the alpha byte of uncompressed data), compare colours only.
  bool imAlpha = false;
  for (size_t i = 3; i < im[0].px.size(); i += 4) imAlpha |= im[0].px[i] != 255;
  if (!bmp.HasAlphaChannel() || !imAlpha) {
    for (size_t i = 3; i < im[0].px.size(); i += 4) im[0].px[i] = 255;
    for (size_t i = 3; i < ours.px.size(); i += 4) ours.px[i] = 255;
  }
  const int tolerance = r.bits == 16 ? 8 : 0;
  EXPECT_EQ(CountDiff(ours, im[0], tolerance), 0) << r.path;
}

INSTANTIATE_TEST_SUITE_P(Suite, BMPCorpus, ::testing::ValuesIn(bmpRows()), name);

const std::set<std::string>& clippedRuns() {
  static const std::set<std::string> names = {"hopper_rle8_row_overflow.bmp", "imagemagick_invalid_run_length_issue_2321.bmp"};
  return names;
}

TEST(BMPCorpusBad, RLERunsPastTheRowEndOpen) {
  // RLE8 files whose runs go past the row end (as ImageMagick encodes row padding) read as
  // ImageMagick reads them.
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  for (const std::string& name : clippedRuns()) {
    const std::string path = CorpusPath("bmp/bad/" + name);
    auto data = ReadBytes(path);
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    ASSERT_TRUE(Decode(fmtBMP, data, 0, bmp, p, &err)) << name << ": " << err;
    auto im = MagickFrames(path, false);
    ASSERT_EQ(im.size(), 1u) << name;
    RGBAImage ours = ToRGBA(bmp);
    EXPECT_EQ(CountDiff(ours, im[0]), 0) << name;
  }
}

TEST(BMPCorpusBad, EveryDamagedFileIsRefusedWithAReason) {
  int n = 0;
  for (auto& e : fs::directory_iterator(CorpusPath("bmp/bad"))) {
    // Runs past the row end are clipped: these two open (see RLERunsPastTheRowEndOpen).
    if (clippedRuns().count(e.path().filename().string())) continue;
    auto data = ReadBytes(e.path().string());
    for (bool paramsOnly : {false, true}) {
      TLXBitmap bmp;
      TIOParams p;
      TLXLocalProgress pr;
      TLXMemoryStream s(data.data(), (int64_t)data.size());
      const TLXCodec* c = LXFindCodec(fmtBMP);
      bool ok = c->Read(s, bmp, p, pr.rec, paramsOnly) && !pr.aborting;
      if (!paramsOnly) {
        EXPECT_FALSE(ok) << e.path();
        EXPECT_FALSE(pr.error.empty()) << e.path();
      }
    }
    ++n;
  }
  EXPECT_GT(n, 10);
}

}  // namespace
