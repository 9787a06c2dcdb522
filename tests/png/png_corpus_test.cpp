// Every good PNG of the corpus read by us and written again equals ImageMagick's own decode
// of the original (compare -metric AE 0); every damaged one fails with a reason.
#include "codecs/codec_api.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

std::vector<std::string> PngFiles(bool bad) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(CorpusPath("png"))) {
    if (!e.is_regular_file() || e.path().extension() != ".png") continue;
    const std::string rel = std::filesystem::relative(e.path(), CorpusPath("")).string();
    const bool isBad = rel.find("/bad/") != std::string::npos;
    // PngSuite's x* files are its deliberately corrupted ones.
    const bool suiteBad = rel.find("pngsuite/x") != std::string::npos;
    if (bad == (isBad || suiteBad)) out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Name(const ::testing::TestParamInfo<std::string>& i) {
  std::string n = i.param.substr(4);
  for (auto& c : n) if (!isalnum((unsigned char)c)) c = '_';
  return n;
}

bool Read(const std::string& path, TLXBitmap& bmp, TIOParams& p, std::string& err) {
  TLXFileStream s(path, fmOpenRead);
  TLXLocalProgress pr;
  bool ok = LXFindCodec(fmtPNG)->Read(s, bmp, p, pr.rec, false) && !pr.aborting;
  err = pr.error;
  return ok;
}

class PngGood : public ::testing::TestWithParam<std::string> {};
class PngBad : public ::testing::TestWithParam<std::string> {};

TEST_P(PngGood, RoundTripEqualsImageMagickDecode) {
  if (!HaveTool("compare")) GTEST_SKIP();
  const std::string src = CorpusPath(GetParam());
  TLXBitmap bmp;
  TIOParams p;
  std::string err;
  ASSERT_TRUE(Read(src, bmp, p, err)) << err;
  // The 8-bit pipeline: 16-bit samples come back within one 8-bit step.
  const bool sixteen = p.BitsPerSample == 16;
  p.BitsPerSample = 8;
  const std::string ours = Scratch("ours.png");
  {
    TLXFileStream o(ours, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(LXFindCodec(fmtPNG)->Write(o, bmp, p, pr.rec)) << pr.error;
  }
  std::string out;
  RunCmd(std::string("compare -metric AE ") + (sixteen ? "-fuzz 0.4% " : "") + ours + " '" + src + "' null: 2>&1", &out);
  EXPECT_EQ(out, "0") << GetParam();
  if (HaveTool("pngcheck")) {
    EXPECT_EQ(RunCmd("pngcheck -q " + ours + " >/dev/null"), 0);
  }
}

TEST_P(PngBad, FailsWithReason) {
  TLXBitmap bmp;
  TIOParams p;
  std::string err;
  bool ok = Read(CorpusPath(GetParam()), bmp, p, err);
  // Two files of the damaged set hold a complete, valid image: one whose end chunk is cut
  // (nothing after the image data counts) and a decompression-bomb probe that libpng stops
  // reading once the image is complete.
  const std::string name = std::filesystem::path(GetParam()).filename().string();
  if (name == "truncated_end_chunk.png" || name == "png_decompression_dos.png") {
    EXPECT_TRUE(ok) << err;
    return;
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(err.empty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, PngGood, ::testing::ValuesIn(PngFiles(false)), Name);
INSTANTIATE_TEST_SUITE_P(Corpus, PngBad, ::testing::ValuesIn(PngFiles(true)), Name);

}  // namespace
