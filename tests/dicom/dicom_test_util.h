#pragma once
// Helpers of the DICOM tests: running the independent tools, temporary files, decoding.
#include "codecs/codec_api.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace dicomtest {

inline std::string Corpus(const std::string& name) { return std::string(LUMIVEX_CORPUS_DIR) + "/dicom/" + name; }

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; returns its exit status and puts stdout+stderr into out.
inline int Shell(const std::string& cmd, std::string* out = nullptr) {
  std::string full = cmd + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::string s;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
  int rc = pclose(p);
  if (out) *out = s;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/lxdicomXXXXXX";
    fPath = mkdtemp(tmpl);
  }
  ~TempDir() { std::error_code ec; std::filesystem::remove_all(fPath, ec); }
  std::string operator/(const std::string& n) const { return fPath + "/" + n; }
private:
  std::string fPath;
};

struct Decoded {
  bool ok = false;
  std::string error;
  TIOParams params;
  TLXBitmap bmp;
};

inline void Decode(const std::string& path, Decoded& d, int index = 0, TLXDicomRange range = lxdrAdjust,
                   bool paramsOnly = false) {
  const TLXCodec* c = LXFindCodec(fmtDICOM);
  TLXFileStream s(path, fmOpenRead);
  d.params.ImageIndex = index;
  d.params.DICOM_Range = range;
  TLXLocalProgress pr;
  d.ok = c->Read(s, d.bmp, d.params, pr.rec, paramsOnly) && !pr.aborting;
  d.error = pr.error;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> v;
  LXReadFile(path, v);
  return v;
}

}  // namespace dicomtest
