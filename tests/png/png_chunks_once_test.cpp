// PNGs written from the corpus JPEGs (EXIF, ICC, XMP, comments, odd resolutions) carry every
// unique chunk at most once and pass pngcheck; a resolution PNG cannot express is left out.
#include "codecs/codec_api.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <map>

using namespace lxtest;

namespace {

// Walks the chunks from byte 8, just after the PNG signature. A chunk takes 12 bytes for length,
// type and CRC plus its data, so each step adds 12 + len; an oversized length simply ends the
// loop. CRCs are not checked. If phys is given, it receives the data of the last complete pHYs
// chunk.
std::map<std::string, int> ChunkCounts(const std::vector<uint8_t>& png, std::vector<uint8_t>* phys = nullptr) {
  std::map<std::string, int> n;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t len = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    const std::string type(png.begin() + (long)at + 4, png.begin() + (long)at + 8);
    ++n[type];
    if (phys && type == "pHYs" && at + 8 + len <= png.size()) phys->assign(png.begin() + (long)at + 8, png.begin() + (long)at + 8 + len);
    at += 12 + (size_t)len;
  }
  return n;
}

std::vector<uint8_t> WritePng(TLXBitmap& bmp, TIOParams& p) {
  TLXMemoryStream m;
  TLXLocalProgress pr;
  // EXPECT is needed here because ASSERT can only be used in functions returning void.
  EXPECT_TRUE(LXFindCodec(fmtPNG)->Write(m, bmp, p, pr.rec)) << pr.error;
  return std::vector<uint8_t>(m.Data(), m.Data() + m.Size());
}

// Leaves out files of 4194304 bytes (4 << 20) or more. Directory order is unspecified, so sorting
// keeps the runs comparable.
std::vector<std::string> CorpusJpegs() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(CorpusPath("jpeg")))
    if (e.is_regular_file() && e.file_size() < (4 << 20)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PngChunks, JpegToPngWritesEachUniqueChunkOnce) {
  const bool check = HaveTool("pngcheck");
  int withExif = 0;
  for (const std::string& name : CorpusJpegs()) {
    TLXFileStream s(CorpusPath("jpeg/" + name), fmOpenRead);
    TLXBitmap bmp;
    TIOParams p;
    TLXLocalProgress pr;
    if (!LXFindCodec(fmtJPEG)->Read(s, bmp, p, pr.rec, false)) continue;  // damaged ones are another test's
    // The writer gets the same p the JPEG reader filled, which is how the metadata reaches the
    // PNG.
    const std::vector<uint8_t> png = WritePng(bmp, p);
    const auto counts = ChunkCounts(png);
    for (const char* unique : {"IHDR", "PLTE", "IEND", "eXIf", "pHYs", "iCCP", "sRGB", "gAMA", "cHRM", "bKGD", "tIME"}) {
      auto it = counts.find(unique);
      EXPECT_LE(it == counts.end() ? 0 : it->second, 1) << name << ": " << unique;
    }
    // count on a map gives 0 or 1, so this adds up files, not chunks.
    withExif += counts.count("eXIf");
    if (check) {
      const std::string out = Scratch("chunks.png");
      WriteBytes(out, png);
      std::string msg;
      EXPECT_EQ(RunCmd("pngcheck -q " + out + " 2>&1", &msg), 0) << name << ": " << msg;
    }
  }
  EXPECT_GT(withExif, 10);  // the corpus has dozens of EXIF JPEGs: the case was exercised
}

TEST(PngChunks, ResolutionIsStoredOnlyWhenItFits) {
  // pHYs holds pixels per metre, dpi / 0.0254: 300 gives 11811.02, stored as 11811, and 72 gives
  // 2834.6, stored as 2835. PNG integers end at 2147483647, so 90000000 dpi, about 3543307087 per
  // metre, has to be left out although it would fit 32 unsigned bits.
  struct Case {
    int dpi;
    bool stored;
    uint32_t perMetre;
  } cases[] = {{300, true, 11811}, {72, true, 2835}, {INT_MAX, false, 0}, {90000000, false, 0}};
  for (const Case& c : cases) {
    TLXBitmap bmp;
    ASSERT_TRUE(bmp.Allocate(4, 4, lx24RGB, 0));
    TIOParams p;
    p.DpiX = p.DpiY = c.dpi;
    std::vector<uint8_t> phys;
    const auto counts = ChunkCounts(WritePng(bmp, p), &phys);
    EXPECT_EQ(counts.count("pHYs") == 1, c.stored) << c.dpi;
    if (c.stored) {
      // Four bytes for X, four for Y and one for the unit; only X is compared below.
      ASSERT_EQ(phys.size(), 9u);
      EXPECT_EQ(uint32_t(phys[0]) << 24 | uint32_t(phys[1]) << 16 | uint32_t(phys[2]) << 8 | phys[3], c.perMetre) << c.dpi;
    }
  }
}

}  // namespace
