// PCX and DCX against netpbm's pcxtoppm (RLE files) and ImageMagick (raw files and DCX pages).
#include "test_tools.h"
#include "codecs/pcx/pcx.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace lxtest;

namespace {

bool readPCX(const std::vector<uint8_t>& data, TLXBitmap& bmp, TIOParams& p, std::string* err = nullptr) {
  return Decode(fmtPCX, data, 0, bmp, p, err);
}

// Reads a PCX file with our reader and with pcxtoppm; differing pixels (-1: size differs).
int64_t diffWithPcxtoppm(const std::string& path, std::string* err) {
  TLXBitmap bmp;
  TIOParams p;
  if (!readPCX(ReadBytes(path), bmp, p, err)) return -2;
  RGBAImage theirs;
  if (!NetpbmImage("pcxtoppm " + Q(path), theirs)) { *err = "pcxtoppm failed"; return -3; }
  return CountDiff(ToRGBA(bmp), theirs);
}

TEST(PcxCorpus, ReadsEqualToPcxtoppm) {
  if (!HaveTool("pcxtoppm")) GTEST_SKIP() << "netpbm is not installed";
  for (const char* f : {"24bit.pcx", "256-palette.pcx", "cga_bw.pcx", "cga_fsd.pcx", "cga_rgbi.pcx", "cga_tst1.pcx",
                        "gmarbles.pcx", "marbles.pcx", "odd_stride.pcx", "p_4_planes.pcx", "pil184.pcx"}) {
    std::string err;
    EXPECT_EQ(diffWithPcxtoppm(CorpusPath(std::string("pcx/") + f), &err), 0) << f << " " << err;
  }
}

// netpbm's own layouts: 4 planes of 1 bit, packed 4 and 2 bits, 8-bit palette, 24 bits, 1 bit.
TEST(PcxNetpbm, EveryLayoutReadsEqualToPcxtoppm) {
  if (!HaveTool("ppmtopcx") || !HaveTool("pnmquant")) GTEST_SKIP() << "netpbm is not installed";
  TempDir t;
  TLXBitmap pic;
  MakePicture(pic, 61, 37, 0);
  WritePPM(t.File("src.ppm"), ToRGBA(pic));
  Shell("pnmquant 16 " + Q(t.File("src.ppm")) + " > " + Q(t.File("q16.ppm")) + " 2>/dev/null");
  Shell("pnmquant 4 " + Q(t.File("src.ppm")) + " > " + Q(t.File("q4.ppm")) + " 2>/dev/null");
  Shell("ppmtopgm " + Q(t.File("src.ppm")) + " | pgmtopbm > " + Q(t.File("bw.pbm")) + " 2>/dev/null");
  struct Case { const char* name; std::string cmd; };
  const Case cases[] = {
      {"planes4x1", "ppmtopcx " + Q(t.File("q16.ppm"))},
      {"packed4", "ppmtopcx -packed " + Q(t.File("q16.ppm"))},
      {"packed2", "ppmtopcx -packed " + Q(t.File("q4.ppm"))},
      {"pal8", "ppmtopcx -8bit " + Q(t.File("q16.ppm"))},
      {"rgb24", "ppmtopcx -24bit " + Q(t.File("src.ppm"))},
      {"bw1", "ppmtopcx " + Q(t.File("bw.pbm"))},
  };
  for (const Case& c : cases) {
    std::string out = t.File(std::string(c.name) + ".pcx");
    Shell(c.cmd + " > " + Q(out) + " 2>/dev/null");
    std::string err;
    EXPECT_EQ(diffWithPcxtoppm(out, &err), 0) << c.name << " " << err;
  }
}

struct WriteCase { int bits, samples; TIOPCXCompression comp; int colours; };

// Our files at every depth, RLE and raw, read back by the other tools with the same pixels.
TEST(PcxWrite, EveryDepthReadsBackInOtherTools) {
  if (!HaveTool("pcxtoppm") || !HaveTool("convert")) GTEST_SKIP() << "netpbm or ImageMagick is not installed";
  const WriteCase cases[] = {
      {1, 1, ioPCX_RLE, 2}, {4, 1, ioPCX_RLE, 16}, {8, 1, ioPCX_RLE, 200}, {8, 3, ioPCX_RLE, 0},
      {8, 1, ioPCX_UNCOMPRESSED, 200}, {8, 3, ioPCX_UNCOMPRESSED, 0},
  };
  TempDir t;
  for (const WriteCase& c : cases) {
    TLXBitmap pic;
    MakePicture(pic, 45, 23, c.colours);  // odd width: lines padded to an even length
    if (c.bits == 1) {
      // Two colours: black and white.
      for (int y = 0; y < pic.Height(); ++y) {
        auto* r = static_cast<uint8_t*>(pic.GetScanline(y));
        for (int x = 0; x < pic.Width(); ++x) std::memset(r + x * 3, ((x + y) % 3) ? 255 : 0, 3);
      }
    }
    TIOParams p;
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = c.samples;
    p.PCX_Compression = c.comp;
    std::vector<uint8_t> out;
    std::string err;
    ASSERT_TRUE(Encode(fmtPCX, pic, p, out, &err)) << err;
    std::string path = t.File("w" + std::to_string(c.bits) + "x" + std::to_string(c.samples) + "c" + std::to_string(c.comp) + ".pcx");
    WriteBytes(path, out);
    EXPECT_EQ(out[66] | (out[67] << 8), c.bits * c.samples >= 8 ? 46 : 6) << "even bytes per line";
    RGBAImage theirs;
    if (c.comp == ioPCX_RLE) {
      ASSERT_TRUE(NetpbmImage("pcxtoppm " + Q(path), theirs)) << path;
    } else {
      auto f = MagickFrames(path, false);
      ASSERT_EQ(f.size(), 1u) << path;
      theirs = f[0];
    }
    EXPECT_EQ(CountDiff(ToRGBA(pic), theirs), 0) << path;
    TLXBitmap back;
    TIOParams bp;
    ASSERT_TRUE(readPCX(out, back, bp, &err)) << err;
    EXPECT_EQ(CountDiff(ToRGBA(pic), ToRGBA(back)), 0) << path;
  }
}

// Hand-made data: a run crossing the end of a line, and bytes of 192 or more.
TEST(PcxRle, RunsCrossLinesAndHighBytesAreRuns) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 10; f[1] = 5; f[2] = 1; f[3] = 8;
  f[8] = 2; f[10] = 1;  // 3 x 2
  f[65] = 1; f[66] = 4;  // bytes per line 4 (one pad byte)
  // One run of 6 bytes of value 7 (all 4 bytes of line 0, 2 of line 1), then 0xC1 0xC8 (one 200).
  for (uint8_t b : {0xC6, 7, 0xC1, 0xC8, 0x00}) f.push_back(b);
  f.push_back(0x0C);
  for (int i = 0; i < 256; ++i) { f.push_back(uint8_t(i)); f.push_back(uint8_t(i)); f.push_back(uint8_t(i)); }
  TLXBitmap bmp;
  TIOParams p;
  p.NativePixelFormat = true;
  std::string err;
  ASSERT_TRUE(readPCX(f, bmp, p, &err)) << err;
  ASSERT_EQ(bmp.PixelFormat(), lx8p);
  auto* r0 = static_cast<uint8_t*>(bmp.GetScanline(0));
  auto* r1 = static_cast<uint8_t*>(bmp.GetScanline(1));
  EXPECT_EQ(r0[0], 7); EXPECT_EQ(r0[2], 7);
  EXPECT_EQ(r1[0], 7); EXPECT_EQ(r1[1], 7); EXPECT_EQ(r1[2], 200);

