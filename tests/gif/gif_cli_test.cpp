// The command line with the GIF, DCX and icon writers: options reach the files, pages are
// listed and deleted in place.
#include "test_tools.h"
#include <gtest/gtest.h>
#include <filesystem>

using namespace lxtest;

namespace {

// Runs the built lumivex binary as a user would and checks its files with gifsicle, identify and
// icotool. One test goes through GIF, DCX and icon output in turn, each time converting a corpus
// picture and then searching the peer tool's listing for the requested options. The order matters
// for the GIF, because the page deletion edits the file made by the first conversion. Without the
// binary or any of the three tools the whole test is skipped.
std::string lumivex() { return std::string(LUMIVEX_BINARY_DIR) + "/cli/lumivex"; }

TEST(CodecCli, ConvertAndPagesWithGifDcxAndIcons) {
  if (!std::filesystem::exists(lumivex())) GTEST_SKIP() << "lumivex not built";
  if (!HaveTool("gifsicle") || !HaveTool("identify") || !HaveTool("icotool")) GTEST_SKIP() << "peer tools missing";
  TempDir t;
  const std::string L = Q(lumivex()), cogs = Q(CorpusPath("gif/cogs.gif"));
  int st = 0;
  // The frame range is inclusive, so 0-4 gives five images, and a delay of 7 counts hundredths of
  // a second, which gifsicle prints as 0.07s.
  Shell(L + " convert " + cogs + " --frames 0-4 -o " + Q(t.File("a.gif")) + " --delay 7 --loop 3 --interlace yes 2>&1", &st);
  ASSERT_EQ(st, 0);
  std::string info = Shell("gifsicle --info " + Q(t.File("a.gif")) + " 2>&1");
  EXPECT_NE(info.find("5 images"), std::string::npos) << info;
  EXPECT_NE(info.find("loop count 3"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.07s"), std::string::npos) << info;
  EXPECT_NE(info.find("interlaced"), std::string::npos) << info;
  Shell(L + " pages " + Q(t.File("a.gif")) + " --delete 1 2>&1", &st);
  EXPECT_EQ(st, 0);
  EXPECT_NE(Shell("gifsicle --info " + Q(t.File("a.gif")) + " 2>&1").find("4 images"), std::string::npos);
  std::string gi = Shell(L + " info " + Q(t.File("a.gif")) + " 2>&1");
  EXPECT_NE(gi.find("4 frames"), std::string::npos) << gi;
  EXPECT_NE(gi.find("lzw, interlaced"), std::string::npos) << gi;

  Shell(L + " convert " + cogs + " --frames 0-2 -o " + Q(t.File("p.dcx")) + " --compression rle 2>&1", &st);
  ASSERT_EQ(st, 0);
  // identify prints one line per page, so three newlines mean three pages. Its stderr is dropped
  // to keep messages out of that count.
  std::string id = Shell("identify " + Q(t.File("p.dcx")) + " 2>/dev/null");
  EXPECT_EQ(std::count(id.begin(), id.end(), '\n'), 3) << id;
  EXPECT_NE(Shell(L + " pages " + Q(t.File("p.dcx")) + " --list 2>&1").find("3 pages"), std::string::npos);

  Shell(L + " convert " + Q(CorpusPath("pcx/marbles.pcx")) + " -o " + Q(t.File("m.ico")) + " --sizes 16,32,48 --depths 4,8,32 2>&1", &st);
  ASSERT_EQ(st, 0);
  std::string ico = Shell("icotool -l " + Q(t.File("m.ico")) + " 2>&1");
  EXPECT_NE(ico.find("--width=16 --height=16 --bit-depth=4"), std::string::npos) << ico;
  EXPECT_NE(ico.find("--width=32 --height=32 --bit-depth=8"), std::string::npos) << ico;
  EXPECT_NE(ico.find("--width=48 --height=48 --bit-depth=32"), std::string::npos) << ico;
  // stderr was merged into the listing, so a complaint with this wording is caught too.
  EXPECT_EQ(ico.find("should be"), std::string::npos) << ico;
}

}  // namespace
