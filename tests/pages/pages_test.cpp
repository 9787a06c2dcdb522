#include "codecs/gif/gif_file.h"
#include "platform/stream.h"
#include "tests/common/run_tool.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

uint32_t le32(const std::string& b, size_t at) {
  return at + 4 > b.size() ? 0 : uint32_t((uint8_t)b[at]) | uint32_t((uint8_t)b[at + 1]) << 8 |
                                     uint32_t((uint8_t)b[at + 2]) << 16 | uint32_t((uint8_t)b[at + 3]) << 24;
}

// The stored bytes of every page, in file order: DCX pages (up to the next page), icon and cursor
// images with their directory entry less the offset, GIF frames from the image descriptor on.
std::vector<std::string> storedPages(const std::string& file) {
  const std::string b = bytesOf(file);
  std::vector<std::string> pages;
  if (le32(b, 0) == 987654321u) {  // DCX: a table of page offsets ending with 0
    std::vector<uint32_t> offs;
    for (size_t at = 4; le32(b, at) != 0 && offs.size() < 1024; at += 4) offs.push_back(le32(b, at));
    for (size_t i = 0; i < offs.size(); ++i)
      pages.push_back(b.substr(offs[i], (i + 1 < offs.size() ? offs[i + 1] : b.size()) - offs[i]));
  } else if (b.size() > 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2)) {  // ICO, CUR
    const int n = (uint8_t)b[4] | (uint8_t)b[5] << 8;
    for (int i = 0; i < n; ++i) {
      const size_t e = 6 + 16 * (size_t)i;
      pages.push_back(b.substr(e, 12) + b.substr(le32(b, e + 12), le32(b, e + 8)));
    }
  } else {
    std::string why;
    TLXGIFFile f;
    if (LXGIFParse(reinterpret_cast<const uint8_t*>(b.data()), b.size(), f, &why))
      for (const TLXGIFFrame& fr : f.frames) pages.push_back(b.substr(fr.descStart, fr.end - fr.descStart));
  }
  return pages;
}

// Composed frames (ImageMagick's -coalesce) of a GIF, as PNG files in dir/prefix_N.png.
int coalesce(const std::string& gif, const std::string& prefix) {
  run("rm -f " + prefix + "_*.png");
  run("convert " + gif + " -coalesce " + prefix + "_%d.png");
  int n = 0;
  while (fs::exists(prefix + "_" + std::to_string(n) + ".png")) ++n;
  return n;
}

// Files of other formats whose pages do not depend on each other are copied as stored too; GIF
// frames are when each covers the whole canvas with no transparent pixel, and are otherwise
// written anew from their composed pictures. Either way every composed frame is kept.
TEST_F(Pages, MoveAndExtractCopyFramesOfOtherFormatsAsStored) {
  const std::string dcx = dir + "/three.dcx", cur = dir + "/two.cur";
  {
    // Pages written by other programs, so that writing them anew would show.
    std::string table(4 * 5, '\0'), body;
    auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) table[at + i] = char(v >> (8 * i)); };
    put(0, 987654321u);
    int k = 0;
    for (const char* f : {"marbles.pcx", "cga_tst1.pcx", "odd_stride.pcx"}) {
      put(4 + 4 * (size_t)k++, (uint32_t)(table.size() + body.size()));
      body += bytesOf(kCorpus + "/pcx/" + f);
    }
    std::ofstream(dcx, std::ios::binary) << table << body;
  }
  ASSERT_EQ(run("convert -size 32x32 xc:red " + dir + "/a.png && convert -size 48x48 gradient:blue-yellow " + dir +
                "/b.png && icotool -c --cursor --hotspot-x=3 --hotspot-y=5 " + dir + "/a.png --hotspot-x=40 --hotspot-y=7 " +
                dir + "/b.png -o " + cur).status, 0);
  struct Case {
    std::string file, args;
    std::vector<int> pages;  // which original page each output page is
    bool asStored;
  };
  const std::string ico = kCorpus + "/ico/multiple_entries_with_different_bit_depth.ico",
                    png = kCorpus + "/ico/pillow_png_multi.ico";
  const std::vector<Case> cases = {
      {dcx, " --move 0 --to 2", {1, 2, 0}, true},
      {dcx, " --extract 2,0", {2, 0}, true},
      {ico, " --move 8 --to 0", {8, 0, 1, 2, 3, 4, 5, 6, 7}, true},
      {ico, " --extract 4,1", {4, 1}, true},
      {png, " --move 1 --to 4", {0, 2, 3, 4, 1}, true},
      {cur, " --move 1 --to 0", {1, 0}, true},
      {kCorpus + "/gif/muybridge.gif", " --move 0 --to 14", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}, true},
      {kCorpus + "/gif/chi.gif", " --extract 30,0,7", {30, 0, 7}, true},
      {kCorpus + "/gif/cogs.gif", " --move 4 --to 1", {0, 4, 1, 2, 3}, false},
      {kCorpus + "/gif/dispose_none.gif", " --extract 3,1", {3, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.file).filename().string() + c.args);
    const std::string ext = fs::path(c.file).extension().string(), out = dir + "/out" + ext;
    const auto original = storedPages(c.file);
    ToolRun r = run(kTool + " pages " + c.file + c.args + " -o " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto got = storedPages(out);
    ASSERT_EQ(got.size(), c.pages.size());
    if (c.asStored)
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], original[(size_t)c.pages[i]]) << "page " << i;
    if (ext == ".gif") {
      const int n = coalesce(c.file, dir + "/was"), m = coalesce(out, dir + "/now");
      ASSERT_EQ(m, (int)c.pages.size());
      ASSERT_GT(n, 0);
      for (int i = 0; i < m; ++i) {
        ToolRun ae = run("compare -metric AE " + dir + "/was_" + std::to_string(c.pages[(size_t)i]) + ".png " + dir +
                         "/now_" + std::to_string(i) + ".png null:");
        EXPECT_EQ(ae.out, "0") << "frame " << i;
      }
    }
    if (ext == ".cur" || ext == ".ico") {
      // icotool lists each entry's size, depth and (cursors) hot spot: the original's, in the new order.
      auto entries = [&](const std::string& f) {
        std::vector<std::string> v;
        std::istringstream in(run("icotool -l " + f).out);
        std::string line;
        while (std::getline(in, line)) v.push_back(std::regex_replace(line, std::regex("--index=\\d+ "), ""));
        return v;
      };
      const auto was = entries(c.file), now = entries(out);
      // (icotool stops at the first PNG entry whose stored size is not exact: nothing to compare.)
      if (was.size() == original.size()) {
        ASSERT_EQ(now.size(), c.pages.size());
        for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], was[(size_t)c.pages[i]]) << "entry " << i;
      }
    }
    if (ext == ".dcx") {
      ToolRun was = run("identify -format '%w,%h ' " + c.file), now = run("identify -format '%w,%h ' " + out);
      std::vector<std::string> w, n;
      std::istringstream a(was.out), b(now.out);
      for (std::string t; a >> t;) w.push_back(t);
      for (std::string t; b >> t;) n.push_back(t);
      ASSERT_EQ(n.size(), c.pages.size()) << now.out;
      for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i], w[(size_t)c.pages[i]]) << "page " << i;
    }
  }
}

}  // namespace
