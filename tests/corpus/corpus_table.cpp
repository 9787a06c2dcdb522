/*
 * Turns the corpus folder into rows for the tests. Good files come from expected.tsv with their
 * reported size and frame count; damaged ones are found by walking the folder and get only a path
 * and a format derived from it. That format text maps to a codec id, and the relative path serves
 * both as the source of the test name and as the key of the known gaps.
 */
#include "corpus_table.h"
#include "codecs/codec_api.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string CorpusDir() { return LUMIVEX_CORPUS_DIR; }

static std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  // getline reports no empty field after a final separator, so "a\t" needs this to give two
  // fields.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

static int toInt(const std::string& s) {
  // -1 marks a value as unknown, whether the field is empty or not a number.
  if (s.empty()) return -1;
  try { return std::stoi(s); } catch (...) { return -1; }
}

// The top folder decides; the extension only separates CUR from ICO and DCX from PCX.
static std::string formatFromPath(const std::string& rel) {
  std::string top = rel.substr(0, rel.find('/'));
  std::string ext = fs::path(rel).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  if (top == "tiff") return "TIFF";
  if (top == "gif") return "GIF";
  if (top == "png") return "PNG";
  if (top == "bmp") return "BMP";
  if (top == "ico") return ext == ".cur" ? "CUR" : "ICO";
  if (top == "pcx") return ext == ".dcx" ? "DCX" : "PCX";
  if (top == "dicom") return "DICOM";
  if (top == "jpeg") return "JPEG";
  return "";
}

std::vector<CorpusRow> LoadCorpusRows(bool bad) {
  std::vector<CorpusRow> rows;
  const fs::path dir = CorpusDir();
  if (!bad) {
    std::ifstream in(dir / "expected.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      auto f = split(line, '\t');
      if (f.size() < 5) continue;
      CorpusRow r;
      r.path = f[0];
      r.format = f[1];
      r.width = toInt(f[2]);
      r.height = toInt(f[3]);
      r.frames = toInt(f[4]);
      rows.push_back(r);
    }
  } else if (fs::exists(dir)) {
    for (auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), dir).string();
      // Matches a bad folder below a format folder, as in dicom/bad/x.dcm.
      if (rel.find("/bad/") == std::string::npos) continue;
      CorpusRow r;
      r.path = rel;
      r.format = formatFromPath(rel);
      r.bad = true;
      rows.push_back(r);
    }
    // Directory iteration has no fixed order; sorting keeps the test list stable between runs.
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.path < b.path; });
  }
  return rows;
}

TIOFileType CorpusFormatId(const std::string& f) {
  if (f == "TIFF") return fmtTIFF;
  if (f == "GIF") return fmtGIF;
  if (f == "JPEG") return fmtJPEG;
  if (f == "PCX") return fmtPCX;
  if (f == "BMP") return fmtBMP;
  if (f == "ICO") return fmtICO;
  if (f == "CUR") return fmtCUR;
  if (f == "PNG") return fmtPNG;
  if (f == "DCX") return fmtDCX;
  if (f == "DICOM") return fmtDICOM;
  return fmtUnknown;
}

std::string CorpusTestName(const std::string& path) {
  std::string n;
  for (char c : path) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

std::map<std::string, std::string> LoadKnownGaps(const std::string& file) {
  std::map<std::string, std::string> gaps;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    // A line without a tab becomes a path with an empty reason; a repeated path keeps its last
    // reason.
    gaps[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }
  return gaps;
}
