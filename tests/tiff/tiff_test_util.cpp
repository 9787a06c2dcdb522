/*
 * Runs shell tools and our TIFF reader for the tests and turns the results into files and numbers
 * that can be compared. A typical path is DecodeFile, WritePPM, a reference made through RunTool,
 * then CompareAE or ComparePSNR on the two files. RunTool keeps stderr in one file in the
 * temporary directory and overwrites it with each call, so calls must not overlap within a
 * process.
 */
#include "tiff_test_util.h"
#include "model/convert.h"
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

// The status stays -1 if the command cannot be started and becomes -1 if the shell ends other than
// by exiting. The redirection is appended to the text, so in a pipeline or an && list it covers
// the last command only.
TToolResult RunTool(const std::string& cmd) {
  TToolResult r;
  const std::string errFile = TestTempDir() + "/stderr.txt";
  FILE* p = popen((cmd + " 2>" + errFile).c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  return r;
}

// The directory is made once per process and shared by later calls, so tests in one run must
// choose distinct file names. The exit handler builds the path anew, because dir is destroyed
// before the handler runs.
std::string TestTempDir() {
  static std::string dir = [] {
    std::string t = (fs::temp_directory_path() / ("lxtiff-" + std::to_string(getpid()))).string();
    fs::create_directories(t);
    std::atexit([] { std::error_code ec; fs::remove_all(fs::temp_directory_path() / ("lxtiff-" + std::to_string(getpid())), ec); });
    return t;
  }();
  return dir;
}

std::string CorpusTiff(const std::string& name) { return std::string(LUMIVEX_CORPUS_DIR) + "/tiff/" + name; }
std::string Fixtures(const std::string& script) { return std::string(LUMIVEX_FIXTURES_DIR) + "/" + script; }
bool Exists(const std::string& path) { return fs::exists(path); }

bool WritePPM(TLXBitmap& b, const std::string& path) {
  FILE* o = std::fopen(path.c_str(), "wb");
  if (!o) return false;
  std::fprintf(o, "P6\n%d %d\n255\n", b.Width(), b.Height());
  std::vector<uint8_t> line((size_t)b.Width() * 3);
  for (int y = 0; y < b.Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = LXPixelToRGB(b, r, x);
      line[(size_t)x * 3] = c.r;
      line[(size_t)x * 3 + 1] = c.g;
      line[(size_t)x * 3 + 2] = c.b;
    }
    std::fwrite(line.data(), 1, line.size(), o);
  }
  // Buffered data may reach the disk only here, so the result of fclose tells of a late write
  // error.
  return std::fclose(o) == 0;
}

bool DecodeFile(const std::string& path, int page, TLXBitmap& bmp, TIOParams* params, std::string* error) {
  std::vector<uint8_t> d;
  if (!LXReadFile(path, d)) return false;
  TLXMemoryStream s(d.data(), (int64_t)d.size());
  TIOParams local;
  TIOParams& p = params ? *params : local;
  // Sets the page in the caller's own parameters, where the reader's findings can then be read.
  p.SetImageIndex(page);
  TLXLocalProgress pr;
  int numi = 0;
  const bool ok = TIFFReadPage(s, &bmp, numi, p, pr.rec, false);
  if (error) *error = pr.error;
  return ok;
}

// ImageMagick prints the metric on stderr, hence r.err.
double CompareAE(const std::string& a, const std::string& b, const std::string& fuzz) {
  auto r = RunTool("compare -metric AE -fuzz " + fuzz + "% '" + a + "' '" + b + "' null:");
  try { return std::stod(r.err); } catch (...) { return -1; }
}

double ComparePSNR(const std::string& a, const std::string& b) {
  auto r = RunTool("compare -metric PSNR '" + a + "' '" + b + "' null:");
  // Identical images have an infinite PSNR; 1e9 passes any minimum.
  if (r.err.rfind("inf", 0) == 0) return 1e9;
  try { return std::stod(r.err); } catch (...) { return -1; }
}
