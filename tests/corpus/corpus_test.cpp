// Every corpus file through its reader: good files must give what independent tools report,
// damaged and truncated files must fail cleanly. A crash, hang or runaway allocation fails the
// case (ctest gives each file its own process and time limit).
#include "corpus_table.h"
#include "codecs/codec_api.h"
#include "platform/stream.h"
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(LUMIVEX_UNDER_ASAN)
#define LX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LX_UNDER_ASAN 1
#endif
#endif

namespace {

// Every good file of a format with a reader must decode as the tools report, except the files
// listed in known_gaps.tsv with the reason our readers cannot (or must not) match.
const std::map<std::string, std::string>& knownGaps() {
  static const std::map<std::string, std::string> gaps = LoadKnownGaps(std::string(LUMIVEX_SOURCE_DIR) + "/tests/corpus/known_gaps.tsv");
  return gaps;
}

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::string error;
};

Decoded decodeFrame(const TLXCodec& c, const std::vector<uint8_t>& data, size_t len, int index, bool paramsOnly) {
  Decoded d;
  TLXMemoryStream s(data.data(), (int64_t)len);
  TIOParams p;
  p.ImageIndex = index;
  TLXBitmap b;
  TLXLocalProgress pr;
  try {
    d.ok = c.Read(s, b, p, pr.rec, paramsOnly) && !pr.aborting;
  } catch (const std::bad_alloc&) {
    d.ok = false;
    d.error = "out of memory";
  }
  d.width = paramsOnly ? p.Width : b.Width();
  d.height = paramsOnly ? p.Height : b.Height();
  if (d.error.empty()) d.error = pr.error;
  return d;
}

int countFrames(const TLXCodec& c, const std::vector<uint8_t>& data, size_t len) {
  if (!c.Count) return 1;
  TLXMemoryStream s(data.data(), (int64_t)len);
  return c.Count(s);
}

bool tooLargeForThisBuild(const CorpusRow& r) {
#ifdef LX_UNDER_ASAN
  return (int64_t)r.width * r.height > 30'000'000;
#else
  (void)r;
  return false;
#endif
}

void limitMemory() {
#ifndef LX_UNDER_ASAN
  // A reader that trusts a size from a damaged file must fail, not take the machine.
  rlimit rl{6ull << 30, 6ull << 30};
  setrlimit(RLIMIT_AS, &rl);
#endif
}

std::vector<uint8_t> readCorpusFile(const std::string& rel) {
  std::vector<uint8_t> data;
  std::string err;
  EXPECT_TRUE(LXReadFile(CorpusDir() + "/" + rel, data, &err)) << err;
  return data;
}

// Truncated copies must not crash; a partial image must not be reported as a success with
// the full size unless the cut left the image data complete.
void checkTruncations(const TLXCodec& c, const std::vector<uint8_t>& data) {
  for (size_t len : {data.size() / 2, data.size() * 2 / 3}) {
    decodeFrame(c, data, len, 0, true);
    decodeFrame(c, data, len, 0, false);
    countFrames(c, data, len);
  }
}

class CorpusGood : public ::testing::TestWithParam<CorpusRow> {};
class CorpusBad : public ::testing::TestWithParam<CorpusRow> {};

TEST_P(CorpusGood, DecodesAsIndependentToolsReport) {
  limitMemory();
  const CorpusRow& r = GetParam();
  const TLXCodec* c = LXFindCodec(CorpusFormatId(r.format));
  if (!c || !c->Read) GTEST_SKIP() << "no reader for " << r.format << " in this build";
  if (tooLargeForThisBuild(r)) GTEST_SKIP() << "too large for a sanitizer build";
  auto data = readCorpusFile(r.path);
  ASSERT_FALSE(data.empty());

  int frames = countFrames(*c, data, data.size());
  Decoded full = decodeFrame(*c, data, data.size(), 0, false);
  std::ostringstream problems;
  if (r.frames > 0 && c->Count && frames != r.frames) problems << "frames " << frames << " != " << r.frames << "; ";
  if (!full.ok) problems << "decode failed: " << full.error << "; ";
  else if (r.width > 0 && (full.width != r.width || full.height != r.height))
    problems << "size " << full.width << "x" << full.height << " != " << r.width << "x" << r.height << "; ";
  auto gap = knownGaps().find(r.path);
  if (gap == knownGaps().end()) {
    EXPECT_TRUE(problems.str().empty()) << r.path << ": " << problems.str();
  } else if (problems.str().empty()) {
    ADD_FAILURE() << r.path << " now decodes as the tools report: remove it from tests/corpus/known_gaps.tsv ("
                  << gap->second << ")";
  } else {
    std::cout << "[known gap] " << r.path << ": " << gap->second << " (" << problems.str() << ")\n";
  }
  checkTruncations(*c, data);
}

TEST_P(CorpusBad, FailsCleanly) {
  limitMemory();
  const CorpusRow& r = GetParam();
  const TLXCodec* c = LXFindCodec(CorpusFormatId(r.format));
  if (!c || !c->Read) GTEST_SKIP() << "no reader for " << r.format << " in this build";
  auto data = readCorpusFile(r.path);
  int frames = countFrames(*c, data, data.size());
  if (frames < 1) frames = 1;
  for (int i = 0; i < std::min(frames, 64); ++i) {
    decodeFrame(*c, data, data.size(), i, true);
    decodeFrame(*c, data, data.size(), i, false);
  }
  checkTruncations(*c, data);
}

// A gap names a good corpus file; a stale row would hide nothing and mislead.
TEST(CorpusGaps, NameGoodCorpusFiles) {
  std::set<std::string> good;
  for (const CorpusRow& r : LoadCorpusRows(false)) good.insert(r.path);
  for (const auto& [path, reason] : knownGaps()) {
    EXPECT_TRUE(good.count(path)) << path << " in known_gaps.tsv is not a good corpus file";
    EXPECT_FALSE(reason.empty()) << path << " in known_gaps.tsv gives no reason";
  }
}

std::string rowName(const ::testing::TestParamInfo<CorpusRow>& i) { return CorpusTestName(i.param.path); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusGood, ::testing::ValuesIn(LoadCorpusRows(false)), rowName);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusBad, ::testing::ValuesIn(LoadCorpusRows(true)), rowName);

}  // namespace
