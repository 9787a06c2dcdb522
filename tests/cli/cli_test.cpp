// The lumivex tool as scripts use it: output, exit status, reasons on stderr.
#include "test_tools.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// Runs the command-line tool as a shell child process and checks what a script would see: standard
// output, exit status and the text on stderr. The tests build an argument string, pass it through
// one helper that keeps the two streams apart, and compare the result. They hold the tool to a
// fixed contract: 0 for success, 1 when an input cannot be read, 2 when the command line itself is
// wrong. Converted pixels are judged by ImageMagick instead of the tool's own reader.
struct CliRun {
  int status;
  std::string out, err;
};

// The string goes to a shell, so callers quote their own paths and may add redirections. Stderr
// goes to a file in a directory made for this call, which keeps it out of the captured output and
// is read back before the directory object is destroyed.
CliRun run(const std::string& args) {
  TempDir t;
  int st = 0;
  std::string out = Shell(std::string(LUMIVEX_CLI) + " " + args + " 2>" + Q(t.File("err")), &st);
  auto e = ReadBytes(t.File("err"));
  return {st, out, std::string(e.begin(), e.end())};
}

// The result is already quoted for the shell; wrapping it in Q again would break the path.
std::string corpus(const std::string& rel) { return Q(CorpusPath(rel)); }

TEST(CLI, UsageAndHelp) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("frobnicate").status, 2);
  for (const char* cmd : {"formats", "detect", "info", "convert"}) {
    CliRun r = run(std::string(cmd) + " --help");
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: lumivex"), std::string::npos) << cmd;
  }
  EXPECT_EQ(run("info").status, 2);
  EXPECT_EQ(run("convert x.bmp").status, 2);
  EXPECT_EQ(run("info --bogus x").status, 2);
  // An out-of-range option value counts as a usage error, hence 2 although the input is a good
  // file, and the reason must name the option.
  CliRun r = run("convert " + corpus("bmp/g/pal8.bmp") + " -o /tmp/x.bmp --quality 500");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("quality"), std::string::npos);
}

TEST(CLI, FormatsListsTheRegistry) {
  CliRun r = run("formats");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Windows Bitmap"), std::string::npos);
  CliRun j = run("formats --json");
  std::istringstream in(j.out);
  std::string line;
  bool bmp = false;
  int n = 0;
  // With --json the output is one object per line, not one array. A line that is not JSON makes
  // parse throw, which fails the test.
  while (std::getline(in, line)) {
    auto o = nlohmann::json::parse(line);
    ++n;
    if (o["file_type"] == 5) {
      bmp = true;
      EXPECT_EQ(o["format"], "BMP");
      EXPECT_EQ(o["read"], true);
      EXPECT_EQ(o["write"], true);
    }
  }
  // The checks in the loop run only for file type 5, so without this flag a missing BMP entry
  // would pass unnoticed.
  EXPECT_TRUE(bmp);
  // A lower bound, so that adding formats does not break the test.
  EXPECT_GE(n, 26);
}

