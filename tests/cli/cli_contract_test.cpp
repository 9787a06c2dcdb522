// The promises the lumivex tool makes to scripts: exit status 0 / 1 (a file) / 2 (usage), a
// message naming what went wrong, option values judged before any input is read, `--`, one
// page action at a time, ranges checked, pipes and folders as inputs, valid JSON for any name,
// and page edits that take turns.
#include "test_tools.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

const std::string kCli = LUMIVEX_CLI;

struct Outcome {
  int status;
  std::string out, err;
};

// Runs a command inside dir and collects its exit status and both output streams. The redirection
// binds to the last command only, so a compound command has to come in parentheses. Each call
// overwrites err.txt, which is therefore read at once.
Outcome sh(const std::string& dir, const std::string& cmd) {
  int st = 0;
  std::string out = Shell("cd " + Q(dir) + " && " + cmd + " 2> err.txt", &st);
  auto e = ReadBytes(dir + "/err.txt");
  return {st, out, std::string(e.begin(), e.end())};
}

// Each test gets a new fixture with its own temporary folder, so it may change or add files
// without affecting the others. The short names let the commands use relative paths and keep the
// expected messages simple.
class Contract : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto [from, to] : {std::pair<const char*, const char*>{"gif/animated-red-blue.gif", "anim.gif"},
                            {"tiff/ccittrle_packbits_2pages.tif", "two.tif"},
                            {"bmp/g/rgb24.bmp", "pic.bmp"}, {"jpeg/flower_exif.jpg", "big.jpg"}})
      fs::copy_file(CorpusPath(from), t.File(to));
    // A name that starts with a dash looks like an option, which is what the cases with -- need.
    fs::copy_file(CorpusPath("bmp/g/rgb24.bmp"), t.File("-dash.bmp"));
    fs::create_directories(t.File("folder.png"));
    WriteBytes(t.File("text.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    // 800 x 600 in 24 bits: more than a megabyte once loaded.
    const int w = 800, h = 600, row = w * 3;
    // A row is 2400 bytes, already a multiple of four, so the pixels take 1,440,000 bytes against
    // the 1,048,576 that --max-memory 1 allows.
    std::vector<uint8_t> bmp(54 + (size_t)row * h, 0x80);
    auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bmp[at + i] = uint8_t(v >> (8 * i)); };
    bmp[0] = 'B', bmp[1] = 'M';
    // The write at 26 fills two 16-bit fields at once: one plane in the low half and 24 bits per
    // pixel in the high half.
    le32(2, (uint32_t)bmp.size()), le32(10, 54), le32(14, 40), le32(18, w), le32(22, h), le32(26, 1 | (24 << 16));
    // The vector was filled with 0x80, so the remaining header fields must be cleared; otherwise
    // the compression field would hold a meaningless value.
    for (size_t at = 30; at < 54; at += 4) le32(at, 0);
    WriteBytes(t.File("wide.bmp"), bmp);
  }
  TempDir t;
};

