#pragma once
// The corpus as the tests see it: one row per file, good ones with the values independent tools
// reported (expected.tsv), damaged ones (under a bad/ folder) with only their path.
#include "model/params/general_params.h"
#include <map>
#include <string>
#include <vector>

struct CorpusRow {
  std::string path;    // relative to the corpus folder
  std::string format;  // TIFF, GIF, PNG, BMP, ICO, CUR, PCX, DCX, DICOM, JPEG
  int width = -1, height = -1, frames = -1;
  bool bad = false;
};

std::string CorpusDir();
std::vector<CorpusRow> LoadCorpusRows(bool bad);
TIOFileType CorpusFormatId(const std::string& format);
// Good files our readers cannot match, path -> reason (tab-separated, with a header line).
std::map<std::string, std::string> LoadKnownGaps(const std::string& file);
// Test-name-safe form of a path.
std::string CorpusTestName(const std::string& path);

#include <ostream>
inline void PrintTo(const CorpusRow& r, std::ostream* os) { *os << r.path; }
