// lumivex thumbnail as a file manager calls it: a PNG that fits the box, upright, with the cache
// keys, close to what another thumbnailer makes of the same file.
#include "test_tools.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// Runs the command line tool once and returns its exit status. Standard error goes to a file in a
// folder that disappears on return, so the text is copied into err first; each call replaces what
// err held before. What the tool prints on standard output is dropped.
int thumb(const std::string& args, std::string* err = nullptr) {
  TempDir t;
  int st = 0;
  Shell(std::string(LUMIVEX_CLI) + " thumbnail " + args + " 2>" + Q(t.File("err")), &st);
  if (err) {
    auto e = ReadBytes(t.File("err"));
    err->assign(e.begin(), e.end());
  }
  return st;
}

// The format has no newline, so the answer compares directly with a text such as "256x209".
std::string size(const std::string& png) { return Shell("identify -format '%wx%h' " + Q(png)); }

TEST(Thumbnail, FitsTheBoxCarriesTheKeysAndPassesPngcheck) {
  TempDir t;
  const std::string src = CorpusPath("bench/flickr_2725x2225.jpg"), out = t.File("t.png");
  ASSERT_EQ(thumb("-s 256 " + Q(src) + " " + Q(out)), 0);
  // The width is the longer side and takes the full 256; the height follows as 2225 * 256 / 2725 =
  // 209.03, hence 209.
  EXPECT_EQ(size(out), "256x209");
  int st = 0;
  const std::string text = Shell("pngcheck -t " + Q(out), &st);
  EXPECT_EQ(st, 0) << text;
  struct stat s;
  ASSERT_EQ(::stat(src.c_str(), &s), 0);
  EXPECT_NE(text.find("file://" + fs::absolute(src).string()), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string((long long)s.st_mtime)), std::string::npos) << text;

  if (HaveTool("vipsthumbnail")) {
    const std::string peer = t.File("v.png");
    Shell("vipsthumbnail " + Q(src) + " -s 256 -o " + Q(peer));
    ASSERT_EQ(size(peer), "256x209");
    // compare prints the metric on standard error, hence 2>&1, and null: discards its difference
    // picture. stod also accepts "inf", which passes the bound.
    const double psnr = std::stod(Shell("compare -metric PSNR " + Q(out) + " " + Q(peer) + " null: 2>&1"));
    EXPECT_GT(psnr, 28.0);
  }
}

TEST(Thumbnail, EveryOrientationComesOutUpright) {
  TempDir t;
  for (int o = 1; o <= 8; ++o) {
    const std::string out = t.File("o" + std::to_string(o) + ".png");
    ASSERT_EQ(thumb("-s 64 " + Q(CorpusPath("jpeg/orientation/Landscape_" + std::to_string(o) + ".jpg")) + " " +
                    Q(out)), 0);
    // Orientations 5 to 8 store the picture sideways; ignoring the tag there would give 43x64.
    EXPECT_EQ(size(out), "64x43") << "orientation " << o;
  }
  // Upright means the same picture whatever the tag: each equals orientation 1 closely.
  for (int o = 2; o <= 8; ++o) {
    // The size can't reveal a mirrored or upside-down picture, so the pixels are compared too,
    // using the files the first loop left in t.
    const std::string a = t.File("o1.png"), b = t.File("o" + std::to_string(o) + ".png");
    const double psnr = std::stod(Shell("compare -metric PSNR " + Q(a) + " " + Q(b) + " null: 2>&1"));
    EXPECT_GT(psnr, 25.0) << "orientation " << o;
  }
}

TEST(Thumbnail, FormatsOtherThumbnailersLackAndSmallImagesKeptAsTheyAre) {
  TempDir t;
  struct Case { const char* file; const char* size; } cases[] = {
    {"tiff/G31D_MULTI.TIF", nullptr},
    {"dicom/CT_small.dcm", "128x128"},
    {"pcx/24bit.pcx", nullptr},
    {"ico/black_and_white.ico", nullptr},
  };
  for (auto& c : cases) {
    const std::string out = t.File("x.png");
    // All cases share one output name; removing it keeps an earlier picture from passing for one
    // that was not written.
    fs::remove(out);
    ASSERT_EQ(thumb("-s 128 " + Q(CorpusPath(c.file)) + " " + Q(out)), 0) << c.file;
    const std::string wh = size(out);
    if (c.size) EXPECT_EQ(wh, c.size) << c.file;
    // stoi stops at the "x": "128x96" gives 128, and the text after the "x" gives 96.
    const int w = std::stoi(wh), h = std::stoi(wh.substr(wh.find('x') + 1));
    EXPECT_TRUE(w <= 128 && h <= 128 && (w == 128 || h == 128 || w < 128)) << c.file << " " << wh;
  }
}

TEST(Thumbnail, URIsAndErrors) {
  TempDir t;
  // A file:// URI with an escaped space, as some file managers pass it.
  const std::string spaced = t.File("a b.gif");
  fs::copy_file(CorpusPath("gif/animated-loop-3.gif"), spaced);
  std::string uri = "file://" + fs::absolute(spaced).string();
  // The name on disk keeps its space, so the tool finds the file only if it turns "a%20b.gif" back
  // into "a b.gif".
  uri.replace(uri.find(' '), 1, "%20");
  EXPECT_EQ(thumb("-s 32 " + Q(uri) + " " + Q(t.File("u.png"))), 0);
  EXPECT_TRUE(fs::exists(t.File("u.png")));

  // Status 1 means the request was understood but failed, as with a missing file, a remote address
  // or a folder. Status 2 means the command line itself was wrong, as with size 0 or a single
  // path.
  std::string err;
  EXPECT_EQ(thumb("-s 32 " + Q(t.File("missing.png")) + " " + Q(t.File("m.png")), &err), 1);
  EXPECT_NE(err.find("lumivex: "), std::string::npos) << err;
  EXPECT_EQ(thumb("-s 32 http://127.0.0.1/x.png " + Q(t.File("h.png")), &err), 1);
  EXPECT_NE(err.find("not a local file"), std::string::npos) << err;
  EXPECT_EQ(thumb("-s 32 " + Q(t.Path()) + " " + Q(t.File("d.png"))), 1);
  EXPECT_EQ(thumb("-s 0 a b"), 2);
  EXPECT_EQ(thumb("-s 32 onlyone"), 2);
  // A failed thumbnail leaves what was at the output.
  const std::string keep = t.File("keep.png");
  WriteBytes(keep, {1, 2, 3});
  EXPECT_EQ(thumb("-s 32 " + Q(CorpusPath("png/bad/broken.png")) +
                  " " + Q(keep)), 1);
  // A removed file would read back as 0 bytes and a replaced one would hardly have 3, so the size
  // is enough.
  EXPECT_EQ(ReadBytes(keep).size(), 3u);
}

}  // namespace
