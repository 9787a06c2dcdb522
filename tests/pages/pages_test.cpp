#include "platform/stream.h"
#include "tests/common/run_tool.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kTool = LUMIVEX_BINARY_DIR "/cli/lumivex";
const std::string kCorpus = LUMIVEX_CORPUS_DIR;

ToolRun run(const std::string& cmd) { return RunTool(cmd); }

// Page widths as tiffinfo reports them, in file order.
std::vector<int> tiffWidths(const std::string& file) {
  std::vector<int> w;
  ToolRun r = run("tiffinfo " + file);
  std::regex re("Image Width: (\\d+)");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), re), end; it != end; ++it) w.push_back(std::stoi((*it)[1]));
  return w;
}

std::string bytesOf(const std::string& f) {
  std::vector<uint8_t> d;
  LXReadFile(f, d);
  return std::string(d.begin(), d.end());
}

class Pages : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::string(LUMIVEX_BINARY_DIR) + "/pages_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    doc = dir + "/doc.tif";
    ToolRun r = run(kTool + " convert " + kCorpus + "/bmp/hopper.bmp " + kCorpus + "/gif/cogs.gif " + kCorpus +
                "/gif/dispose-background.gif --frames 0 -o " + doc);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(tiffWidths(doc), (std::vector<int>{128, 85, 192}));
  }
  std::string dir, doc;
};

TEST_F(Pages, ConvertTakesEveryFrameOfEveryInputForMultiPageOutput) {
  const std::string all = dir + "/all.tif", some = dir + "/some.tif";
  ASSERT_EQ(run(kTool + " convert " + kCorpus + "/gif/cogs.gif " + kCorpus + "/bmp/hopper.bmp -o " + all).status, 0);
  EXPECT_EQ(tiffWidths(all), (std::vector<int>{85, 85, 85, 85, 85, 128}));
  ASSERT_EQ(run(kTool + " convert " + kCorpus + "/gif/cogs.gif --frames 0,3-4 -o " + some).status, 0);
  EXPECT_EQ(tiffWidths(some).size(), 3u);
}

TEST_F(Pages, ListNamesEveryPage) {
  ToolRun r = run(kTool + " pages " + doc + " --list");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("3 pages"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2: 192x168"), std::string::npos) << r.out;
}

TEST_F(Pages, DeleteInsertAndMoveGiveThePageOrderOthersRead) {
  ASSERT_EQ(run(kTool + " pages " + doc + " --delete 1").status, 0);
  EXPECT_EQ(tiffWidths(doc), (std::vector<int>{128, 192}));
  ASSERT_EQ(run(kTool + " pages " + doc + " --insert " + kCorpus + "/gif/cogs.gif --at 1").status, 0);
  EXPECT_EQ(tiffWidths(doc), (std::vector<int>{128, 85, 192}));
  // Past the end is refused (nothing changes); the page count appends.
  ToolRun past = run(kTool + " pages " + doc + " --insert " + kCorpus + "/bmp/hopper.bmp --at 99");
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.out.find("--at 99: the file has 3 pages"), std::string::npos) << past.out;
  EXPECT_EQ(tiffWidths(doc), (std::vector<int>{128, 85, 192}));
  ASSERT_EQ(run(kTool + " pages " + doc + " --insert " + kCorpus + "/bmp/hopper.bmp --at 3").status, 0);
  EXPECT_EQ(tiffWidths(doc), (std::vector<int>{128, 85, 192, 128}));
  ASSERT_EQ(run(kTool + " pages " + doc + " --move 0 --to 2 -o " + dir + "/moved.tif").status, 0);
  EXPECT_EQ(tiffWidths(dir + "/moved.tif"), (std::vector<int>{85, 192, 128, 128}));
  EXPECT_EQ(tiffWidths(doc), (std::vector<int>{128, 85, 192, 128}));  // -o leaves the source alone
  EXPECT_TRUE(run("tiffinfo -D " + doc + " 2>&1 >/dev/null").out.empty());
}

TEST_F(Pages, ExtractWritesTheChosenPagesInOrder) {
  ASSERT_EQ(run(kTool + " pages " + doc + " --extract 2,0 -o " + dir + "/two.gif").status, 0);
  ToolRun id = run("identify -format '%w ' " + dir + "/two.gif");
  EXPECT_EQ(id.out, "192 128 ");
  ASSERT_EQ(run(kTool + " pages " + doc + " --extract 1 -o " + dir + "/one.png").status, 0);
  EXPECT_EQ(run("identify -format '%w' " + dir + "/one.png").out, "85");
}

TEST_F(Pages, AFailedEditLeavesTheFileAsItWas) {
  const std::string before = bytesOf(doc);
  struct { const char* args; int status; } cases[] = {
      {" --delete 7", 1},
      {" --delete 0-2", 1},
      {" --insert /nonexistent.png --at 0", 1},
      {" --move 5 --to 0", 1},
      {" --delete", 2},
      {" --bogus", 2},
  };
  for (auto& c : cases) {
    ToolRun r = run(kTool + " pages " + doc + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_FALSE(r.out.empty()) << c.args;  // a reason is given
    EXPECT_EQ(bytesOf(doc), before) << c.args;
  }
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"doc.tif"});  // no temporary file stays behind
}

// Each page of a file as tiffinfo prints it with its raw (still compressed) strips: the tags,
// then the stored bytes of every strip or tile. The directory's own offset line is left out.
std::vector<std::string> rawPages(const std::string& file) {
  ToolRun r = run("tiffinfo -d -r " + file + " 2>/dev/null");
  std::vector<std::string> pages;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== TIFF directory", 0) == 0) { pages.emplace_back(); continue; }
    if (pages.empty() || line.rfind("TIFF Directory at offset", 0) == 0) continue;
    pages.back() += line + "\n";
  }
  return pages;
}

TEST_F(Pages, MoveAndExtractCopyPagesAsStored) {
  // 16-bit samples, alpha, a predictor and JPEG strips: none may be decoded and re-encoded.
  const std::string multi = dir + "/multi.tif";
  ASSERT_EQ(run("tiffcp " + kCorpus + "/tiff/flower-rgb-contig-16.tif " + kCorpus + "/tiff/32bpp-None.tiff " + kCorpus +
                "/tiff/chevron_rgba_lzw_predictor.tif " + kCorpus + "/tiff/rgb8-jpeg-YCrCb.tif " + multi).status, 0);
  const auto original = rawPages(multi);
  ASSERT_EQ(original.size(), 4u);
  struct Case { std::string args; std::vector<int> pages; };  // pages: which original page each output page is
  const std::vector<Case> cases = {
      {" --move 0 --to 3", {1, 2, 3, 0}},
      {" --move 3 --to 0", {3, 0, 1, 2}},
      {" --move 2 --to 3", {0, 1, 3, 2}},
      {" --extract 3,1", {3, 1}},
      {" --extract 2", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir + "/out.tif";
    ToolRun r = run(kTool + " pages " + multi + c.args + " -o " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto got = rawPages(out);
    ASSERT_EQ(got.size(), c.pages.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], original[c.pages[i]]) << "page " << i;
    EXPECT_TRUE(run("tiffinfo -D " + out + " 2>&1 >/dev/null").out.empty());
  }
  // In place, twice: back to the original order, every page as it was.
  ASSERT_EQ(run(kTool + " pages " + multi + " --move 0 --to 3").status, 0);
  ASSERT_EQ(run(kTool + " pages " + multi + " --move 3 --to 0").status, 0);
  EXPECT_EQ(rawPages(multi), original);
}

}  // namespace
