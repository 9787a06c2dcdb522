// Reading a TIFF page as its coded strips: what is kept, and that strips the data cannot hold,
// or data another reader would show otherwise, are refused (the page is then decoded).
#include "codecs/common/ccitt.h"
#include "codecs/common/deflate.h"
#include "codecs/common/lzw.h"
#include "codecs/common/lzw_strip.h"
#include "codecs/tiff/tiff_coded_join.h"
#include "codecs/tiff/tiff_coded.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>

namespace {

// A little-endian one-page TIFF: the tags given (SHORT or LONG values, as many as listed) and the
// strips' data; StripOffsets and StripByteCounts are filled in unless the tags override them.
struct TTiff {
  std::map<uint16_t, std::vector<uint32_t>> Tags;
  std::vector<std::vector<uint8_t>> Strips;
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    std::vector<uint32_t> offs, counts;
    for (const auto& s : Strips) {
      offs.push_back((uint32_t)f.size());
      counts.push_back((uint32_t)s.size());
      f.insert(f.end(), s.begin(), s.end());
    }
    auto tags = Tags;
    if (!tags.count(273)) tags[273] = offs;
    if (!tags.count(279)) tags[279] = counts;
    auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) { for (int k = 0; k < 4; ++k) v.push_back((uint8_t)(x >> 8 * k)); };
    // Out-of-line values first, then the directory.
    std::map<uint16_t, uint32_t> at;
    for (auto& [tag, vals] : tags)
      if (vals.size() > 1) {
        if (f.size() & 1) f.push_back(0);
        at[tag] = (uint32_t)f.size();
        for (uint32_t v : vals) put32(f, v);
      }
    if (f.size() & 1) f.push_back(0);
    const uint32_t ifd = (uint32_t)f.size();
    std::memcpy(&f[4], &ifd, 4);
    f.push_back((uint8_t)tags.size());
    f.push_back(0);
    for (auto& [tag, vals] : tags) {
      f.push_back((uint8_t)tag);
      f.push_back((uint8_t)(tag >> 8));
      f.push_back(4);  // LONG
      f.push_back(0);
      put32(f, (uint32_t)vals.size());
      put32(f, vals.size() > 1 ? at[tag] : vals.empty() ? 0 : vals[0]);
    }
    put32(f, 0);
    return f;
  }
};

// A 16 x 8 grey page coded with Deflate in two strips of 4 rows.
TTiff greyDeflate() {
  TTiff t;
  t.Tags = {{256, {16}}, {257, {8}}, {258, {8}}, {259, {8}}, {262, {1}}, {277, {1}}, {278, {4}}};
  for (int s = 0; s < 2; ++s) {
    std::vector<uint8_t> rows(16 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = (uint8_t)(i * 7 + s * 50);
    t.Strips.push_back(LXDeflate(rows));
  }
  return t;
}

bool readCoded(const std::vector<uint8_t>& f, TLXCodedImage& c, std::string* why = nullptr) {
  TLXMemoryStream s(f.data(), (int64_t)f.size());
  return LXTIFFReadCoded(s, 0, c, why);
}

// The rows of greyDeflate()'s page.
std::vector<uint8_t> greyRows() {
  std::vector<uint8_t> all;
  for (int s = 0; s < 2; ++s)
    for (size_t i = 0; i < 64; ++i) all.push_back((uint8_t)(i * 7 + s * 50));
  return all;
}

TEST(TiffCoded, StripsAreJoinedIntoOneStreamOfAllRows) {
  const TTiff t = greyDeflate();
  TLXCodedImage c;
  std::string why;
  ASSERT_TRUE(readCoded(t.Build(), c, &why)) << why;
  EXPECT_EQ(c.Kind, TLXCodedImage::lxcFlate);
  EXPECT_EQ(c.Width, 16);
  EXPECT_EQ(c.Height, 8);
  EXPECT_EQ(c.Components, 1);
  EXPECT_EQ(c.BitsPerComponent, 8);
  // One zlib stream, its check value included, of both strips' rows.
  std::vector<uint8_t> out(200);
  size_t got = 0;
  ASSERT_TRUE(LXInflate(c.Data, out, &got));
  out.resize(got);
  EXPECT_EQ(out, greyRows());
}

// Strips of rows of every kind of content (runs, noise, one byte) at many lengths, so that the
// streams end at every bit of a byte and LZW codes reach every width.
std::vector<std::vector<uint8_t>> stripRows() {
  std::vector<std::vector<uint8_t>> rows;
  uint32_t r = 12345;
  for (size_t n : {1u, 7u, 100u, 999u, 3000u, 20000u, 5u}) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
      r = r * 1103515245u + 12345u;
      v[i] = n == 3000 ? (uint8_t)(i / 50) : (uint8_t)(r >> 24 & (n == 20000 ? 0x0F : 0xFF));
    }
    rows.push_back(v);
  }
  return rows;
}

