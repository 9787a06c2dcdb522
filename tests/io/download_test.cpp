// Loading from web addresses against a loopback HTTP server run by the test.
#include "io/lumivex_io.h"
#include "test_tools.h"
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lxtest;

namespace {

// Answers each request with a response chosen by its path, one connection at a time.
class LoopbackServer {
public:
  // The port in the zeroed address stays 0, so the system picks a free one and getsockname reads
  // it back for Url. Runs side by side therefore never compete for a fixed port.
  explicit LoopbackServer(std::vector<uint8_t> image) : fImage(std::move(image)) {
    fListen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fListen, (sockaddr*)&a, sizeof a);
    ::listen(fListen, 8);
    socklen_t len = sizeof a;
    ::getsockname(fListen, (sockaddr*)&a, &len);
    fPort = ntohs(a.sin_port);
    // The thread starts last, once the socket is listening and the port is known. A client that
    // connects before the first accept waits in the backlog.
    fThread = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    // Order matters: the flag is set first, shutdown then wakes the thread blocked in accept, and
    // join comes before the members it uses are destroyed.
    fStop = true;
    ::shutdown(fListen, SHUT_RDWR);
    ::close(fListen);
    fThread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(fPort) + path; }

private:
  // MSG_NOSIGNAL matters when the client hangs up early, as it may in SizeLimit: a plain send
  // could raise SIGPIPE and end the whole test program.
  void Send(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
  void SendBody(int c, const std::vector<uint8_t>& b, size_t n) { ::send(c, b.data(), std::min(n, b.size()), MSG_NOSIGNAL); }
  void Serve() {
    while (!fStop) {
      int c = ::accept(fListen, nullptr, nullptr);
      if (c < 0) break;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, (size_t)n);
      }
      // Skips the four characters of "GET " and stops at the next space: in "GET /img.bmp
      // HTTP/1.1" that space is at 12, so 8 characters are taken.
      const std::string path = req.substr(4, req.find(' ', 4) - 4);
      const std::string len = std::to_string(fImage.size());
      if (path == "/img.bmp") {
        Send(c, "HTTP/1.1 200 OK\r\nContent-Type: image/bmp\r\nContent-Length: " + len + "\r\nConnection: close\r\n\r\n");
        SendBody(c, fImage, fImage.size());
      } else if (path == "/nolen") {
        // With no Content-Length, only closing the connection tells the client that the body is
        // complete.
        Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
        SendBody(c, fImage, fImage.size());
      } else if (path == "/short.bmp") {
        // Announces the full length but sends half, so the client must notice the missing bytes
        // when the connection closes.
        Send(c, "HTTP/1.1 200 OK\r\nContent-Length: " + len + "\r\nConnection: close\r\n\r\n");
        SendBody(c, fImage, fImage.size() / 2);
      } else if (path == "/redirect") {
        // The redirect leaves HTTP for a local file; the client has to report a failure instead of
        // following it.
        Send(c, "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      } else {
        const std::string body = "<html><svg>not found</svg></html>";
        Send(c, "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      }
      ::close(c);
    }
  }
  std::vector<uint8_t> fImage;
  int fListen = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// SizeLimit relies on this file being larger than 1000 bytes, so a smaller picture would make that
// test meaningless.
std::vector<uint8_t> sampleBMP() {
  TLXBitmap b;
  MakePicture(b, 40, 30, 0);
  TIOParams p;
  std::vector<uint8_t> out;
  Encode(fmtBMP, b, p, out);
  return out;
}

TEST(Download, ImagesWithAndWithoutLength) {
  LoopbackServer srv(sampleBMP());
  // The second path has no extension and a generic content type, so BMP can be recognised there
  // only from the data.
  for (const char* path : {"/img.bmp", "/nolen"}) {
    TLumivexIO io;
    int finished = 0, last = -1;
    io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
    io.OnProgress = [&](TLumivexIO*, int p) { last = p; };
    ASSERT_TRUE(io.LoadFromURL(srv.Url(path))) << path << ": " << io.LastError();
    EXPECT_EQ(io.Bitmap().Width(), 40);
    EXPECT_EQ(io.Params().FileType, fmtBMP);
    EXPECT_GE(finished, 1);
    EXPECT_EQ(last, 100);
  }
  // A URL is accepted wherever a file name is.
  TLumivexIO io;
  EXPECT_TRUE(io.LoadFromFile(srv.Url("/img.bmp"), TIOFileType(0))) << io.LastError();
}

TEST(Download, FailuresAreCleanAndExplained) {
  LoopbackServer srv(sampleBMP());
  struct Case { std::string url; const char* why; };
  // The first three reach the server and fail by its answer. The last three must be refused for
  // the form of the address itself, each with its own reason in LastError.
  const std::vector<Case> cases = {
      {srv.Url("/missing.png"), "404"},
      {srv.Url("/short.bmp"), "download failed"},
      {srv.Url("/redirect"), "download failed"},
      {"http://127.0.0.1", "no path"},
      {"http://user@127.0.0.1/x", "credentials"},
      {"gopher://127.0.0.1/x", "scheme"},
  };
  for (auto& c : cases) {
    TLumivexIO io;
    int finished = 0;
    io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
    EXPECT_FALSE(io.LoadFromURL(c.url)) << c.url;
    EXPECT_TRUE(io.Aborting());
    EXPECT_NE(io.LastError().find(c.why), std::string::npos) << c.url << ": " << io.LastError();
    EXPECT_EQ(io.Params().FileType, fmtUnknown);
    EXPECT_GE(finished, 1) << c.url;
  }
}

TEST(Download, SizeLimit) {
  LoopbackServer srv(sampleBMP());
  // The settings are global to the process, so the old limit is put back for later tests. The loop
  // uses EXPECT, not ASSERT, because an early return would skip that.
  const int64_t saved = LXGlobalSettings().MaxDownloadBytes;
  LXGlobalSettings().MaxDownloadBytes = 1000;
  // One answer states its size in the header, the other shows it only as bytes arrive; the limit
  // must hold both ways.
  for (const char* path : {"/img.bmp", "/nolen"}) {
    TLumivexIO io;
    EXPECT_FALSE(io.LoadFromURL(srv.Url(path))) << path;
    EXPECT_NE(io.LastError().find("limit"), std::string::npos) << io.LastError();
  }
  LXGlobalSettings().MaxDownloadBytes = saved;
}

}  // namespace
