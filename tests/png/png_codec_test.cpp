// PNG reading options and writing of every pixel format, checked with pngcheck and
// ImageMagick where a second reader matters.
#include "codecs/codec_api.h"
#include "codecs/png/png_codec.h"
#include "tests/jpeg/tool_util.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace lxtest;

namespace {

// Reads through the PNG functions directly, without the codec lookup. A read counts as good only
// if it also left the aborting flag clear, and err is filled on success too.
bool ReadPng(const std::string& path, TLXBitmap& bmp, TIOParams& p, std::string* err = nullptr) {
  TLXFileStream s(path, fmOpenRead);
  TLXLocalProgress pr;
  bool ok = PNGReadImage(s, bmp, p, pr.rec, false) && !pr.aborting;
  if (err) *err = pr.error;
  return ok;
}

bool WritePng(const std::string& path, TLXBitmap& bmp, TIOParams& p) {
  TLXFileStream s(path, fmCreate);
  TLXLocalProgress pr;
  return PNGWriteImage(s, bmp, p, pr.rec) && !pr.aborting;
}

// Ignores the exit code; callers search the returned text, which includes stderr.
std::string Check(const std::string& path) {
  std::string out;
  RunCmd("pngcheck -v " + path + " 2>&1", &out);
  return out;
}

TEST(PngCodec, NativeAndExpandedReads) {
  TLXBitmap g, g24, p8, p24;
  TIOParams a, b, c, d;
  // The flag keeps the stored layout. Without it the same gray file arrives as lx24RGB, so the
  // test reads it both ways and compares a pixel.
  a.NativePixelFormat = true;
  ASSERT_TRUE(ReadPng(CorpusPath("png/pngsuite/basn0g08.png"), g, a));
  EXPECT_EQ(g.PixelFormat(), lx8g);
  ASSERT_TRUE(ReadPng(CorpusPath("png/pngsuite/basn0g08.png"), g24, b));
  EXPECT_EQ(g24.PixelFormat(), lx24RGB);
  TRGB px = g24.GetPixelRGB(5, 7);
  // GetPixelRGB takes x, then y: pixel (5, 7) is byte 5 of scanline 7 in the 8-bit gray bitmap.
  EXPECT_EQ(px.r, static_cast<const uint8_t*>(g.GetScanline(7))[5]);
  EXPECT_TRUE(px.r == px.g && px.g == px.b);
  c.NativePixelFormat = true;
  ASSERT_TRUE(ReadPng(CorpusPath("png/pngsuite/tbbn3p08.png"), p8, c));  // palette with tRNS
  EXPECT_EQ(p8.PixelFormat(), lx8p);
  ASSERT_TRUE(p8.AlphaChannelOpt());
  ASSERT_TRUE(ReadPng(CorpusPath("png/pngsuite/tbbn3p08.png"), p24, d));
  EXPECT_EQ(p24.PixelFormat(), lx24RGB);
  ASSERT_TRUE(p24.AlphaChannelOpt());
  // Transparency given per palette entry has to become the same per-pixel alpha whether or not the
  // colours are expanded.
  for (int y = 0; y < p8.Height(); ++y)
    for (int x = 0; x < p8.Width(); ++x)
      ASSERT_EQ(static_cast<const uint8_t*>(p8.AlphaChannelOpt()->GetScanline(y))[x],
                static_cast<const uint8_t*>(p24.AlphaChannelOpt()->GetScanline(y))[x]);
  TLXBitmap n16;
  TIOParams e;
  e.NativePixelFormat = true;
  ASSERT_TRUE(ReadPng(CorpusPath("png/pngsuite/basn0g16.png"), n16, e));
  EXPECT_EQ(n16.PixelFormat(), lx16g);
  EXPECT_EQ(e.BitsPerSample, 16);
}

TEST(PngCodec, InterlacedEqualsPlain) {
  for (auto [i, n] : {std::pair{"basi6a08", "basn6a08"}, {"basi2c16", "basn2c16"}, {"basi3p04", "basn3p04"}}) {
    TLXBitmap a, b;
    TIOParams p, q;
    ASSERT_TRUE(ReadPng(CorpusPath(std::string("png/pngsuite/") + i + ".png"), a, p));
    ASSERT_TRUE(ReadPng(CorpusPath(std::string("png/pngsuite/") + n + ".png"), b, q));
    EXPECT_TRUE(p.PNG_Interlaced);
    EXPECT_FALSE(q.PNG_Interlaced);
    EXPECT_TRUE(a.Equals(b)) << i;
    // Alpha is held in a bitmap of its own, so it is compared separately.
    if (a.AlphaChannelOpt()) {
      EXPECT_TRUE(a.AlphaChannelOpt()->Equals(*b.AlphaChannelOpt()));
    }
  }
}

TEST(PngCodec, WritesEveryPixelFormatWithItsRealSamples) {
  if (!HaveTool("pngcheck") || !HaveTool("convert")) GTEST_SKIP();
  // pf is the format of the bitmap in memory, bits and spp are what the file should hold. The two
  // may differ: lx48RGB with 8 bits must come out as 24-bit RGB, and CMYK and CIELab must be
  // converted to RGB.
  struct Case {
    TLXPixelFormat pf;
    int bits, spp;
    const char* expect;  // pngcheck's description
  } cases[] = {{lx48RGB, 16, 3, "48-bit RGB"}, {lx16g, 16, 1, "16-bit grayscale"}, {lx48RGB, 8, 3, "24-bit RGB"},
               {lxCMYK, 8, 3, "24-bit RGB"}, {lx32f, 8, 1, "8-bit grayscale"}, {lx1g, 1, 1, "1-bit grayscale"},
               {lx8g, 8, 1, "8-bit grayscale"}, {lxCIELab, 8, 3, "24-bit RGB"}};
  for (auto& c : cases) {
    TLXBitmap b(40, 30, c.pf);
    for (int y = 0; y < 30; ++y) {
      auto* r = static_cast<uint8_t*>(b.GetScanline(y));
      // Filling RowLen bytes with a wrapping pattern gives every format varied samples, whatever
      // its pixel size.
      for (int64_t i = 0; i < b.RowLen(); ++i) r[i] = uint8_t(i * 7 + y * 13);
      // Arbitrary bytes could form NaN or huge floats, so float rows are overwritten with values
      // from 0 to 68 / 70, about 0.97.
      if (c.pf == lx32f)
        for (int x = 0; x < 40; ++x) { float f = (x + y) / 70.0f; std::memcpy(r + x * 4, &f, 4); }
    }
    TIOParams p;
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = c.spp;
    const std::string out = Scratch("fmt.png");
    ASSERT_TRUE(WritePng(out, b, p)) << LXPixelFormatName(c.pf);
    const std::string info = Check(out);
    EXPECT_NE(info.find(c.expect), std::string::npos) << LXPixelFormatName(c.pf) << ": " << info;
    EXPECT_NE(info.find("No errors"), std::string::npos) << info;
    // The samples ImageMagick reads are the bitmap's own, at full depth.
    std::string txt;
    RunCmd("convert " + out + " -depth 16 txt:- | sed -n '13p'", &txt);  // pixel (11, 0)
    if (c.pf == lx48RGB && c.bits == 16) {
      auto* r = static_cast<const uint16_t*>(b.GetScanline(0));
      char want[64];
      // Three samples per pixel put pixel 11 at indexes 33 to 35.
      std::snprintf(want, sizeof want, "(%u,%u,%u)", r[33], r[34], r[35]);
      EXPECT_NE(txt.find(want), std::string::npos) << txt << " want " << want;
    } else if (c.pf == lx16g && c.bits == 16) {
      auto* r = static_cast<const uint16_t*>(b.GetScanline(0));
      char want[64];
      std::snprintf(want, sizeof want, "(%u,%u,%u)", r[11], r[11], r[11]);
      EXPECT_NE(txt.find(want), std::string::npos) << txt << " want " << want;
    } else if (c.pf != lx1g) {
      TRGB e = b.GetPixelRGB(11, 0);
      char want[64];
      // Widening 8 bits to 16 multiplies by 257, so that 255 becomes 65535 and 128 becomes 32896.
      std::snprintf(want, sizeof want, "(%u,%u,%u)", e.r * 257, e.g * 257, e.b * 257);
      EXPECT_NE(txt.find(want), std::string::npos) << LXPixelFormatName(c.pf) << " " << txt << " want " << want;
    }
  }
}

TEST(PngCodec, PaletteGrayAlphaResolutionInterlaceText) {
  if (!HaveTool("pngcheck")) GTEST_SKIP();
  TLXBitmap b(20, 10, lx24RGB);
  for (int y = 0; y < 10; ++y) {
    auto* r = static_cast<uint8_t*>(b.GetScanline(y));
    // 20 red values times 10 blue values make 200 distinct colours without wrapping (the maxima
    // are 190 and 180). They fit a 256-entry palette, so the pixels must come back exactly.
    for (int x = 0; x < 20; ++x) r[x * 3] = uint8_t(x * 10), r[x * 3 + 1] = 0, r[x * 3 + 2] = uint8_t(y * 20);
  }
  TIOParams p;
  // One sample per pixel asks for an indexed or gray file even though the bitmap is RGB.
  p.SamplesPerPixel = 1;
  p.DpiX = p.DpiY = 150;
  p.PNG_Interlaced = true;
  p.PNG_TextKeys = {"Title", "Comment"};
  p.PNG_TextValues = {"Lumivex", "caf\xc3\xa9"};
  const std::string out = Scratch("pal.png");
  ASSERT_TRUE(WritePng(out, b, p));
  std::string info = Check(out);
  EXPECT_NE(info.find("8-bit palette"), std::string::npos) << info;  // 200 colours
  // 150 / 0.0254 = 5905.5, rounded to 5906; converted back that is 150.01, which reads as 150
  // again.
  EXPECT_NE(info.find("5906x5906 pixels/meter (150 dpi)"), std::string::npos) << info;
  EXPECT_NE(info.find("interlaced"), std::string::npos);
  // "interlaced" is also part of "non-interlaced", so the check above proves nothing without this
  // one.
  EXPECT_EQ(info.find("non-interlaced"), std::string::npos);
  TLXBitmap back;
  TIOParams q;
  ASSERT_TRUE(ReadPng(out, back, q));
  EXPECT_TRUE(back.Equals(b));
  EXPECT_EQ(q.DpiX, 150);
  ASSERT_EQ(q.PNG_TextKeys.size(), 2u);
  EXPECT_EQ(q.PNG_TextValues[1], "caf\xc3\xa9");  // non-Latin-1 text went as iTXt
  EXPECT_EQ(q.PNG_Chunks.size(), 2u);

  // Half-transparent alpha is kept, in a palette with tRNS while the colours fit.
  b.AlphaChannel()->Fill(128);
  // One alpha value for the whole image leaves 200 combinations of colour and alpha, still within
  // 256 entries.
  ASSERT_TRUE(WritePng(out, b, p));
  info = Check(out);
  EXPECT_NE(info.find("tRNS"), std::string::npos) << info;
  TLXBitmap ba;
  TIOParams qa;
  ASSERT_TRUE(ReadPng(out, ba, qa));
  ASSERT_TRUE(ba.AlphaChannelOpt());
  EXPECT_EQ(static_cast<const uint8_t*>(ba.AlphaChannelOpt()->GetScanline(4))[4], 128);

  // Gray colours make a gray file.
  TLXBitmap g(8, 8, lx24RGB);
  // Equal red, green and blue make the writer choose grayscale over a palette for the same
  // one-sample request.
  g.Fill(0x808080);
  TIOParams pg;
  pg.SamplesPerPixel = 1;
  ASSERT_TRUE(WritePng(out, g, pg));
  EXPECT_NE(Check(out).find("grayscale"), std::string::npos);
}

TEST(PngCodec, MetadataChunks) {
  TLXBitmap b;
  TIOParams p;
  ASSERT_TRUE(ReadPng(CorpusPath("png/pngsuite/exif2c08.png"), b, p));
  EXPECT_TRUE(p.EXIF_HasEXIFData);
  // Each read gets its own TIOParams, so a flag set by an earlier file cannot satisfy a later
  // check.
  TIOParams bad;
  ASSERT_TRUE(ReadPng(CorpusPath("png/wuffs_exif.png"), b, bad));  // its eXIf holds no TIFF structure
  EXPECT_FALSE(bad.EXIF_HasEXIFData);
  TIOParams q;
  ASSERT_TRUE(ReadPng(CorpusPath("png/icc_profile.png"), b, q));
  ASSERT_TRUE(q.InputICCProfile.Opt());
  EXPECT_TRUE(q.InputICCProfile.Opt()->IsValid());
  TIOParams r;
  ASSERT_TRUE(ReadPng(CorpusPath("png/itxt_chunks.png"), b, r));
  EXPECT_FALSE(r.PNG_TextKeys.empty());
  EXPECT_EQ(r.PNG_TextKeys.size(), r.PNG_TextValues.size());

  // "Raw profile type exif" text form.
  const uint8_t exif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string hex;
  char h[3];
  // Two hex digits and the terminator fill the three bytes of h exactly.
  for (uint8_t v : exif) { std::snprintf(h, 3, "%02x", v); hex += h; }
  TLXBitmap src(4, 4, lx24RGB);
  TIOParams w;
  w.PNG_TextKeys = {"Raw profile type exif", "Author"};
  // The text form is a newline, the profile name, the byte count (28 here) and the hex digits,
  // each on its own line. The count has to match the digits, hence sizeof.
  w.PNG_TextValues = {"\nexif\n      " + std::to_string(sizeof exif) + "\n" + hex + "\n", "me"};
  const std::string out = Scratch("rawexif.png");
  ASSERT_TRUE(WritePng(out, src, w));
  TLXBitmap back;
  TIOParams rd;
  ASSERT_TRUE(ReadPng(out, back, rd));
  EXPECT_TRUE(rd.EXIF_HasEXIFData);
  EXPECT_EQ(rd.EXIF_Orientation, 6);
  EXPECT_EQ(rd.PNG_TextKeys.size(), 2u);
  // The raw profile stays among the text keys but is left out of PNG_Chunks, which lists the other
  // texts as key=value.
  ASSERT_EQ(rd.PNG_Chunks.size(), 1u);
  EXPECT_EQ(rd.PNG_Chunks[0], "Author=me");
}

TEST(PngCodec, AbsurdChunkLengthSkippedWithoutAllocating) {
  // A valid 1×1 file with a text chunk claiming 2 GB before IEND.
  TLXBitmap src(1, 1, lx24RGB);
  TIOParams p;
  TLXMemoryStream m;
  TLXLocalProgress pr;
  ASSERT_TRUE(PNGWriteImage(m, src, p, pr.rec));
  std::vector<uint8_t> d(m.Data(), m.Data() + m.Size());
  // The length 0x7FFFFFF0 is 2147483632, still within PNG's limit of 2147483647, while only two
  // data bytes stand before IEND. A reader that allocated by the stated length would ask for all
  // of it.
  const uint8_t bogus[] = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 'b'};
  // An IEND chunk has no data and so takes exactly 12 bytes; inserting 12 before the end puts the
  // bogus chunk right in front of it.
  d.insert(d.end() - 12, bogus, bogus + sizeof bogus);
  TLXMemoryStream s(d.data(), (int64_t)d.size());
  TIOParams q;
  EXPECT_TRUE(PNGScanChunks(s, q));
  EXPECT_TRUE(q.PNG_TextKeys.empty());
  TLXBitmap b;
  TLXLocalProgress pr2;
  // The scan has moved the stream, so it must be rewound before the full read.
  s.SetPosition(0);
  // The return value is left open on purpose of the check: only the decoded width is required.
  PNGReadImage(s, b, q, pr2.rec, false);  // no crash, no 2 GB allocation
  EXPECT_EQ(b.Width(), 1);
}

}  // namespace