TEST(TiffCoded, JoinedStreamsDecodeToEveryStripInTurn) {
  const auto rows = stripRows();
  std::vector<uint8_t> all;
  for (const auto& v : rows) all.insert(all.end(), v.begin(), v.end());
  for (int level : {0, 1, 6, 9}) {
    std::vector<std::vector<uint8_t>> coded;
    std::vector<TLXStripData> parts;
    for (const auto& v : rows) coded.push_back(LXDeflate(v, level));
    for (size_t k = 0; k < rows.size(); ++k) parts.push_back({coded[k].data(), coded[k].size(), rows[k].size()});
    std::vector<uint8_t> joined, out(all.size() + 16);
    ASSERT_TRUE(LXJoinZlibStrips(parts, joined)) << level;
    size_t got = 0;
    ASSERT_TRUE(LXInflate(joined, out, &got)) << level;
    out.resize(got);
    EXPECT_EQ(out, all) << level;
  }
  std::vector<std::vector<uint8_t>> coded;
  std::vector<TLXStripData> parts;
  for (const auto& v : rows) {
    coded.emplace_back();
    TLXLZWEncoder e(coded.back());
    e.Encode(v);
    e.Finish();
  }
  for (size_t k = 0; k < rows.size(); ++k) parts.push_back({coded[k].data(), coded[k].size(), rows[k].size()});
  std::vector<uint8_t> joined, out;
  ASSERT_TRUE(LXJoinLZWStrips(parts, joined));
  TLXLZWStripDecoder d;
  d.Begin(joined);
  const size_t got = d.Decode(out, all.size());
  EXPECT_FALSE(d.Failed());
  ASSERT_EQ(got, all.size());
  EXPECT_TRUE(std::equal(all.begin(), all.end(), out.begin() + TLXLZWStripDecoder::kPrefix));
}

TEST(TiffCoded, DamagedOrMisfitStripsAreNotJoined) {
  const auto rows = stripRows();
  std::vector<std::vector<uint8_t>> z, l;
  for (const auto& v : rows) {
    z.push_back(LXDeflate(v));
    l.emplace_back();
    TLXLZWEncoder e(l.back());
    e.Encode(v);
    e.Finish();
  }
  struct Case {
    const char* name;
    size_t strip;
    int cut;        // bytes taken off the end
    int flip;       // byte whose bits are flipped (-1: none)
    long decoded;   // what the strip claims to hold instead (0: its size)
  };
  const Case cases[] = {
      {"cut short", 3, 40, -1, 0},
      {"damaged", 4, 0, 30, 0},
      {"more rows than a middle strip holds", 2, 0, -1, 50},
      {"fewer rows than claimed", 6, 0, -1, 6},
  };
  for (const Case& c : cases)
    for (bool lzw : {false, true}) {
      auto coded = lzw ? l : z;
      auto& s = coded[c.strip];
      s.resize(s.size() - (size_t)c.cut);
      if (c.flip >= 0) s[(size_t)c.flip] ^= 0xFF;
      std::vector<TLXStripData> parts;
      for (size_t k = 0; k < rows.size(); ++k)
        parts.push_back({coded[k].data(), coded[k].size(), k == c.strip && c.decoded ? (size_t)c.decoded : rows[k].size()});
      std::vector<uint8_t> joined;
      EXPECT_FALSE(lzw ? LXJoinLZWStrips(parts, joined) : LXJoinZlibStrips(parts, joined)) << c.name << (lzw ? " LZW" : " Deflate");
    }
}