  // Writing a byte of 192 or more always goes out as a run of one.
  TLXBitmap g;
  g.Allocate(2, 1, lx24RGB);
  std::memset(g.GetScanline(0), 0xD0, 6);
  TIOParams wp;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Encode(fmtPCX, g, wp, out));
  std::vector<uint8_t> body(out.begin() + 128, out.end());
  EXPECT_EQ(body, (std::vector<uint8_t>{0xC2, 0xD0, 0xC2, 0xD0, 0xC2, 0xD0}));
}

TEST(PcxHeader, ScreenSizedDpiReadsAsDefaultAndBadHeadersFail) {
  TLXBitmap pic;
  MakePicture(pic, 20, 10, 0);
  TIOParams p;
  p.DpiX = 20;  // as writers that store the screen size do
  p.DpiY = 10;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Encode(fmtPCX, pic, p, out));
  TLXBitmap b;
  TIOParams q;
  ASSERT_TRUE(readPCX(out, b, q));
  EXPECT_EQ(q.DpiX, 300);
  EXPECT_EQ(q.DpiY, 300);

  auto bad = out;
  bad[66] = 2; bad[67] = 0;  // fewer bytes per line than the width needs
  std::string err;
  EXPECT_FALSE(readPCX(bad, b, q, &err));
  EXPECT_NE(err, "");
  bad = out;
  bad[8] = 0; bad[9] = 0; bad[4] = 5;  // Xmax < Xmin
  EXPECT_FALSE(readPCX(bad, b, q));
  std::vector<uint8_t> tiny(out.begin(), out.begin() + 100);
  EXPECT_FALSE(readPCX(tiny, b, q));
  TIOParams odd;
  odd.BitsPerSample = 2;
  odd.SamplesPerPixel = 1;
  std::vector<uint8_t> o2;
  EXPECT_FALSE(Encode(fmtPCX, pic, odd, o2, &err));
  EXPECT_NE(err, "");
}

