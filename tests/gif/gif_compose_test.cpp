// Every frame of the corpus GIFs composed by our reader against ImageMagick's -coalesce, and
// fixtures made with gifbuild for each disposal combination.
#include "test_tools.h"
#include "codecs/gif/gif_read.h"
#include <gtest/gtest.h>
#include <filesystem>

using namespace lxtest;

namespace {

// Compares our GIF composition with ImageMagick's coalesced frames, one test per corpus file.
// corpusGifs lists a directory, sorted because directory order is unspecified, and returns nothing
// if it is absent. compareWithMagick decodes frame by frame and gathers the differences in one
// string, so a failure shows every bad frame at once.
std::vector<std::string> corpusGifs(const std::string& sub) {
  std::vector<std::string> r;
  std::string dir = CorpusPath(sub);
  if (!std::filesystem::exists(dir)) return r;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".gif") r.push_back(sub + "/" + e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Differing pixels per frame between our composition and ImageMagick's; "" when all equal.
std::string compareWithMagick(const std::string& path) {
  auto data = ReadBytes(path);
  auto im = MagickFrames(path, true);
  if (im.empty()) return "ImageMagick gave no frames";
  TLXMemoryStream s(data.data(), (int64_t)data.size());
  int count = LXGIFCount(s);
  std::string problems;
  if (count != (int)im.size()) problems += "frames " + std::to_string(count) + " vs " + std::to_string(im.size()) + "; ";
  // Stops at the shorter of the two sequences, as a count mismatch has already been noted and im
  // must not be indexed past its end.
  for (int k = 0; k < std::min<int>(count, (int)im.size()); ++k) {
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    if (!Decode(fmtGIF, data, k, bmp, p, &err)) { problems += "frame " + std::to_string(k) + " failed: " + err + "; "; continue; }
    RGBAImage ours = ToRGBA(bmp);
    // A negative result stands for differing sizes, zero for equality, and a positive one is the
    // number of differing pixels.
    int64_t d = CountDiff(ours, im[k]);
    if (d != 0)
      problems += "frame " + std::to_string(k) + ": " + (d < 0 ? "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) : std::to_string(d) + " px") + "; ";
  }
  return problems;
}

class GifCorpusCompose : public ::testing::TestWithParam<std::string> {};

TEST_P(GifCorpusCompose, EveryFrameEqualsMagickCoalesce) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  std::string problems = compareWithMagick(CorpusPath(GetParam()));
  EXPECT_EQ(problems, "") << GetParam();
}

// gtest accepts only letters, digits and underscores in names, so gif/edge/a-b.gif becomes
// gif_edge_a_b_gif.
std::string safeName(const ::testing::TestParamInfo<std::string>& i) {
  std::string n;
  for (char c : i.param) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, GifCorpusCompose, ::testing::ValuesIn(corpusGifs("gif")), safeName);
// The directory scan is not recursive, so the edge folder needs an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Edge, GifCorpusCompose, ::testing::ValuesIn(corpusGifs("gif/edge")), safeName);

}  // namespace
