// lumivex convert to PDF keeps JPEG data as they are when nothing asked changes the pixels.
#include "test_tools.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace lxtest;

namespace {

int lumivex(const std::string& args) {
  int st = 0;
  Shell(std::string(LUMIVEX_CLI) + " " + args + " >/dev/null 2>&1", &st);
  return st;
}

// pdfimages -list: the "enc" column of every image, in order.
std::vector<std::string> encodings(const std::string& pdf) {
  std::vector<std::string> e;
  std::istringstream in(Shell("pdfimages -list " + Q(pdf)));
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    std::string col;
    for (int k = 0; k < 9 && f >> col; ++k) {}
    e.push_back(col);
  }
  return e;
}

TEST(CliPdfKeep, JpegDataGoInUnchangedUnlessAChangeIsAsked) {
  if (!HaveTool("pdfimages") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  TempDir t;
  const std::string colour = CorpusPath("jpeg/flower_exif.jpg"), grey = CorpusPath("jpeg/hopper_gray.jpg"),
                    prog = CorpusPath("jpeg/app13-multiple_progressive.jpg"), cmyk = CorpusPath("jpeg/Channel_digital_image_CMYK_color_no_profile.jpg"),
                    png = CorpusPath("png/pngsuite/basn2c08.png");
  // A damaged copy: no end-of-image marker.
  auto cut = ReadBytes(colour);
  cut.resize(cut.size() * 2 / 3);
  ASSERT_TRUE(WriteBytes(t.File("cut.jpg"), cut));
  struct Case { std::string args; std::vector<std::string> enc; std::vector<std::string> kept; };
  const Case cases[] = {
      {Q(colour), {"jpeg"}, {colour}},
      {Q(colour) + " --compression jpeg", {"jpeg"}, {colour}},
      {Q(grey) + " " + Q(prog) + " " + Q(png), {"jpeg", "jpeg", "image"}, {grey, prog}},
      {Q(colour) + " --compression lzw", {"image"}, {}},
      {Q(colour) + " --pixel-format 8g", {"image"}, {}},
      {Q(colour) + " --scale 1/2", {"image"}, {}},
      {Q(cmyk), {"image"}, {}},
  };
  for (const Case& c : cases) {
    const std::string pdf = t.File("out.pdf");
    std::remove(pdf.c_str());
    ASSERT_EQ(lumivex("convert " + c.args + " -o " + Q(pdf)), 0) << c.args;
    int st = 0;
    Shell("qpdf --check " + Q(pdf), &st);
    EXPECT_EQ(st, 0) << c.args;
    EXPECT_EQ(encodings(pdf), c.enc) << c.args;
    // The DCT streams are the source files' bytes.
    Shell("cd " + Q(t.File("")) + " && rm -f img-* && pdfimages -j " + Q(pdf) + " img");
    for (size_t k = 0; k < c.kept.size(); ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "img-%03zu.jpg", k);
      EXPECT_EQ(ReadBytes(t.File(name)), ReadBytes(c.kept[k])) << c.args << " image " << k;
    }
  }
  // Damaged data are not copied into a document: they go to the decoder, which refuses them.
  EXPECT_EQ(lumivex("convert " + Q(t.File("cut.jpg")) + " -o " + Q(t.File("cut.pdf"))), 1);
  EXPECT_FALSE(std::filesystem::exists(t.File("cut.pdf")));
}

}  // namespace