TEST_F(Contract, ExitStatusAndMessageForEachPromise) {
  // Status 1 means that a file or its contents failed, 2 that the command line was wrong. The
  // missing.bmp row relies on this: had the input been opened first, the result would be 1 and not
  // 2.
  struct Case {
    const char* what;
    std::string args;  // after "lumivex "
    int status;
    const char* message;  // in stderr (nullptr: none checked)
  } cases[] = {
      {"frame past the last (convert)", "convert anim.gif --frames 9 -o x.png", 1, "anim.gif: frame 9: the file has 4 frames"},
      {"frame past the last (single-frame)", "convert pic.bmp --frames 1 -o x.png", 1, "frame 1: the file has 1 frame"},
      {"frame past the last (info)", "info --frames 0,5 two.tif", 1, "frame 5: the file has 2 frames"},
      {"bad value, judged before reading", "convert missing.bmp -o x.jpg --quality 500", 2, "quality must be 1 to 100"},
      {"bad value with several inputs", "convert pic.bmp anim.gif -o x.tif --quality 0", 2, "quality must be 1 to 100"},
      {"unknown option", "info --frobnicate pic.bmp", 2, "unknown option"},
      {"-- ends the options", "info -- -dash.bmp", 0, nullptr},
      {"-- ends the options (convert)", "convert -o x.png -- -dash.bmp", 0, nullptr},
      {"two page actions", "pages two.tif --list --delete 0", 2, "one action at a time"},
      {"--to past the end", "pages two.tif --move 0 --to 99", 1, "--to 99: the file has 2 pages"},
      {"--at past the end", "pages two.tif --insert pic.bmp --at 5", 1, "--at 5: the file has 2 pages"},
      {"tag value beyond its type", "tags two.tif --set Orientation=70000", 2, "outside 0..65535"},
      {"page that is not a number", "tags two.tif --page abc", 2, "--page takes a page number"},
      {"pages of a file that is no image", "pages text.txt --list", 1, "text.txt"},
      {"a folder as input", "info folder.png", 1, "folder.png: is a directory"},
      {"a folder as input (convert)", "convert folder.png -o x.bmp", 1, "folder.png: is a directory"},
      {"a missing input", "info nothing.png", 1, "nothing.png: No such file or directory"},
      {"icon from a large image", "convert big.jpg -o big.ico", 1, "this one is 480x360; choose the icon sizes to make from it, such as 16,32,48,256) with --sizes"},
      {"a frame count claimed by a header, not held", "timeout 10 " + kCli + " info " + Q(std::string(LUMIVEX_SOURCE_DIR) + "/tests/regress/avi/frames_claimed_2147483647.avi"), 0, nullptr},
      {"the memory one load may take", "convert --max-memory 1 wide.bmp -o x.bmp", 1, "wide.bmp: the image needs more memory than one load may take (1 MiB)"},
      {"--max-memory takes megabytes", "convert --max-memory lots wide.bmp -o x.bmp", 2, "--max-memory takes megabytes"},
      {"a pipe as input", "info <(cat anim.gif)", 0, nullptr},
      {"a pipe converted, every frame", "convert <(cat anim.gif) -o frames.tif", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Process substitution needs bash.
    const std::string cmd = c.args.rfind("timeout ", 0) == 0 ? c.args : kCli + " " + c.args;
    // The command is quoted as a whole so that the outer shell leaves <(...) for bash to expand.
    // Rows that begin with timeout already hold the tool's path and run as they are; a hang there
    // ends as a wrong status.
    Outcome r = sh(t.Path(), "bash -c " + Q(cmd));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (c.message) EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  // The page actions refused above changed nothing; the pipe gave all four frames.
  EXPECT_EQ(Shell(kCli + " pages " + Q(t.File("two.tif")) + " --list").find("2 pages") != std::string::npos, true);
  // frames.tif is the output of the table's last row, so this check has to follow the loop.
  EXPECT_NE(Shell(kCli + " info " + Q(t.File("frames.tif"))).find("4 frames"), std::string::npos);
}

TEST_F(Contract, InfoJsonIsValidForAnyNameAndGoesOnAfterABadFile) {
  // The bytes 0xff and 0xfe are not valid UTF-8, which JSON requires, so the tool cannot copy the
  // name into its output unchanged.
  const std::string odd = t.File("odd\xff\xfe.bmp");
  fs::copy_file(CorpusPath("bmp/g/rgb24.bmp"), odd);
  Outcome r = sh(t.Path(), kCli + " info --json " + Q(odd) + " text.txt anim.gif");
  // One bad file among three sets the status to 1, yet the objects below show that the file after
  // it was still handled.
  EXPECT_EQ(r.status, 1);
  std::istringstream in(r.out);
  std::string line;
  std::vector<nlohmann::json> objs;
  while (std::getline(in, line)) objs.push_back(nlohmann::json::parse(line));  // throws on invalid JSON
  // The output has one object per line, in the order of the arguments, and a failed file gets its
  // own line too.
  ASSERT_EQ(objs.size(), 3u) << r.out;
  EXPECT_EQ(objs[0]["frames"][0]["width"], 127);
  EXPECT_TRUE(objs[1].contains("error"));
  EXPECT_EQ(objs[2]["frame_count"], 4);
  // Headers only by default; --decode tells the pixel format.
  EXPECT_TRUE(objs[2]["frames"][0]["pixel_format"].is_null());
  Outcome d = sh(t.Path(), kCli + " info --json --decode anim.gif");
  EXPECT_EQ(nlohmann::json::parse(d.out)["frames"][0]["pixel_format"], "lx24RGB");
}

// Two insertions at once into one file: both land, in every run.
TEST_F(Contract, ConcurrentPageEditsTakeTurns) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // Starts each round from two pages again; without the overwrite the second copy would throw
    // because the file exists.
    fs::copy_file(CorpusPath("tiff/ccittrle_packbits_2pages.tif"), t.File("race.tif"), fs::copy_options::overwrite_existing);
    const std::string ins = kCli + " pages race.tif --insert pic.bmp --at 0";
    // The parentheses make the redirection cover both background jobs, and wait holds the shell
    // until they are finished. If both read the file before either wrote it, one insertion would
    // be lost and three pages would remain instead of four.
    Outcome r = sh(t.Path(), "(" + ins + " & " + ins + " & wait)");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(Shell(kCli + " pages " + Q(t.File("race.tif")) + " --list").find("4 pages"), std::string::npos);
  }
}

}  // namespace

TEST_F(Contract, InfoJsonNamesTheKindOfEachFailure) {
  // Cut short, damaged, refused by the limits, no format at all: each its own kind, same exit.
  std::vector<uint8_t> cut = ReadBytes(t.File("pic.bmp"));
  // Half the file still holds the complete header, so the shortage appears only when pixels are
  // read; that is why its case passes --decode.
  cut.resize(cut.size() / 2);
  WriteBytes(t.File("cut.bmp"), cut);
  fs::copy_file(CorpusPath("bmp/bad/badplanes.bmp"), t.File("planes.bmp"));
  const struct {
    const char* args;
    const char* result;
  } cases[] = {
      {"info --json --decode cut.bmp", "incomplete"},
      {"info --json planes.bmp", "invalid"},
      {"info --json --decode --max-memory 1 wide.bmp", "no memory"},
      {"info --json text.txt", "unsupported"},
  };
  for (const auto& c : cases) {
    Outcome r = sh(t.Path(), kCli + " " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    // A missing key yields an empty string, so it is reported as a mismatch with the output
    // attached and not as an exception.
    EXPECT_EQ(j.value("result", ""), c.result) << c.args << "\n" << r.out;
    EXPECT_TRUE(j.contains("error")) << c.args;
  }
}