TEST(TiffCoded, RefusesWhatTheDataCannotHoldOrAReaderWouldShowOtherwise) {
  struct Case {
    const char* name;
    void (*change)(TTiff&);
  };
  const Case cases[] = {
      {"offset beyond the file", [](TTiff& t) { t.Tags[273] = {8, 1u << 30}; }},
      {"count beyond the file", [](TTiff& t) { t.Tags[279] = {20, 0xFFFFFFF0u}; }},
      {"count of zero", [](TTiff& t) { t.Tags[279] = {20, 0}; }},
      {"offset zero", [](TTiff& t) { t.Tags[273] = {0, 8}; }},
      {"a strip missing", [](TTiff& t) { t.Tags[273] = {8}; t.Tags[279] = {20}; }},
      // Each strip within the file, all of them together far more: no allocation of their sum.
      {"strips claiming the file many times over", [](TTiff& t) {
         t.Tags[257] = {64};
         t.Tags[278] = {1};
         t.Tags[273] = std::vector<uint32_t>(64, 8);
         t.Tags[279] = std::vector<uint32_t>(64, 60);
       }},
      {"raw deflate without its header", [](TTiff& t) { t.Strips[1][0] = 0x78 ^ 0x01; }},
      {"fill order 2", [](TTiff& t) { t.Tags[266] = {2}; }},
      {"floating-point predictor", [](TTiff& t) { t.Tags[317] = {3}; }},
      {"turned", [](TTiff& t) { t.Tags[274] = {3}; }},
      {"extra sample", [](TTiff& t) { t.Tags[277] = {2}; t.Tags[338] = {2}; }},
      {"colour profile", [](TTiff& t) { t.Tags[34675] = {0x12345678}; }},
      {"16-bit samples", [](TTiff& t) { t.Tags[258] = {16}; }},
      {"palette", [](TTiff& t) { t.Tags[262] = {3}; }},
      {"PackBits", [](TTiff& t) { t.Tags[259] = {32773}; }},
      {"tiles", [](TTiff& t) { t.Tags[322] = {16}; t.Tags[323] = {16}; }},
      {"old-style LZW", [](TTiff& t) {
         t.Tags[259] = {5};
         t.Strips = {{0x00, 0x01, 0x02, 0x03}, {0x00, 0x01, 0x02, 0x03}};
       }},
  };
  for (const Case& k : cases) {
    TTiff t = greyDeflate();
    k.change(t);
    TLXCodedImage c;
    std::string why;
    EXPECT_FALSE(readCoded(t.Build(), c, &why)) << k.name;
    EXPECT_FALSE(why.empty()) << k.name;
  }
}

