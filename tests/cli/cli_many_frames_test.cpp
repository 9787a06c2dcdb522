// Listing the frames of files with twenty thousand of them (GIF, TIFF, icon) takes time and memory
// linear in their number: every frame is listed, in well under the time a per-frame re-read of
// the file would take (loose bounds; measurements are in bench/io).
#include "test_tools.h"
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace lxtest;

namespace {

struct Measured {
  int status = -1;
  double seconds = 0;
  long peakMiB = 0;
  std::string out;
};

Measured measure(const std::vector<std::string>& argv, const std::string& outFile) {
  Measured m;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    _exit(127);
  }
  int st = 0;
  struct rusage ru {};
  ::wait4(pid, &st, 0, &ru);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  m.peakMiB = ru.ru_maxrss / 1024;
  auto b = ReadBytes(outFile);
  m.out.assign(b.begin(), b.end());
  return m;
}

#ifdef LUMIVEX_UNDER_ASAN
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

TEST(CliManyFrames, TwentyThousandFramesAreListedInLinearTime) {
  TempDir t;
  int st = 0;
  Shell("python3 " + Q(std::string(LUMIVEX_SOURCE_DIR) + "/tests/cli/make_many_frames.py") + " " + Q(t.Path()) + " 20000", &st);
  ASSERT_EQ(st, 0);
  for (const char* ext : {"gif", "tif", "ico"}) {
    const std::string f = t.File(std::string("many.") + ext);
    for (auto cmd : {std::vector<std::string>{LUMIVEX_CLI, "info", f}, std::vector<std::string>{LUMIVEX_CLI, "pages", f, "--list"}}) {
      SCOPED_TRACE(std::string(ext) + " " + cmd[1]);
      const Measured m = measure(cmd, t.File("out.txt"));
      EXPECT_EQ(m.status, 0);
      EXPECT_NE(m.out.find(cmd[1] == "info" ? "20000 frames" : "20000 pages"), std::string::npos);
      EXPECT_NE(m.out.find(cmd[1] == "info" ? "frame 19999:" : "19999: 1x1"), std::string::npos);
      // Sanitizer builds run several times slower and take shadow memory: the bounds only catch a
      // quadratic cost.
      EXPECT_LT(m.seconds, 8.0);
      EXPECT_LT(m.peakMiB, kUnderAsan ? 1200 : 400);
    }
  }
}

}  // namespace
