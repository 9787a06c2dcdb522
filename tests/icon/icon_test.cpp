// Icons and cursors against icotool (sizes, depths, hot spots) and ImageMagick (pixels of every
// entry); writing several sizes and depths from one image.
#include "test_tools.h"
#include "codecs/icon/ico.h"
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <regex>

using namespace lxtest;

namespace {

bool havePNG() { return LXFindCodec(fmtPNG) && LXFindCodec(fmtPNG)->Read; }

struct Listed { int w, h, bits; int hx = -1, hy = -1; };

std::vector<Listed> icotoolList(const std::string& path) {
  std::vector<Listed> r;
  std::string out = Shell("icotool -l " + Q(path) + " 2>/dev/null");
  std::regex re("--width=(\\d+) --height=(\\d+) --bit-depth=(\\d+)[^\\n]*?(?:--hotspot-x=(\\d+) --hotspot-y=(\\d+))?\\n");
  for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it) {
    Listed l{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])};
    if ((*it)[4].matched) { l.hx = std::stoi((*it)[4]); l.hy = std::stoi((*it)[5]); }
    r.push_back(l);
  }
  return r;
}

std::vector<std::string> corpusIcons() {
  std::vector<std::string> r;
  for (auto& e : std::filesystem::directory_iterator(CorpusPath("ico")))
    if (e.is_regular_file()) r.push_back("ico/" + e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

bool isPngEntry(const std::vector<uint8_t>& d, int k) {
  size_t e = 6 + 16 * (size_t)k;
  if (e + 16 > d.size()) return false;
  uint32_t off = d[e + 12] | (d[e + 13] << 8) | (d[e + 14] << 16) | (uint32_t(d[e + 15]) << 24);
  return off + 8 <= d.size() && d[off] == 0x89 && d[off + 1] == 'P';
}

class IconCorpus : public ::testing::TestWithParam<std::string> {};

// Sizes and depths as icotool lists them, and every entry's pixels as ImageMagick decodes them.
TEST_P(IconCorpus, SizesDepthsAndPixelsAgreeWithOtherTools) {
  const std::string path = CorpusPath(GetParam());
  const bool cursor = GetParam().size() > 4 && GetParam().substr(GetParam().size() - 4) == ".cur";
  const TIOFileType fmt = cursor ? fmtCUR : fmtICO;
  auto data = ReadBytes(path);
  TLXMemoryStream s(data.data(), (int64_t)data.size());
  const int count = LXFindCodec(fmt)->Count(s);
  ASSERT_GT(count, 0);
  TLXBitmap first;
  TIOParams p0;
  std::string err;
  bool ok0 = Decode(fmt, data, 0, first, p0, &err);
  if (!ok0 && isPngEntry(data, 0) && !havePNG()) GTEST_SKIP() << "PNG codec not in this build";
  ASSERT_TRUE(ok0 || p0.ImageCount == count) << err;
  if (HaveTool("icotool")) {
    auto listed = icotoolList(path);
    for (size_t i = 0; i < listed.size() && i < (size_t)count; ++i) {
      EXPECT_EQ(p0.ICO_Sizes[i].Width, listed[i].w) << "entry " << i;
      EXPECT_EQ(p0.ICO_Sizes[i].Height, listed[i].h) << "entry " << i;
      EXPECT_EQ(p0.ICO_BitCount[i], listed[i].bits) << "entry " << i;
    }
    if (cursor && !listed.empty() && listed[0].hx >= 0) {
      EXPECT_EQ(p0.CUR_XHotSpot, listed[0].hx);
      EXPECT_EQ(p0.CUR_YHotSpot, listed[0].hy);
    }
  }
  // ImageMagick applies the colour profile this one embeds (where the AND mask should be).
  if (!HaveTool("convert") || GetParam() == "ico/bmp_v5_with_icc.ico") return;
  auto im = MagickFrames(path, false);
  for (int k = 0; k < count; ++k) {
    if (isPngEntry(data, k) && !havePNG()) continue;
    TLXBitmap b;
    TIOParams p;
    ASSERT_TRUE(Decode(fmt, data, k, b, p, &err)) << "entry " << k << ": " << err;
    // ImageMagick orders entries as stored when it gives one frame per entry.
    if ((int)im.size() != count) continue;
    EXPECT_EQ(CountDiff(ToRGBA(b), im[k]), 0) << "entry " << k << " " << b.Width() << "x" << b.Height();
  }
}

std::string safeName(const ::testing::TestParamInfo<std::string>& i) {
  std::string n;
  for (char c : i.param) n += std::isalnum((unsigned char)c) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, IconCorpus, ::testing::ValuesIn(corpusIcons()), safeName);

TLXBitmap* pictureWithAlpha(TLXBitmap& pic, int w, int h, int colours) {
  MakePicture(pic, w, h, colours);
  TLXBitmap* a = pic.AlphaChannel();
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<uint8_t*>(a->GetScanline(y));
    for (int x = 0; x < w; ++x) r[x] = (x < w / 4 || y < h / 5) ? 0 : 255;
  }
  return &pic;
}

// Several sizes and depths from one image: icotool lists exactly what was asked; each entry
// decodes in ImageMagick as in our reader; transparent pixels carry the AND mask.
TEST(IconWrite, SeveralSizesAndDepthsFromOneImage) {
  TLXBitmap pic;
  pictureWithAlpha(pic, 64, 64, 0);
  TIOParams p;
  const int want[][3] = {{16, 16, 4}, {32, 32, 8}, {48, 48, 32}, {24, 24, 1}, {20, 20, 24}};
  for (int i = 0; i < 5; ++i) { p.ICO_Sizes[i] = TIOICOSize{want[i][0], want[i][1]}; p.ICO_BitCount[i] = want[i][2]; }
  std::vector<uint8_t> out;
  std::string err;
  ASSERT_TRUE(Encode(fmtICO, pic, p, out, &err)) << err;
  TempDir t;
  std::string path = t.File("multi.ico");
  WriteBytes(path, out);
  // Offsets rise with the entries.
  uint32_t last = 0;
  for (int i = 0; i < 5; ++i) {
    size_t e = 6 + 16 * i;
    uint32_t off = out[e + 12] | (out[e + 13] << 8) | (out[e + 14] << 16) | (uint32_t(out[e + 15]) << 24);
    EXPECT_GT(off, last);
    last = off;
  }
  if (HaveTool("icotool")) {
    auto listed = icotoolList(path);
    ASSERT_EQ(listed.size(), 5u) << Shell("icotool -l " + Q(path) + " 2>&1");
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(listed[i].w, want[i][0]);
      EXPECT_EQ(listed[i].bits, want[i][2]);
    }
  }
  auto im = HaveTool("convert") ? MagickFrames(path, false) : std::vector<RGBAImage>();
  for (int i = 0; i < 5; ++i) {
    TLXBitmap b;
    TIOParams bp;
    ASSERT_TRUE(Decode(fmtICO, out, i, b, bp, &err)) << err;
    EXPECT_EQ(b.Width(), want[i][0]);
    EXPECT_EQ(bp.ICO_BitCount[i], want[i][2]);
    RGBAImage ours = ToRGBA(b);
    EXPECT_EQ(ours.px[3], 0) << "top-left is transparent in entry " << i;
    EXPECT_EQ(ours.px[ours.px.size() - 1], 255) << "bottom-right is opaque in entry " << i;
    if (im.size() == 5) EXPECT_EQ(CountDiff(ours, im[i]), 0) << "entry " << i;
  }
  // At the same size and 32 bits the pixels are the source's.
  TIOParams same;
  same.ICO_Sizes[0] = TIOICOSize{64, 64};
  same.ICO_BitCount[0] = 32;
  ASSERT_TRUE(Encode(fmtICO, pic, same, out));
  TLXBitmap b;
  TIOParams bp;
  ASSERT_TRUE(Decode(fmtICO, out, 0, b, bp));
  EXPECT_EQ(CountDiff(ToRGBA(pic), ToRGBA(b)), 0);
  // Sizes above 256 cannot be stored in the directory.
  same.ICO_Sizes[0] = TIOICOSize{512, 512};
  EXPECT_FALSE(Encode(fmtICO, pic, same, out, &err));
  EXPECT_NE(err, "");
}