TEST(CLI, DetectByContent) {
  TempDir t;
  // The copies carry a false .bmp extension, so an answer taken from the name would give BMP for
  // all three files.
  fs::copy_file(CorpusPath("png/1_trns.png"), t.File("png_named.bmp"));
  fs::copy_file(CorpusPath("tiff/12bit.cropped.tif"), t.File("tiff_named.bmp"));
  CliRun r = run("detect " + corpus("bmp/g/pal8.bmp") + " " + Q(t.File("png_named.bmp")) + " " + Q(t.File("tiff_named.bmp")));
  EXPECT_EQ(r.status, 0) << r.err;
  // Each line is path, format and number separated by tabs. Searching for the tail of the path
  // leaves the directory out of the match.
  EXPECT_NE(r.out.find("pal8.bmp\tBMP\t5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("png_named.bmp\tPNG\t8\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tiff_named.bmp\tTIFF\t1\n"), std::string::npos) << r.out;
  // The same file that was recognised above must fail under this mode.
  CliRun m = run("detect --mode 1 " + Q(t.File("png_named.bmp")));
  EXPECT_EQ(m.status, 1);
  CliRun missing = run("detect " + Q(t.File("none")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("lumivex: " + t.File("none") + ": "), std::string::npos);
}

TEST(CLI, InfoJsonOnTheBmpSuite) {
  // The damaged file comes last: it turns the status into 1, yet the two good files must still be
  // reported in full.
  CliRun r = run("info --decode --json " + corpus("bmp/g/pal4rle.bmp") + " " + corpus("bmp/g/rgb32.bmp") + " " + corpus("bmp/bad/badrle.bmp"));
  EXPECT_EQ(r.status, 1);
  std::istringstream in(r.out);
  std::string line;
  std::vector<nlohmann::json> objs;
  while (std::getline(in, line)) objs.push_back(nlohmann::json::parse(line));
  // Stops here on a wrong count, because the lines below index all three objects.
  ASSERT_EQ(objs.size(), 3u);
  EXPECT_EQ(objs[0]["format"], "BMP");
  EXPECT_EQ(objs[0]["format_name"], "Windows Bitmap");
  EXPECT_EQ(objs[0]["file_type"], 5);
  EXPECT_EQ(objs[0]["frame_count"], 1);
  auto f = objs[0]["frames"][0];
  EXPECT_EQ(f["width"], 127);
  EXPECT_EQ(f["height"], 64);
  // The depth is that of the file, 4 bits, while the pixel format checked below is a 24-bit one.
  EXPECT_EQ(f["bits_per_sample"], 4);
  EXPECT_EQ(f["samples_per_pixel"], 1);
  EXPECT_EQ(f["pixel_format"], "lx24RGB");
  EXPECT_EQ(f["compression"], "rle4");
  EXPECT_EQ(f["dpi_x"], 72);
  EXPECT_EQ(f["has_alpha"], false);
  EXPECT_EQ(objs[1]["frames"][0]["samples_per_pixel"], 4);
  // The failed input keeps its place in the output as an object with an error member, and the
  // reason is also on stderr.
  EXPECT_TRUE(objs[2].contains("error"));
  EXPECT_NE(r.err.find("badrle.bmp: "), std::string::npos);
}

TEST(CLI, EveryDamagedBmpExitsOneWithAReason) {
  for (auto& e : fs::directory_iterator(CorpusPath("bmp/bad"))) {
    // RLE8 runs past the row end are clipped: these open (see the BMP corpus tests).
    const std::string name = e.path().filename().string();
    if (name == "hopper_rle8_row_overflow.bmp" || name == "imagemagick_invalid_run_length_issue_2321.bmp") continue;
    for (const char* cmd : {"info --decode ", "convert "}) {
      std::string args = std::string(cmd) + Q(e.path().string());
      // /dev/null has no extension to choose a format by, so without --format the status would be
      // 2 instead of the 1 expected here.
      if (std::string(cmd) == "convert ") args += " -o /dev/null --format bmp";
      CliRun r = run(args);
      EXPECT_EQ(r.status, 1) << args;
      EXPECT_NE(r.err.find("lumivex: "), std::string::npos) << args;
    }
  }
}

TEST(CLI, ConvertAgreesWithImageMagick) {
  if (!HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  TempDir t;
  const std::vector<std::string> files = {"bmp/g/pal1.bmp", "bmp/g/pal4rle.bmp", "bmp/g/pal8os2.bmp", "bmp/g/rgb24.bmp",
                                          "bmp/g/pal8topdown.bmp", "bmp/hopper_rle8.bmp", "bmp/versions/Core_4_Bit.bmp"};
  for (auto& f : files) {
    const std::string out = t.File("out.bmp");
    CliRun r = run("convert " + corpus(f) + " -o " + Q(out));
    ASSERT_EQ(r.status, 0) << f << ": " << r.err;
    int st = 0;
    // compare prints its count on stderr, hence 2>&1. The whole text must be "0", so an error
    // message fails the check as surely as a differing pixel.
    std::string ae = Shell("compare -metric AE " + corpus(f) + " " + Q(out) + " null: 2>&1", &st);
    EXPECT_EQ(ae, "0") << f;
  }
  // Options of the output format.
  const std::string rle = t.File("rle.bmp");
  ASSERT_EQ(run("convert " + corpus("bmp/g/pal8.bmp") + " -o " + Q(rle) + " --compression rle").status, 0);
  EXPECT_EQ(Shell("identify -format '%C' " + Q(rle)), "RLE");
  const std::string os2 = t.File("os2.bmp");
  // Sixteen colours need 4 bits per pixel, which is the depth identify reports below.
  ASSERT_EQ(run("convert " + corpus("bmp/g/rgb24.bmp") + " -o " + Q(os2) + " --bmp-version os2 --colors 16").status, 0);
  EXPECT_EQ(Shell("identify -format '%m %z' " + Q(os2)), "BMP2 4");
  // A compression the output format does not offer is a usage error, not a failed conversion.
  CliRun bad = run("convert " + corpus("bmp/g/rgb24.bmp") + " -o " + Q(t.File("x.bmp")) + " --compression lzw");
  EXPECT_EQ(bad.status, 2);
  // Output format from --format; standard output.
  CliRun so = run("convert " + corpus("bmp/g/rgb24.bmp") + " -o - --format BMP > " + Q(t.File("so.bmp")));
  EXPECT_EQ(so.status, 0) << so.err;
  EXPECT_EQ(Shell("identify -format '%w %h' " + Q(t.File("so.bmp"))), "127 64");
  EXPECT_EQ(run("convert " + corpus("bmp/g/rgb24.bmp") + " -o " + Q(t.File("x.unknownext"))).status, 2);
}

TEST(CLI, FailedConvertLeavesTheTarget) {
  TempDir t;
  const std::string target = t.File("t.bmp");
  // Three known bytes stand in for a user's existing file; a conversion that fails must neither
  // truncate nor replace it.
  WriteBytes(target, {7, 7, 7});
  CliRun r = run("convert " + corpus("bmp/bad/shortfile.bmp") + " -o " + Q(target));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{7, 7, 7}));
}

}  // namespace
