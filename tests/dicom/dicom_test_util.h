#pragma once
// Helpers of the DICOM tests: running the independent tools, temporary files, decoding.
#include "codecs/codec_api.h"
#include "test_files.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace dicomtest {

inline std::string Corpus(const std::string& name) { return std::string(LUMIVEX_CORPUS_DIR) + "/dicom/" + name; }

using lxtest::HaveTool;
using lxtest::TempDir;

// Runs a shell command; returns its exit status and puts stdout+stderr into out.
inline int Shell(const std::string& cmd, std::string* out = nullptr) {
  const lxtest::ToolRun r = lxtest::RunTool(cmd);
  if (out) *out = r.out;
  return r.status;
}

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
