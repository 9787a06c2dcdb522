#pragma once
// Runs a shell command for tests that check our files with independent tools.
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

struct ToolRun {
  int status;
  std::string out;  // standard output and error together
};

inline ToolRun RunTool(const std::string& cmd) {
  ToolRun r{-1, {}};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
