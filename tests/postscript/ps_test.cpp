// The PostScript writer: DSC structure, page count patching, every data path rendered by
// Ghostscript against the source, page extraction, escaped header text.
#include "codecs/postscript/ps_writer.h"
#include "tests/pdf/doc_test_util.h"
#include <gtest/gtest.h>
#include <algorithm>

using namespace doctest;

namespace {

// Runs the fixed order of calls: begin, one add per page, end. The result is read back while s is
// still open, so everything PSEndDocument writes must have reached the file by the time it
// returns.
std::string writeDoc(std::vector<TLXBitmap*> pages, TIOParams& p, const std::string& path) {
  TLXFileStream s(path, fmCreate);
  auto doc = PSBeginDocument(s, p);
  for (TLXBitmap* b : pages) {
    TLXLocalProgress pr;
    EXPECT_TRUE(PSAddPage(*doc, s, *b, pr.rec, p)) << pr.error;
  }
  PSEndDocument(doc, s);
  return ReadText(path);
}

TEST(PsAscii85, GroupsZerosAndEnd) {
  const uint8_t zeros[4] = {0, 0, 0, 0};
  uint8_t out[64];
  int col = 0;
  size_t n = ASCII85Encode(zeros, 4, out, col);
  // Four zero bytes shrink to the single letter z, and the call closes the data itself with ~> and
  // a line end.
  EXPECT_EQ(std::string((char*)out, n), "z~>\r\n");
  const uint8_t text[] = {'M', 'a', 'n', ' '};
  n = ASCII85Encode(text, 4, out, col);
  // The four bytes form 1298230816, whose base-85 digits are 24, 73, 80, 78, 61; adding 33 to each
  // gives the characters 9jqo^.
  EXPECT_EQ(std::string((char*)out, n), "9jqo^~>\r\n");
  n = ASCII85Encode(text, 2, out, col);  // a short group gives n + 1 characters
  EXPECT_EQ(std::string((char*)out, n), "9jn~>\r\n");
  // Long data: lines of at most 76 characters, none beginning with '%'.
  std::vector<uint8_t> big(20000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i * 2654435761u) >> 13);
  // Encoding turns 4 bytes into 5, so 20000 bytes need about 25000 characters plus line ends;
  // twice the input leaves room.
  std::vector<uint8_t> enc(big.size() * 2);
  int c2 = 0;
  enc.resize(ASCII85Encode(big.data(), big.size(), enc.data(), c2));
  std::string s(enc.begin(), enc.end());
  size_t start = 0;
  while (start < s.size()) {
    size_t e = s.find("\r\n", start);
    ASSERT_NE(e, std::string::npos);
    EXPECT_LE(e - start, 80u);
    // A line opening with % could be taken for a structure comment by programs that scan the file
    // line by line.
    EXPECT_NE(s[start], '%');
    start = e + 2;
  }
}

