#include "platform/stream.h"
#include "tests/common/run_tool.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>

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

}  // namespace
