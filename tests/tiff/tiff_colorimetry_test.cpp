// A page read and saved again keeps what its colours mean: white point, primaries, transfer
// function and reference black and white, as libtiff's tools read them back; what described only
// the coding of the samples read (YCbCr) does not follow them onto RGB pages.
#include "tiff_test_util.h"
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The values of one tag as tiffdump prints them ("" when the page has none), from lines such as
// "WhitePoint (318) RATIONAL (5) 2<0.3127 0.329>".
std::string tagValues(const std::string& file, int tag) {
  const auto r = RunTool("tiffdump -m 1000000 '" + file + "'");
  const size_t at = r.out.find("(" + std::to_string(tag) + ") ");
  if (at == std::string::npos) return "";
  const size_t open = r.out.find('<', at), close = r.out.find('>', at);
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return r.out.substr(open + 1, close - open - 1);
}

void resave(const std::string& in, const std::string& out, TIOTIFFCompression comp, bool native = false) {
  TLXBitmap bmp;
  TIOParams p;
  p.NativePixelFormat = native;
  std::string err;
  ASSERT_TRUE(DecodeFile(in, 0, bmp, &p, &err)) << err;
  p.TIFF_Compression = comp;
  TLXFileStream s(out, fmCreate);
  TLXLocalProgress pr;
  ASSERT_TRUE(TIFFWriteNewFile(s, bmp, p, pr.rec));
}

const char* const kWhite = "0.3127 0.329";
const char* const kPrimaries = "0.64 0.33 0.3 0.6 0.15 0.06";

struct Case {
  const char* name;
  const char* make;  // shell commands making $F
  const char* refBWSet;  // reference black and white given to the source
  bool native;
  // Expected tiffdump values after the save ("" = no such tag).
  const char *white, *primaries, *refBW, *coefficients;
};

const Case kCases[] = {
    {"rgb8", "convert -size 24x16 gradient:red-blue -type TrueColor -depth 8 -compress none $F", "0 255 0 255 0 255", false,
     kWhite, kPrimaries, "0 255 0 255 0 255", ""},
    {"rgb8 lzw", "convert -size 24x16 gradient:red-blue -type TrueColor -depth 8 -compress lzw $F", "16 235 16 235 16 235", true,
     kWhite, kPrimaries, "16 235 16 235 16 235", ""},
    // 16-bit samples saved as 8 bits: 16-bit reference levels no longer describe them.
    {"rgb16 as 8 bits", "convert -size 24x16 gradient:red-blue -type TrueColor -depth 16 -compress none $F",
     "0 65535 0 65535 0 65535", false, kWhite, kPrimaries, "", ""},
    {"grey", "convert -size 24x16 gradient: -type Grayscale -depth 8 -compress none $F", "0 255 0 255 0 255", true, kWhite,
     kPrimaries, "", ""},
    // JPEG in YCbCr: its coding is undone on reading; the RGB page has no YCbCr levels.
    {"ycbcr jpeg", "convert -size 32x32 gradient:red-blue -type TrueColor -depth 8 $F.rgb.tif && "
                   "tiffcp -c jpeg -r 16 $F.rgb.tif $F",
     "16 235 128 240 128 240", false, kWhite, kPrimaries, "", ""},
};

TEST(TiffColorimetry, TagsSurviveASaveWhereTheyStillDescribeThePage) {
  const std::string dir = TestTempDir();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string f = dir + "/src.tif", o = dir + "/out.tif";
    std::string make = c.make;
    for (size_t at; (at = make.find("$F")) != std::string::npos;) make.replace(at, 2, f);
    const auto r = RunTool(make + " && tiffset -s 318 0.3127 0.329 " + f + " && tiffset -s 319 0.64 0.33 0.3 0.6 0.15 0.06 " +
                           f + " && tiffset -s 532 " + c.refBWSet + " " + f + " && tiffset -s 529 0.2126 0.7152 0.0722 " + f);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(tagValues(f, 318), kWhite);
    resave(f, o, ioTIFF_UNCOMPRESSED, c.native);
    EXPECT_EQ(RunTool("tiffinfo -D '" + o + "' 2>&1 >/dev/null").out, "");
    EXPECT_EQ(tagValues(o, 318), c.white);
    EXPECT_EQ(tagValues(o, 319), c.primaries);
    EXPECT_EQ(tagValues(o, 532), c.refBW);
    EXPECT_EQ(tagValues(o, 529), c.coefficients);
  }
}