TEST(IconWrite, NoSizeSetWritesTheBitmapItself) {
  TLXBitmap pic;
  MakePicture(pic, 40, 30, 0);
  TIOParams p;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Encode(fmtICO, pic, p, out));
  TLXBitmap b;
  TIOParams bp;
  ASSERT_TRUE(Decode(fmtICO, out, 0, b, bp));
  EXPECT_EQ(bp.ImageCount, 1);
  EXPECT_EQ(bp.ICO_BitCount[0], 24);
  EXPECT_EQ(CountDiff(ToRGBA(pic), ToRGBA(b)), 0);
}

TEST(IconWrite, CursorKeepsItsHotSpot) {
  TLXBitmap pic;
  pictureWithAlpha(pic, 32, 32, 12);
  TIOParams p;
  p.CUR_XHotSpot = 3;
  p.CUR_YHotSpot = 5;
  p.ICO_Sizes[0] = TIOICOSize{32, 32};
  p.ICO_BitCount[0] = 8;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Encode(fmtCUR, pic, p, out));
  TLXBitmap b;
  TIOParams bp;
  ASSERT_TRUE(Decode(fmtCUR, out, 0, b, bp));
  EXPECT_EQ(bp.CUR_XHotSpot, 3);
  EXPECT_EQ(bp.CUR_YHotSpot, 5);
  EXPECT_EQ(CountDiff(ToRGBA(pic), ToRGBA(b)), 0) << "12 colours fit the 8-bit palette exactly";
  if (HaveTool("icotool")) {
    TempDir t;
    WriteBytes(t.File("c.cur"), out);
    auto l = icotoolList(t.File("c.cur"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].hx, 3);
    EXPECT_EQ(l[0].hy, 5);
  }
}

