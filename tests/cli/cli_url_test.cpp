// Web addresses as inputs: downloaded once, then read like files (every frame, page lists,
// info), against a local web server bound to the loopback address.
#include "test_tools.h"
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// Checks that the tool accepts http addresses, using a Python web server started as a child
// process on the loopback address. The server's output goes to a log file, and counting the GET
// lines in it shows how often each command fetched the address. That count is cumulative, so the
// expected number rises by one with each command and the order of the steps matters.
const std::string kCli = LUMIVEX_CLI;

class LocalServer {
public:
  // The log sits beside the served directory, not in it. The path passes through dir, so dir must
  // exist first.
  explicit LocalServer(const std::string& dir) : fLog(dir + "/../server.log") {
    for (int attempt = 0; attempt < 5 && fPid <= 0; ++attempt) {
      // Ports fall in 20000 to 49999 and vary with the process id: for pid 1000 the first try is
      // 27000, the next 27131.
      const int port = 20000 + (int)((::getpid() * 7 + attempt * 131) % 30000);
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Truncating gives each attempt a fresh log. Request lines go to stderr, which is
        // redirected here along with stdout.
        const int fd = ::open(fLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::dup2(fd, 1);
        ::execlp("python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir.c_str(),
                 std::to_string(port).c_str(), (char*)nullptr);
        // Reached only when exec fails. _exit ends the child without running the exit handlers it
        // inherited from the test process.
        _exit(127);
      }
      // Ready when it answers.
      for (int i = 0; i < 100; ++i) {
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) break;  // port taken: try another
        // This probe asks for "/", so it never counts as a request for a named file.
        if (Shell("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) + "/ 2>/dev/null") == "200") {
          fPid = pid;
          fPort = port;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  ~LocalServer() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (fPid > 0) {
      ::kill(fPid, SIGTERM);
      ::waitpid(fPid, nullptr, 0);
    }
  }
  bool Ok() const { return fPid > 0; }
  std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(fPort) + "/" + name; }
  // Requests for a path so far.
  int Gets(const std::string& name) const {
    auto b = ReadBytes(fLog);
    // The opening quote and closing space make the match exact: "anim.gif" does not count a
    // request for "anim.gif.bak".
    const std::string log(b.begin(), b.end()), key = "\"GET /" + name + " ";
    int n = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) ++n;
    return n;
  }

private:
  std::string fLog;
  pid_t fPid = -1;
  int fPort = 0;
};

TEST(CliUrl, AnAddressIsDownloadedOnceAndReadLikeAFile) {
  if (!HaveTool("python3") || !HaveTool("curl")) GTEST_SKIP() << "python3 and curl are needed for the local server";
  TempDir t;
  fs::create_directories(t.File("www"));
  fs::copy_file(CorpusPath("gif/animated-loop-3.gif"), t.File("www/anim.gif"));
  // Declared after the temporary directory, so it is destroyed first and the server stops before
  // the directory object goes.
  LocalServer server(t.File("www"));
  ASSERT_TRUE(server.Ok());
  const std::string url = server.Url("anim.gif");
  int st = 0;
  const std::string info = Shell(kCli + " info " + Q(url) + " 2>&1", &st);
  EXPECT_EQ(st, 0) << info;
  EXPECT_NE(info.find("10 frames"), std::string::npos) << info;
  // Frames are numbered from 0, so frame 9 is the last of ten.
  EXPECT_NE(info.find("frame 9:"), std::string::npos) << info;
  EXPECT_EQ(server.Gets("anim.gif"), 1);

  const std::string list = Shell(kCli + " pages " + Q(url) + " --list 2>&1", &st);
  EXPECT_EQ(st, 0) << list;
  EXPECT_NE(list.find("10 pages"), std::string::npos) << list;
  EXPECT_EQ(server.Gets("anim.gif"), 2);

  const std::string conv = Shell(kCli + " convert " + Q(url) + " -o " + Q(t.File("all.tif")) + " 2>&1", &st);
  EXPECT_EQ(st, 0) << conv;
  EXPECT_EQ(server.Gets("anim.gif"), 3);
  EXPECT_NE(Shell(kCli + " info " + Q(t.File("all.tif"))).find("10 frames"), std::string::npos);
  // tiffinfo prints one such heading per page, so the line count is the page count.
  if (HaveTool("tiffinfo")) EXPECT_EQ(Shell("tiffinfo " + Q(t.File("all.tif")) + " 2>/dev/null | grep -c 'TIFF Directory'"), "10\n");

  // Missing on the server: exit 1, the address named.
  const std::string missing = Shell(kCli + " info " + Q(server.Url("none.gif")) + " 2>&1", &st);
  EXPECT_EQ(st, 1);
  EXPECT_NE(missing.find(server.Url("none.gif")), std::string::npos) << missing;
}

}  // namespace