// DCX: several pages written, listed by identify, read by index with clamping, pages inserted
// (an index past the end appends) and deleted.
TEST(Dcx, WriteInsertDeleteAndReadPages) {
  TLXBitmap a, b, c;
  MakePicture(a, 30, 20, 0);
  MakePicture(b, 17, 9, 16);
  MakePicture(c, 8, 8, 2);
  VectorSource src;
  for (TLXBitmap* x : {&a, &b}) src.items.push_back({x, TIOParams()});
  TLXMemoryStream s;
  TLXLocalProgress pr;
  ASSERT_TRUE(LXDCXWriteMulti(s, src, pr.rec)) << pr.error;
  s.SetPosition(0);
  EXPECT_EQ(DCXCountPages(s), 2);

  // Insert at 0: the new page comes first and the table holds 3 offsets and a 0.
  TIOParams ip;
  ip.ImageIndex = 0;
  s.SetPosition(0);
  ASSERT_TRUE(DCXInsertPage(s, c, ip, pr.rec)) << pr.error;
  s.SetPosition(0);
  ASSERT_EQ(DCXCountPages(s), 3);
  const uint8_t* d = s.Data();
  EXPECT_EQ(d[4 + 12] | d[4 + 13] | d[4 + 14] | d[4 + 15], 0);
  std::vector<uint8_t> bytes(d, d + s.Size());
  const TLXBitmap* expect[] = {&c, &a, &b};
  for (int i = 0; i < 3; ++i) {
    TLXBitmap r;
    TIOParams p;
    ASSERT_TRUE(Decode(fmtDCX, bytes, i, r, p));
    EXPECT_EQ(r.Width(), expect[i]->Width()) << i;
    EXPECT_EQ(p.ImageCount, 3);
  }
  TLXBitmap r;
  TIOParams p;
  ASSERT_TRUE(Decode(fmtDCX, bytes, 7, r, p));
  EXPECT_EQ(r.Width(), b.Width()) << "index past the end reads the last page";
  ASSERT_TRUE(Decode(fmtDCX, bytes, -1, r, p));
  EXPECT_EQ(r.Width(), c.Width()) << "index -1 reads the first page";

  // Insert past the page count appends.
  ip.ImageIndex = 9;
  s.SetPosition(0);
  ASSERT_TRUE(DCXInsertPage(s, a, ip, pr.rec));
  s.SetPosition(0);
  EXPECT_EQ(DCXCountPages(s), 4);
  bytes.assign(s.Data(), s.Data() + s.Size());
  ASSERT_TRUE(Decode(fmtDCX, bytes, 3, r, p));
  EXPECT_EQ(r.Width(), a.Width());

  s.SetPosition(0);
  ASSERT_TRUE(DCXDeletePage(s, 1, pr.rec));
  s.SetPosition(0);
  EXPECT_EQ(DCXCountPages(s), 3);
  bytes.assign(s.Data(), s.Data() + s.Size());
  ASSERT_TRUE(Decode(fmtDCX, bytes, 1, r, p));
  EXPECT_EQ(r.Width(), b.Width());

  if (HaveTool("identify")) {
    TempDir t;
    WriteBytes(t.File("p.dcx"), bytes);
    std::string list = Shell("identify " + Q(t.File("p.dcx")) + " 2>/dev/null");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;
    auto frames = MagickFrames(t.File("p.dcx"), false);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_TRUE(Decode(fmtDCX, bytes, 0, r, p));
    EXPECT_EQ(CountDiff(ToRGBA(r), frames[0]), 0);
  }

  // A stream that is not a DCX is refused and left as it was.
  TLXMemoryStream other;
  other.WriteStr("not a dcx file at all");
  TLXLocalProgress pr2;
  ip.ImageIndex = 0;
  other.SetPosition(0);
  EXPECT_FALSE(DCXInsertPage(other, a, ip, pr2.rec));
  EXPECT_TRUE(pr2.aborting);
  EXPECT_EQ(other.Size(), 21);
}

TEST(Dcx, CorpusFileReadsItsPage) {
  auto data = ReadBytes(CorpusPath("pcx/hopper.dcx"));
  TLXBitmap bmp;
  TIOParams p;
  ASSERT_TRUE(Decode(fmtDCX, data, 0, bmp, p));
  EXPECT_EQ(bmp.Width(), 128);
  EXPECT_EQ(p.ImageCount, 1);
  if (HaveTool("convert")) {
    auto f = MagickFrames(CorpusPath("pcx/hopper.dcx"), false);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(CountDiff(ToRGBA(bmp), f[0]), 0);
  }
}

}  // namespace