// Entries made at other sizes point their hot spot at the same place of the picture, inside it.
TEST(IconWrite, ResizedCursorEntriesScaleTheirHotSpot) {
  TLXBitmap pic;
  pictureWithAlpha(pic, 32, 32, 12);
  struct Case { int x, y; int sizes[3]; int want[3][2]; };
  const Case cases[] = {
      {10, 20, {32, 16, 48}, {{10, 20}, {5, 10}, {15, 30}}},
      {31, 0, {32, 16, 64}, {{31, 0}, {15, 0}, {62, 0}}},
      {40, 99, {32, 16, 48}, {{31, 31}, {15, 15}, {47, 47}}},  // outside the picture: its edge
  };
  for (const Case& c : cases) {
    TIOParams p;
    p.CUR_XHotSpot = c.x;
    p.CUR_YHotSpot = c.y;
    for (int i = 0; i < 3; ++i) {
      p.ICO_Sizes[i] = TIOICOSize{c.sizes[i], c.sizes[i]};
      p.ICO_BitCount[i] = 32;
    }
    std::vector<uint8_t> out;
    ASSERT_TRUE(Encode(fmtCUR, pic, p, out));
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("hot spot " + std::to_string(c.x) + "," + std::to_string(c.y) + " at " + std::to_string(c.sizes[i]));
      TLXBitmap b;
      TIOParams bp;
      bp.ImageIndex = i;
      ASSERT_TRUE(Decode(fmtCUR, out, i, b, bp));
      EXPECT_EQ(b.Width(), c.sizes[i]);
      EXPECT_EQ(bp.CUR_XHotSpot, c.want[i][0]);
      EXPECT_EQ(bp.CUR_YHotSpot, c.want[i][1]);
    }
    if (HaveTool("icotool")) {
      TempDir t;
      WriteBytes(t.File("c.cur"), out);
      auto l = icotoolList(t.File("c.cur"));
      ASSERT_EQ(l.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l[(size_t)i].hx, c.want[i][0]);
        EXPECT_EQ(l[(size_t)i].hy, c.want[i][1]);
      }
    }
  }
}