std::string joined(const std::vector<uint16_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + std::to_string(v[i]);
  return s;
}

// The transfer function as libtiff reads it (tiffinfo -c: one line per entry, a column per
// curve), curve after curve.
std::vector<uint16_t> libtiffCurves(const std::string& file) {
  std::istringstream in(RunTool("tiffinfo -c '" + file + "'").out);
  std::vector<std::vector<uint16_t>> cols;
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.find("Transfer Function") != std::string::npos) { on = true; continue; }
    if (!on) continue;
    std::istringstream l(line);
    std::string index;
    unsigned v;
    if (!(l >> index) || index.back() != ':') break;
    for (size_t c = 0; l >> v; ++c) {
      if (cols.size() <= c) cols.resize(c + 1);
      cols[c].push_back((uint16_t)v);
    }
  }
  std::vector<uint16_t> all;
  for (auto& c : cols) all.insert(all.end(), c.begin(), c.end());
  return all;
}

// A transfer function written by our writer reads back the same in libtiff and in our reader,
// and a save at another depth writes it scaled to that depth.
TEST(TiffColorimetry, TransferFunctionIsKeptAndScaledToTheWrittenDepth) {
  const std::string dir = TestTempDir();
  // Three different curves of 65536 entries for a 16-bit RGB page.
  std::vector<uint16_t> curve(3 * 65536);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 65536; ++i) curve[(size_t)c * 65536 + i] = (uint16_t)((uint64_t)i * i / 65535 / (c + 1));
  TLXBitmap rgb(16, 8, lx48RGB);
  TIOParams p;
  p.TIFF_TransferFunction = curve;
  p.TIFF_Compression = ioTIFF_UNCOMPRESSED;
  const std::string f16 = dir + "/tf16.tif", f8 = dir + "/tf8.tif";
  {
    TLXFileStream s(f16, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(s, rgb, p, pr.rec));
  }
  EXPECT_EQ(RunTool("tiffinfo -D '" + f16 + "' 2>&1 >/dev/null").out, "");
  EXPECT_TRUE(libtiffCurves(f16) == curve);
  TLXBitmap back;
  TIOParams q;
  q.NativePixelFormat = true;
  ASSERT_TRUE(DecodeFile(f16, 0, back, &q));
  EXPECT_EQ(q.TIFF_TransferFunction, curve);

  // Read as 8-bit RGB and saved: 3 × 256 entries, entry j of each curve at input level j / 255.
  resave(f16, f8, ioTIFF_LZW);
  std::vector<uint16_t> want;
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 256; ++j) want.push_back(curve[(size_t)c * 65536 + (size_t)j * 257]);
  EXPECT_EQ(tagValues(f8, 301), joined(want));
  EXPECT_TRUE(libtiffCurves(f8) == want);

  // One curve of a grey page stays one curve; a count that is no curve is not read as one.
  const std::string g = dir + "/g.tif";
  TLXBitmap grey(16, 8, lx8g);
  TIOParams pg;
  pg.TIFF_TransferFunction.assign(curve.begin(), curve.begin() + 256);
  {
    TLXFileStream s(g, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(s, grey, pg, pr.rec));
  }
  TIOParams qg;
  ASSERT_TRUE(DecodeFile(g, 0, back, &qg));
  EXPECT_EQ(qg.TIFF_TransferFunction, pg.TIFF_TransferFunction);
  TIOParams bad;
  bad.TIFF_TransferFunction.assign(100, 7);
  {
    TLXFileStream s(g, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(s, grey, bad, pr.rec));
  }
  EXPECT_EQ(tagValues(g, 301), "");
}

}  // namespace
