/*
 * Gives tests a scratch folder that lives as long as its object, a command runner on which tool
 * runs and tool lookups are built, and reading and writing of whole files.
 */
#include "test_files.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace lxtest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lxtest-XXXXXX").string();
  // mkdtemp fills in the X's in place. If it fails, fPath stays empty and the destructor removes
  // nothing.
  if (mkdtemp(tmpl.data())) fPath = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!fPath.empty()) std::filesystem::remove_all(fPath, ec);
}

std::string Shell(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) { if (status) *status = -1; return out; }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

ToolRun RunTool(const std::string& cmd) {
  ToolRun r{-1, {}};
  r.out = Shell(cmd + " 2>&1", &r.status);
  return r;
}

bool HaveTool(const std::string& name) {
  int st = 0;
  Shell("command -v " + name + " >/dev/null 2>&1", &st);
  return st == 0;
}

std::string Q(const std::string& s) {
  std::string r = "'";
  // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and reopens
  // them: it's becomes 'it'\''s'.
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
  return (bool)f;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that can't be opened gives an empty vector, just like an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string CorpusPath(const std::string& rel) { return std::string(LUMIVEX_CORPUS_DIR) + "/" + rel; }

}  // namespace lxtest
