// Exact structures made with gifbuild: every pair of disposal methods, with and without a
// transparent colour, frames at offsets, interlaced frames — each composed frame must equal
// ImageMagick's coalescing.
#include "test_tools.h"
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

// Three frames on a 6 × 5 screen; the middle one overlaps the others.
std::string describe(int d0, int d1, bool transparent, bool interlaced) {
  std::string t = "screen width 6\nscreen height 5\nscreen colors 4\nscreen background 0\n\nscreen map\n"
                  "\trgb 255 000 000 is 0\n\trgb 000 000 255 is 1\n\trgb 000 255 000 is 2\n\trgb 255 255 255 is 3\nend\n\n";
  auto frame = [&](int disp, int left, int top, int w, int h, const char* rows) {
    t += "graphics control\n\tdisposal mode " + std::to_string(disp) + "\n\tdelay 5\n";
    if (transparent) t += "\ttransparent index 2\n";
    t += "end\n\nimage # 1\nimage left " + std::to_string(left) + "\nimage top " + std::to_string(top) + "\n";
    if (interlaced) t += "image interlaced\n";
    t += "image bits " + std::to_string(w) + " by " + std::to_string(h) + "\n" + rows + "\n";
  };
  frame(d0, 0, 0, 4, 3, "0123\n1230\n2301");
  frame(d1, 2, 1, 3, 3, "212\n121\n333");
  frame(1, 1, 3, 4, 2, "3322\n2211");
  return t;
}

std::string compose(const std::string& gif) {
  auto data = ReadBytes(gif);
  auto im = MagickFrames(gif, true);
  std::string problems;
  if (im.size() != 3) return "ImageMagick gave " + std::to_string(im.size()) + " frames";
  for (int k = 0; k < 3; ++k) {
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    if (!Decode(fmtGIF, data, k, bmp, p, &err)) { problems += "frame " + std::to_string(k) + ": " + err + "; "; continue; }
    int64_t d = CountDiff(ToRGBA(bmp), im[k]);
    if (d) problems += "frame " + std::to_string(k) + ": " + std::to_string(d) + " px; ";
  }
  return problems;
}

TEST(GifFixtures, EveryDisposalPairEqualsMagickCoalesce) {
  if (!HaveTool("gifbuild") || !HaveTool("convert")) GTEST_SKIP() << "giflib-tools or ImageMagick missing";
  TempDir t;
  for (int d0 = 0; d0 <= 3; ++d0)
    for (int d1 = 0; d1 <= 3; ++d1)
      for (int tr = 0; tr < 2; ++tr) {
        bool il = (d0 + d1 + tr) % 3 == 0;
        std::string txt = t.File("d.txt"), gif = t.File("d.gif");
        std::string desc = describe(d0, d1, tr, il);
        WriteBytes(txt, std::vector<uint8_t>(desc.begin(), desc.end()));
        int st = 0;
        Shell("gifbuild " + Q(txt) + " > " + Q(gif) + " 2>/dev/null", &st);
        ASSERT_EQ(st, 0) << "gifbuild failed";
        EXPECT_EQ(compose(gif), "") << "disposal " << d0 << "," << d1 << " transparent " << tr << " interlaced " << il;
      }
}

// Frame 0 disposes to background (all red), frame 1 restores to previous (one blue pixel),
// frame 2 draws one green pixel at x = 3: frame 2 is transparent ×3, then green.
TEST(GifFixtures, RestorePreviousAfterBackgroundGivesTransparency) {
  if (!HaveTool("gifbuild")) GTEST_SKIP() << "giflib-tools missing";
  std::string d = "screen width 4\nscreen height 1\nscreen colors 4\nscreen background 0\n\nscreen map\n"
                  "\trgb 255 000 000 is 0\n\trgb 000 000 255 is 1\n\trgb 000 255 000 is 2\n\trgb 000 000 000 is 3\nend\n\n"
                  "graphics control\n\tdisposal mode 2\n\ttransparent index 3\nend\n\nimage # 1\nimage left 0\nimage top 0\nimage bits 4 by 1\n0000\n\n"
                  "graphics control\n\tdisposal mode 3\n\ttransparent index 3\nend\n\nimage # 1\nimage left 1\nimage top 0\nimage bits 1 by 1\n1\n\n"
                  "graphics control\n\tdisposal mode 1\n\ttransparent index 3\nend\n\nimage # 1\nimage left 3\nimage top 0\nimage bits 1 by 1\n2\n";
  TempDir t;
  WriteBytes(t.File("f.txt"), std::vector<uint8_t>(d.begin(), d.end()));
  Shell("gifbuild " + Q(t.File("f.txt")) + " > " + Q(t.File("f.gif")) + " 2>/dev/null");
  auto data = ReadBytes(t.File("f.gif"));
  TLXBitmap bmp;
  TIOParams p;
  ASSERT_TRUE(Decode(fmtGIF, data, 2, bmp, p));
  RGBAImage img = ToRGBA(bmp);
  ASSERT_EQ(img.width, 4);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(img.px[x * 4 + 3], 0) << x;
  EXPECT_EQ(img.px[12 + 1], 255);
  EXPECT_EQ(img.px[12 + 3], 255);
  // Frames asked out of order give the same pixels as in order (the cache is not stale).
  TLXBitmap f1a, f1b;
  TIOParams q;
  ASSERT_TRUE(Decode(fmtGIF, data, 1, f1a, q));
  ASSERT_TRUE(Decode(fmtGIF, data, 0, bmp, q));
  ASSERT_TRUE(Decode(fmtGIF, data, 1, f1b, q));
  EXPECT_EQ(CountDiff(ToRGBA(f1a), ToRGBA(f1b)), 0);
  if (HaveTool("convert")) EXPECT_EQ(compose(t.File("f.gif")), "");
}

}  // namespace