// A list of bitmaps of other formats is written in colour, not as 1-bit icons.
TEST(IconWrite, ListConvertsGreyAndDeepImagesToColour) {
  TLXBitmap g, rgb;
  g.Allocate(16, 16, lx8g);
  for (int y = 0; y < 16; ++y) for (int x = 0; x < 16; ++x) static_cast<uint8_t*>(g.GetScanline(y))[x] = uint8_t(x * 16 + y);
  MakePicture(rgb, 32, 32, 0);
  VectorSource src;
  src.items.push_back({&g, TIOParams()});
  src.items.push_back({&rgb, TIOParams()});
  TLXMemoryStream s;
  TLXLocalProgress pr;
  ASSERT_TRUE(ICOWriteList(s, src, pr.rec)) << pr.error;
  std::vector<uint8_t> out = s.Bytes();
  TLXBitmap b;
  TIOParams bp;
  ASSERT_TRUE(Decode(fmtICO, out, 0, b, bp));
  EXPECT_EQ(bp.ICO_BitCount[0], 24);
  EXPECT_EQ(CountDiff(ToRGBA(g), ToRGBA(b)), 0);
}

// Hand-made DIB entries: a 32-bit image whose alpha bytes are all 0 takes the AND mask, and a
// palette shorter than 2^bits (biClrUsed) is honoured.
TEST(IconRead, AlphaFromAndMaskAndShortPalettes) {
  auto entry = [](int bits, int clrUsed, std::vector<uint8_t> pal, std::vector<uint8_t> xorRows, std::vector<uint8_t> andRows) {
    std::vector<uint8_t> d = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, uint8_t(bits), 0, 0, 0, 0, 0, 22, 0, 0, 0};
    std::vector<uint8_t> dib(40, 0);
    dib[0] = 40; dib[4] = 2; dib[8] = 4; dib[12] = 1; dib[14] = uint8_t(bits); dib[32] = uint8_t(clrUsed);
    dib.insert(dib.end(), pal.begin(), pal.end());
    dib.insert(dib.end(), xorRows.begin(), xorRows.end());
    dib.insert(dib.end(), andRows.begin(), andRows.end());
    uint32_t n = (uint32_t)dib.size();
    d[14] = uint8_t(n); d[15] = uint8_t(n >> 8);
    d.insert(d.end(), dib.begin(), dib.end());
    return d;
  };
  // 2 × 2, 32 bits, alpha bytes 0; AND mask: bottom row's left pixel transparent.
  std::vector<uint8_t> x32 = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0};
  std::vector<uint8_t> mask = {0x80, 0, 0, 0, 0, 0, 0, 0};
  auto f = entry(32, 0, {}, x32, mask);
  TLXBitmap b;
  TIOParams p;
  std::string err;
  ASSERT_TRUE(Decode(fmtICO, f, 0, b, p, &err)) << err;
  RGBAImage r = ToRGBA(b);
  EXPECT_EQ(r.px[2 * 4 + 3], 0);    // row 1 (bottom), x 0
  EXPECT_EQ(r.px[0 * 4 + 3], 255);  // top row opaque
  EXPECT_EQ(r.px[0], 90);           // top row comes last in the file: red of (70, 80, 90)
  // 8 bits with two palette entries: the pixel data start right after them.
  std::vector<uint8_t> pal = {0, 0, 255, 0, 0, 255, 0, 0};  // red, green
  std::vector<uint8_t> x8 = {1, 0, 0, 0, 0, 1, 0, 0};
  f = entry(8, 2, pal, x8, std::vector<uint8_t>(8, 0));
  ASSERT_TRUE(Decode(fmtICO, f, 0, b, p, &err)) << err;
  r = ToRGBA(b);
  EXPECT_EQ(r.px[0], 255);  // top-left: index 0 = red
  EXPECT_EQ(r.px[5], 255);  // top-right: index 1 = green
  // A depth that does not exist fails with a reason and no exception.
  f = entry(7, 0, {}, std::vector<uint8_t>(8, 0), {});
  EXPECT_FALSE(Decode(fmtICO, f, 0, b, p, &err));
  EXPECT_NE(err, "");
}

}  // namespace
