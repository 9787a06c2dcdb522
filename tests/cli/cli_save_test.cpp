// Where `lumivex convert -o` writes: every kind of target keeps what it is, a failure keeps the
// old content and names the user's file, and a save stopped by a signal leaves no temporary file.
#include "test_tools.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

const std::string kCli = LUMIVEX_CLI;

std::string corpus(const std::string& rel) { return Q(CorpusPath(rel)); }

int temps(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".lxsave-") != std::string::npos) ++n;
  return n;
}

std::string slurp(const std::string& p) {
  auto b = ReadBytes(p);
  return std::string(b.begin(), b.end());
}

TEST(CliSave, EveryKindOfTargetBehaves) {
  const bool magick = HaveTool("identify");
  struct Case {
    const char* name;
    std::string setup;   // shell lines run in the folder before the save ($T: the folder)
    std::string target;  // what -o names
    std::string wrap;    // the save command with {} for it
    int status;
    std::string check;   // shell test run afterwards in the folder; must print "ok"
    const char* message; // part of stderr when the save fails
  };
  const std::string ok = " && echo ok";
  const Case cases[] = {
      {"regular file, permissions kept", "printf old > out.png && chmod 640 out.png", "out.png", "{}", 0,
       "[ \"$(stat -c %a out.png)\" = 640 ] && [ \"$(head -c 4 out.png | tail -c 3)\" = PNG ]" + ok, nullptr},
      {"symbolic link kept, its file replaced", "mkdir real && printf old > real/a.png && ln -s real/a.png out.png", "out.png",
       "{}", 0, "[ -L out.png ] && [ \"$(head -c 4 real/a.png | tail -c 3)\" = PNG ] && [ -z \"$(ls -A real | grep lxsave)\" ]" + ok,
       nullptr},
      {"hard links both see the new file", "printf old > out.png && ln out.png other.png", "out.png", "{}", 0,
       "cmp -s out.png other.png && [ \"$(stat -c %h out.png)\" = 2 ] && [ \"$(head -c 4 other.png | tail -c 3)\" = PNG ]" + ok,
       nullptr},
      {"FIFO written through", "mkfifo out.png && (timeout 20 cat out.png > got.png 2>/dev/null </dev/null &)", "out.png", "{}", 0,
       "sleep 0.2; [ -p out.png ] && [ \"$(head -c 4 got.png | tail -c 3)\" = PNG ]" + ok, nullptr},
      {"standard output under a pipe", "", "/dev/stdout", "{} | cat > piped.png", 0,
       "[ \"$(head -c 4 piped.png | tail -c 3)\" = PNG ]" + ok, nullptr},
      {"standard output appended to by the shell", "printf old > log.png", "/dev/stdout", "{} >> log.png", 0,
       "[ \"$(head -c 3 log.png)\" = old ] && [ \"$(head -c 7 log.png | tail -c 3)\" = PNG ]" + ok, nullptr},
      {"null device stays a device", "", "/dev/null", "{}", 0, "[ -c /dev/null ]" + ok, nullptr},
      {"full device fails clearly", "", "/dev/full", "{}", 1, "[ -c /dev/full ]" + ok, "/dev/full: No space left on device"},
      {"full disk (file size limit) keeps the old file", "printf old > out.png", "out.png", "ulimit -f 1; {}", 1,
       "[ \"$(cat out.png)\" = old ]" + ok, "out.png: File too large"},
      {"a folder is refused", "mkdir out.png", "out.png", "{}", 1, "[ -d out.png ]" + ok, "out.png: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string cd = "cd " + Q(t.Path()) + " && ";
    if (!c.setup.empty()) ASSERT_EQ(Shell(cd + c.setup + " && echo done"), "done\n");
    std::string save = kCli + " convert " + corpus("bmp/g/rgb24.bmp") + " -o " + c.target + " --format PNG";
    std::string cmd = c.wrap;
    cmd.replace(cmd.find("{}"), 2, save);
    int st = 0;
    Shell(cd + "( " + cmd + " ) 2> err.txt", &st);
    EXPECT_EQ(st, c.status) << slurp(t.File("err.txt"));
    if (c.message) EXPECT_NE(slurp(t.File("err.txt")).find(c.message), std::string::npos) << slurp(t.File("err.txt"));
    EXPECT_EQ(slurp(t.File("err.txt")).find(".lxsave-"), std::string::npos) << "a message names a temporary file";
    EXPECT_EQ(Shell(cd + c.check), "ok\n");
    EXPECT_EQ(temps(t.Path()), 0);
    (void)magick;
  }
}

// As an unprivileged user (tests running as root are run as nobody for this case).
TEST(CliSave, ReadOnlyFolderKeepsTheOldFile) {
  TempDir t;
  const std::string dir = t.File("ro");
  fs::create_directories(dir);
  WriteBytes(dir + "/out.png", {'o', 'l', 'd'});
  std::string as;
  if (::geteuid() == 0) {
    if (!HaveTool("setpriv")) GTEST_SKIP() << "no setpriv to drop privileges";
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    Shell("chmod 755 " + Q(t.Path()));
  }
  ::chmod(dir.c_str(), 0555);
  int st = 0;
  const std::string err = Shell(as + kCli + " convert " + corpus("bmp/g/rgb24.bmp") + " -o " + Q(dir + "/out.png") + " 2>&1", &st);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(st, 1) << err;
  EXPECT_NE(err.find(dir + "/out.png: Permission denied"), std::string::npos) << err;
  EXPECT_EQ(slurp(dir + "/out.png"), "old");
  EXPECT_EQ(temps(dir), 0);
}

// A save long enough to be stopped part way: the temporary file appears, the signal comes, and
// nothing is left but the old file.
TEST(CliSave, StoppedSavesLeaveNoTemporaryFile) {
  TempDir t;
  // Random pixels take the JPEG 2000 encoder a second or more.
  const int w = 1200, h = 1200, row = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bmp(54 + (size_t)row * h);
  auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bmp[at + i] = uint8_t(v >> (8 * i)); };
  bmp[0] = 'B', bmp[1] = 'M';
  le32(2, (uint32_t)bmp.size()), le32(10, 54), le32(14, 40), le32(18, w), le32(22, h);
  bmp[26] = 1, bmp[28] = 24;
  uint32_t x = 12345;
  for (size_t i = 54; i < bmp.size(); ++i) bmp[i] = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  ASSERT_TRUE(WriteBytes(t.File("big.bmp"), bmp));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    WriteBytes(t.File("out.jp2"), {'o', 'l', 'd'});
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A fresh process group and default dispositions, as from a shell.
      ::setpgid(0, 0);
      for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
      ::execl(kCli.c_str(), kCli.c_str(), "convert", t.File("big.bmp").c_str(), "-o", t.File("out.jp2").c_str(), (char*)nullptr);
      _exit(127);
    }
    bool seen = false;
    for (int i = 0; i < 400 && !seen; ++i) {
      seen = temps(t.Path()) > 0;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, sig);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(seen) << "the save ended before it could be stopped";
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st;
    EXPECT_EQ(temps(t.Path()), 0);
    EXPECT_EQ(slurp(t.File("out.jp2")), "old");
  }
}

}  // namespace
