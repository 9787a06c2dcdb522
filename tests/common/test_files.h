#pragma once
// What every test folder shares: temporary folders, running the independent tools, reading and
// writing files, and where the corpus is. Plain C++: tests of every layer link it.
#include <cstdint>
#include <string>
#include <vector>

namespace lxtest {

// A fresh folder removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return fPath; }
  std::string File(const std::string& name) const { return fPath + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }
private:
  std::string fPath;
};

// Runs a shell command; returns its standard output (stderr as the command line directs) and
// puts its exit status (-1 when it did not exit normally) in *status.
std::string Shell(const std::string& cmd, int* status = nullptr);

struct ToolRun {
  int status;
  std::string out;  // standard output and error together
};
// Runs a tool with its standard error joined to its output.
ToolRun RunTool(const std::string& cmd);

bool HaveTool(const std::string& name);
// Quotes a path for the shell.
std::string Q(const std::string& s);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> ReadBytes(const std::string& path);

// A file of the shared corpus, by its path below the corpus folder.
std::string CorpusPath(const std::string& rel);

}  // namespace lxtest