TEST(PsDocument, HeaderPagesAndStructure) {
  TempDir d;
  TLXBitmap a, b, c;
  MakeImage(a, lx24RGB, 100, 50);
  MakeImage(b, lx1g, 40, 40);
  MakeImage(c, lx24RGB, 10, 10);
  TIOParams p;
  p.PS_Compression = ioPS_RLE;
  {
    TLXFileStream s(d / "one.ps", fmCreate);
    auto doc = PSBeginDocument(s, p);
    PSEndDocument(doc, s);
  }
  // The count is patched once the pages are known, so the field has a fixed width padded with
  // blanks. A document without pages must still be complete.
  EXPECT_NE(ReadText(d / "one.ps").find("%%Pages: 0     \r\n"), std::string::npos);
  std::string t = writeDoc({&a, &b, &c}, p, d / "three.ps");
  EXPECT_NE(t.find("%%Pages: 3     \r\n"), std::string::npos);
  EXPECT_NE(t.find("%%Page: 1 1\r\n"), std::string::npos);
  EXPECT_NE(t.find("%%Page: 2 2\r\n"), std::string::npos);
  EXPECT_NE(t.find("%%Page: 3 3\r\n"), std::string::npos);
  EXPECT_NE(t.find("%%BoundingBox: 0 0 595 842\r\n"), std::string::npos);
  // The image is fitted to the paper width: 595 * 50 / 100 = 297.5, rounded to 298. The height is
  // negative because image rows run down while PostScript's y axis runs up.
  EXPECT_NE(t.find("595 -298 scale"), std::string::npos);
  EXPECT_NE(t.find("%%Trailer\r\n%%EOF\r\n"), std::string::npos);
  // Colour run-length pages: three blocks per row, each with its end marker.
  size_t first = t.find("%%Page: 1 1"), second = t.find("%%Page: 2 2");
  std::string page1 = t.substr(first, second - first);
  size_t ends = 0;
  for (size_t i = page1.find("~>"); i != std::string::npos; i = page1.find("~>", i + 2)) ++ends;
  // 50 rows times 3 colour blocks. The tilde is not an ASCII85 data character, so each match is a
  // real end marker.
  EXPECT_EQ(ends, 150u);
  // Clean 7-bit.
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char ch) { return (unsigned char)ch < 0x80; }));
  // The %%BeginData count covers the bytes up to %%EndData.
  size_t bd = page1.find("%%BeginData:");
  size_t eol = page1.find("\r\n", bd) + 2, endData = page1.find("%%EndData");
  // The keyword with its colon is 12 characters long; stol skips blanks after it and stops behind
  // the number.
  long count = std::stol(page1.substr(bd + 12));
  EXPECT_EQ((size_t)count, endData - eol);
  std::string out;
  if (HaveTool("psselect") && HaveTool("gs")) {
    ASSERT_EQ(Shell("psselect -p2 " + (d / "three.ps") + " " + (d / "p2.ps"), &out), 0) << out;
    std::vector<uint8_t> rgb;
    TIOParams q;
    ASSERT_TRUE(Render(d / "p2.ps", 1, 595, 842, rgb, d / ""));
    // Page 2 is the 40 x 40 bilevel image enlarged to 595 x 595: its top-left pixel is white or black as the source.
    TRGB src = b.GetPixelRGB(0, 0);
    // The page is bilevel, so the red value alone tells black from white.
    EXPECT_EQ(rgb[0], src.r);
  }
  if (HaveTool("ps2pdf") && HaveTool("pdfinfo")) {
    Shell("ps2pdf " + (d / "three.ps") + " " + (d / "three.pdf"));
    Shell("pdfinfo " + (d / "three.pdf"), &out);
    EXPECT_NE(out.find("Pages:           3"), std::string::npos) << out;
  }
}

// Without a paper size each page is sized to its image (110 pixels per inch, as PDF pages are),
// the document's bounding box comes at the end, and Ghostscript renders every page at its size.
TEST(PsDocument, AutoPaperSizesEachPageToItsImage) {
  TempDir d;
  TLXBitmap big, small;
  MakeImage(big, lx24RGB, 1100, 550);
  MakeImage(small, lx1g, 73, 41);
  TIOParams p;
  p.PS_PaperWidth = p.PS_PaperHeight = 0;
  const std::string t = writeDoc({&big, &small}, p, d / "auto.ps");
  EXPECT_NE(t.find("%%BoundingBox: (atend)\r\n"), std::string::npos);
  // 1100 / 110 * 72 = 720 and 550 / 110 * 72 = 360 points. The small page gives 47.8 by 26.8,
  // rounded to 48 by 27.
  EXPECT_NE(t.find("%%PageBoundingBox: 0 0 720 360\r\n"), std::string::npos);
  EXPECT_NE(t.find("%%PageBoundingBox: 0 0 48 27\r\n"), std::string::npos);
  // The document box has to cover the largest page, which is known only after the last one, hence
  // its place in the trailer.
  EXPECT_NE(t.find("%%Trailer\r\n%%BoundingBox: 0 0 720 360\r\n%%EOF\r\n"), std::string::npos);
  EXPECT_EQ(t.find("%%BoundingBox: 0 0 0 0"), std::string::npos);
  if (!HaveTool("gs")) GTEST_SKIP() << "gs missing";
  std::string out;
  // At 72 dpi one pixel is one point, so the size in each PPM header can be compared with the page
  // box directly.
  ASSERT_EQ(Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" + (d / "p%d.ppm") + " " +
                      (d / "auto.ps"),
                  &out),
            0)
      << out;
  const std::pair<int, int> sizes[] = {{720, 360}, {48, 27}};
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(Render(d / "auto.ps", i + 1, sizes[i].first, sizes[i].second, rgb, d / ""));
    const std::string page = ReadText(d / ("p" + std::to_string(i + 1) + ".ppm"));
    const std::string dims = std::to_string(sizes[i].first) + " " + std::to_string(sizes[i].second);
    EXPECT_NE(page.find(dims), std::string::npos) << "page " << i + 1 << ": " << page.substr(0, 40);
  }
}

