// `lumivex convert photo.jpg [--scale 1/N] -o out.bmp` gives djpeg's pixels at every size: the
// reduced decoding, colour conversion and the BMP rows (bottom-up, padded) end to end.
#include "test_tools.h"
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

TEST(CliJpegToBmp, PixelsEqualDjpegsAtEveryScale) {
  if (!HaveTool("djpeg") || !HaveTool("compare")) GTEST_SKIP() << "djpeg or ImageMagick missing";
  struct Case {
    const char* file;
    int scale;
  };
  // Widths whose rows need padding at some scales (227 and 29 pixels), progressive, grey, 4:2:2,
  // and a file read in several blocks.
  const std::vector<Case> cases = {
      {"jpeg/testorig.jpg", 1},         {"jpeg/testorig.jpg", 2},
      {"jpeg/testorig.jpg", 4},         {"jpeg/testorig.jpg", 8},
      {"jpeg/peacock.progressive.jpeg", 8}, {"jpeg/peacock.s2x1-422.jpeg", 4},
      {"jpeg/hopper_gray.jpg", 8},         {"bench/flickr_2725x2225.jpg", 8},
  };
  TempDir t;
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " 1/" + std::to_string(c.scale);
    const std::string ours = t.File("ours.bmp"), ref = t.File("ref.bmp");
    const std::string scale = c.scale == 1 ? "" : " --scale 1/" + std::to_string(c.scale);
    int status = -1;
    Shell(std::string(LUMIVEX_CLI) + " convert " + Q(CorpusPath(c.file)) + scale + " -o " + Q(ours), &status);
    ASSERT_EQ(status, 0) << what;
    Shell("djpeg -scale 1/" + std::to_string(c.scale) + " -bmp -outfile " + Q(ref) + " " + Q(CorpusPath(c.file)), &status);
    ASSERT_EQ(status, 0) << what;
    EXPECT_EQ(Shell("identify -format '%w %h' " + Q(ours)), Shell("identify -format '%w %h' " + Q(ref))) << what;
    EXPECT_EQ(Shell("compare -metric AE " + Q(ours) + " " + Q(ref) + " null: 2>&1"), "0") << what;
  }
}

}  // namespace
