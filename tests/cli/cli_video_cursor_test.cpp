// Writers outside the image registry that the tool offers all the same: AVI video (frames of
// any inputs, read back by ffprobe and by us) and cursors (hot spots, as icotool lists them).
#include "test_tools.h"
#include <gtest/gtest.h>
#include <regex>

using namespace lxtest;

namespace {

std::string lumivex(const std::string& args, int* st) { return Shell(std::string(LUMIVEX_CLI) + " " + args + " 2>&1", st); }

TEST(CliVideoAndCursors, FormatsListsThemAsWritable) {
  int st = 0;
  const std::string out = lumivex("formats", &st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(std::regex_search(out, std::regex("\\n +15  AVI +AVI Video +read  write AVI\\n"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("\\n +7  CUR +Windows Cursor +read  write CUR\\n"))) << out;
  const std::string json = lumivex("formats --json", &st);
  EXPECT_NE(json.find("{\"file_type\":15,\"format\":\"AVI\",\"format_name\":\"AVI Video\",\"extensions\":\"AVI\",\"read\":true,"
                      "\"write\":true,\"multi_frame_read\":true,\"multi_frame_write\":true}"),
            std::string::npos)
      << json;
}

// Every composed frame of an animation goes into the video and comes back as it was.
TEST(CliVideoAndCursors, AviHoldsEveryFrameExactly) {
  if (!HaveTool("ffprobe") || !HaveTool("convert")) GTEST_SKIP() << "ffmpeg or ImageMagick missing";
  TempDir t;
  struct Case { std::string args; int frames; };
  const std::string gif = CorpusPath("gif/animated-red-blue.gif");
  for (const Case& c : {Case{Q(gif), 4}, Case{Q(gif) + " --frames 2", 1}, Case{Q(gif) + " --format avi", 4}}) {
    SCOPED_TRACE(c.args);
    const std::string avi = t.File("v.avi"), back = t.File("back.gif");
    int st = 0;
    std::string out = lumivex("convert " + c.args + " -o " + Q(avi), &st);
    ASSERT_EQ(st, 0) << out;
    out = Shell("ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 " + Q(avi));
    EXPECT_EQ(out, "64,48," + std::to_string(c.frames) + "\n");
    out = lumivex("info " + Q(avi), &st);
    EXPECT_NE(out.find(std::to_string(c.frames) + " frame"), std::string::npos) << out;
    ASSERT_EQ((lumivex("convert " + Q(avi) + " -o " + Q(back), &st), st), 0);
    auto want = MagickFrames(gif, true), got = MagickFrames(back, true);
    ASSERT_EQ(got.size(), (size_t)c.frames);
    const size_t first = c.frames == 1 ? 2 : 0;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(CountDiff(want[first + i], got[i]), 0) << "frame " << i;
  }
}

TEST(CliVideoAndCursors, CursorsAreWrittenWithTheirHotSpots) {
  if (!HaveTool("icotool")) GTEST_SKIP() << "icoutils missing";
  TempDir t;
  const std::string cur = t.File("c.cur"), again = t.File("again.cur");
  int st = 0;
  // A 32x32 picture: the hot spot as given at its own size, scaled at the others.
  std::string out = lumivex("convert " + Q(CorpusPath("ico/bmp-32bpp-alpha.ico")) + " --sizes 32,16,64 --hotspot 8,30 -o " + Q(cur), &st);
  ASSERT_EQ(st, 0) << out;
  const std::string listed = Shell("icotool -l " + Q(cur));
  EXPECT_NE(listed.find("--index=1 --width=32 --height=32 --bit-depth=32 --palette-size=0 --hotspot-x=8 --hotspot-y=30"), std::string::npos) << listed;
  EXPECT_NE(listed.find("--index=2 --width=16 --height=16 --bit-depth=32 --palette-size=0 --hotspot-x=4 --hotspot-y=15"), std::string::npos) << listed;
  EXPECT_NE(listed.find("--index=3 --width=64 --height=64 --bit-depth=32 --palette-size=0 --hotspot-x=16 --hotspot-y=60"), std::string::npos) << listed;
  // A cursor converted to a cursor keeps its hot spot.
  ASSERT_EQ((lumivex("convert " + Q(CorpusPath("ico/sample.cur")) + " -o " + Q(again), &st), st), 0);
  const std::string was = Shell("icotool -l " + Q(CorpusPath("ico/sample.cur"))), now = Shell("icotool -l " + Q(again));
  std::smatch a, b;
  const std::regex hs("--hotspot-x=\\d+ --hotspot-y=\\d+");
  ASSERT_TRUE(std::regex_search(was, a, hs)) << was;
  ASSERT_TRUE(std::regex_search(now, b, hs)) << now;
  EXPECT_EQ(a.str(), b.str());
}

}  // namespace