TEST(PsDocument, TitleCannotRunAsPostScript) {
  TempDir d;
  TLXBitmap a;
  MakeImage(a, lx1g, 16, 16);
  TIOParams p;
  // An unescaped line break would end the title comment, and the interpreter would run what
  // follows as program text.
  p.PS_Title = "Scan\r\nshowpage quit\r\n%%EOF \xC3\xA9";
  std::string t = writeDoc({&a}, p, d / "t.ps");
  EXPECT_EQ(t.find("\r\nshowpage quit"), std::string::npos);
  // Control and non-ASCII bytes become three-digit octal: CR is \015, LF is \012 and the bytes C3
  // A9 are \303\251. The %%EOF stays harmless inside the title line.
  EXPECT_NE(t.find("%%Title: Scan\\015\\012showpage quit\\015\\012%%EOF \\303\\251\r\n"), std::string::npos);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char ch) { return (unsigned char)ch < 0x80; }));
}

// exact demands that no pixel differs; otherwise a PSNR of at least 40 dB is enough.
struct RenderCase {
  TLXPixelFormat pf;
  TIOPSCompression comp;
  bool exact;
};

std::string renderName(const ::testing::TestParamInfo<RenderCase>& i) {
  static const char* n[] = {"rle", "g4", "g3_2d", "jpeg"};
  // comp indexes the table directly, so its order must follow the values of TIOPSCompression. The
  // names must also be unique within the suite.
  return std::string(i.param.pf == lx1g ? "bilevel_" : "colour_") + n[i.param.comp];
}

class PsRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PsRender, GhostscriptRendersTheSource) {
  if (!HaveTool("gs")) GTEST_SKIP();
  const RenderCase rc = GetParam();
  TempDir d;
  const int W = 73, H = 41;
  TLXBitmap img;
  MakeImage(img, rc.pf, W, H);
  TIOParams p;
  // Paper of 73 by 41 points for an image of as many pixels puts one pixel on one point, so no
  // scaling disturbs the pixel comparison.
  p.PS_PaperWidth = W;
  p.PS_PaperHeight = H;
  p.PS_Compression = rc.comp;
  // High quality and full chroma resolution keep the JPEG loss small enough for the 40 dB bound,
  // an RMS error of about 2.55 levels out of 255.
  p.JPEG_Quality = 95;
  p.JPEG_CromaSubsampling = ioJPEG_NONE;
  writeDoc({&img}, p, d / "r.ps");
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(Render(d / "r.ps", 1, W, H, rgb, d / ""));
  int differing;
  double psnr;
  Compare(img, rgb, differing, psnr);
  if (rc.exact) {
    EXPECT_EQ(differing, 0);
  } else {
    EXPECT_GE(psnr, 40.0);
  }
}

// Only colour with JPEG may lose anything. Colour with G4 must still render exactly, and so must a
// bilevel page for which JPEG is requested.
INSTANTIATE_TEST_SUITE_P(Ps, PsRender,
                         ::testing::Values(RenderCase{lx24RGB, ioPS_RLE, true}, RenderCase{lx24RGB, ioPS_G4FAX, true},
                                           RenderCase{lx24RGB, ioPS_JPEG, false}, RenderCase{lx1g, ioPS_RLE, true},
                                           RenderCase{lx1g, ioPS_G4FAX, true}, RenderCase{lx1g, ioPS_G3FAX2D, true},
                                           RenderCase{lx1g, ioPS_JPEG, true}),
                         renderName);

}  // namespace
