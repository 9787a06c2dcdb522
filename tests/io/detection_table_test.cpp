// Detection is derived from the codec entries' sniffers (with the stream headers and plug-ins
// around them); each codec's content test is its sniffer over a stream. Over every file of the
// corpus: what detection names, that codec accepts; what detection leaves unknown, no codec
// claims; and a file the independent tools identified is detected as what they said.
#include "io/file_formats.h"
#include "test_tools.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// The codecs whose own content test accepts the data.
std::vector<TIOFileType> claimants(const std::vector<uint8_t>& d) {
  std::vector<TIOFileType> out;
  for (const TLXCodec& c : LXCodecs()) {
    if (!c.Try || !c.Read) continue;
    TLXMemoryStream m(d.data(), (int64_t)d.size());
    bool yes = false;
    try {
      yes = c.Try(m);
    } catch (...) {
    }
    if (yes) out.push_back(c.FileType);
  }
  return out;
}

std::string names(const std::vector<TIOFileType>& v) {
  std::string s;
  for (TIOFileType t : v) s += (s.empty() ? "" : ",") + LXFormatShortName(t) + "(" + std::to_string(t) + ")";
  return s.empty() ? "none" : s;
}

// path -> format short name, from the tools' table.
std::map<std::string, std::string> expectedFormats(const std::string& root) {
  std::map<std::string, std::string> out;
  std::ifstream in(root + "/expected.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string path, format;
    if (std::getline(row, path, '\t') && std::getline(row, format, '\t')) out[path] = format;
  }
  return out;
}

// Files the tools identify that content detection, by its rules, names otherwise.
const std::map<std::string, std::string> kKnownOtherwise = {
    {"dicom/OT-PAL-8-face.dcm", "no preamble: only DICM at offset 128 marks DICOM content"},
    {"dicom/no_meta.dcm", "no preamble: only DICM at offset 128 marks DICOM content"},
    {"bmp/q/rgb24jpeg.bmp", "a JPEG-compressed bitmap: the JPEG start in the first bytes is tested before BM"},
};

}  // namespace

TEST(DetectionTable, EveryCorpusFileAgreesWithItsCodecsOwnTest) {
  const std::string root = CorpusPath("");
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int files = 0, identified = 0;
  const auto expected = expectedFormats(root);
  std::vector<std::string> disagreements;
  constexpr uintmax_t kMaxBytes = 64u << 20;  // the corpus's large bench files add time, not cases
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.file_size() == 0 || entry.file_size() > kMaxBytes) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".tsv" || ext == ".md" || ext == ".txt") continue;
    const std::vector<uint8_t> d = ReadBytes(entry.path().string());
    TLXMemoryStream m(d.data(), (int64_t)d.size());
    const TIOFileType detected = DetectStreamFormat(m);
    const std::vector<TIOFileType> claim = claimants(d);
    ++files;
    const TLXCodec* c = detected ? LXFindCodec(detected) : nullptr;
    const bool codecReads = c && c->Try && c->Read;
    const bool agrees = detected == fmtUnknown ? claim.empty()
                        : codecReads ? std::find(claim.begin(), claim.end(), detected) != claim.end()
                                     : true;  // a format no codec here reads: nothing to ask
    const std::string rel = fs::relative(entry.path(), root).string();
    if (!agrees) disagreements.push_back(rel + ": detected " + names({detected}) + ", claimed by " + names(claim));
    if (auto it = expected.find(rel); it != expected.end()) {
      ++identified;
      if (LXFormatShortName(detected) != it->second && !kKnownOtherwise.count(rel))
        disagreements.push_back(rel + ": detected " + names({detected}) + ", the tools say " + it->second);
    }
  }
  EXPECT_GT(files, 300);
  EXPECT_GT(identified, 300);
  std::string all;
  for (auto& s : disagreements) all += "\n  " + s;
  EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << files << " files:" << all;
}