TEST(TiffCoded, FaxStripsAreKeptOnlyWhenEveryRowIsRegular) {
  // 40 x 12, a black bar in rows 3 to 8 and black up to the right edge in rows 5 and 6.
  const int w = 40, h = 12;
  std::vector<uint8_t> rows((size_t)(w / 8) * h, 0);
  for (int y = 3; y < 9; ++y) rows[(size_t)y * 5 + 1] = 0x3C;
  for (int y = 5; y < 7; ++y) rows[(size_t)y * 5 + 4] = 0x0F;
  const auto g4 = LXFaxEncode(lxfaxG4, rows, w, h);
  TTiff t;
  t.Tags = {{256, {(uint32_t)w}}, {257, {(uint32_t)h}}, {258, {1}}, {259, {4}}, {262, {0}}, {277, {1}}};
  t.Strips = {g4};
  TLXCodedImage c;
  std::string why;
  ASSERT_TRUE(readCoded(t.Build(), c, &why)) << why;
  EXPECT_EQ(c.Kind, TLXCodedImage::lxcCCITT);
  EXPECT_EQ(c.FaxK, -1);
  EXPECT_FALSE(c.FaxBlackIs1);
  EXPECT_EQ(c.Data, g4);
  // A colour profile on bilevel data changes nothing a reader shows.
  t.Tags[34675] = {0x12345678};
  ASSERT_TRUE(readCoded(t.Build(), c, &why)) << why;
  // Black is zero: the coded white shows as 1 bits.
  t.Tags[262] = {1};
  ASSERT_TRUE(readCoded(t.Build(), c, &why)) << why;
  EXPECT_TRUE(c.FaxBlackIs1);
  // Cut short: the last rows are missing, which readers fill each their own way.
  t.Strips = {std::vector<uint8_t>(g4.begin(), g4.begin() + (ptrdiff_t)g4.size() / 2)};
  EXPECT_FALSE(readCoded(t.Build(), c, &why));
  // Declared narrower than coded: the runs to the edge go past it.
  t.Strips = {g4};
  t.Tags[256] = {36};
  EXPECT_FALSE(readCoded(t.Build(), c, &why));
}

}  // namespace

namespace {

// The marker layout of a one-component JPEG strip (tables and data are placeholders: the join
// reads markers only): SOI, DQT, SOF, DHT, SOS, data, EOI.
std::vector<uint8_t> jpegStrip(int rows, uint8_t sof = 0xC0, uint8_t q = 1, std::vector<uint8_t> data = {0x12, 0x34}) {
  std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, q};
  j.insert(j.end(), {0xFF, sof, 0x00, 0x0B, 0x08, (uint8_t)(rows >> 8), (uint8_t)rows, 0x00, 0x18, 0x01, 0x01, 0x11, 0x00});
  j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x03, 0x00});
  j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  j.insert(j.end(), data.begin(), data.end());
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

}  // namespace

TEST(TiffCoded, JpegStripsJoinWithARestartIntervalEach) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(LXJoinJPEGStrips({jpegStrip(16), jpegStrip(16, 0xC0, 1, {0x56}), jpegStrip(5, 0xC0, 1, {0x78})}, out));
  // The frame's height is the page's, the interval 3 MCUs across by 2 down, and the strips'
  // data follow one another with RST0 and RST1 between.
  const std::vector<uint8_t> sof = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 37, 0x00, 0x18};
  const std::vector<uint8_t> dri = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x06};
  const std::vector<uint8_t> tail = {0x12, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD1, 0x78, 0xFF, 0xD9};
  EXPECT_NE(std::search(out.begin(), out.end(), sof.begin(), sof.end()), out.end());
  EXPECT_NE(std::search(out.begin(), out.end(), dri.begin(), dri.end()), out.end());
  ASSERT_GE(out.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.end() - (ptrdiff_t)tail.size()));

  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> strips;
  };
  std::vector<uint8_t> ownInterval = jpegStrip(16);
  const std::vector<uint8_t> dri1 = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01};
  ownInterval.insert(ownInterval.begin() + 2, dri1.begin(), dri1.end());
  std::vector<uint8_t> noEnd = jpegStrip(16);
  noEnd.resize(noEnd.size() - 2);
  const Case refused[] = {
      {"a middle strip ending inside an MCU row", {jpegStrip(12), jpegStrip(12)}},
      {"strips of different heights", {jpegStrip(16), jpegStrip(8), jpegStrip(8)}},
      {"other tables", {jpegStrip(16), jpegStrip(16, 0xC0, 2)}},
      {"progressive", {jpegStrip(16, 0xC2), jpegStrip(16, 0xC2)}},
      {"restart intervals of its own", {ownInterval, ownInterval}},
      {"a marker inside the data", {jpegStrip(16, 0xC0, 1, {0x12, 0xFF, 0xD0, 0x34}), jpegStrip(16)}},
      {"no end", {jpegStrip(16), noEnd}},
  };
  for (const Case& c : refused) EXPECT_FALSE(LXJoinJPEGStrips(c.strips, out)) << c.name;
}
