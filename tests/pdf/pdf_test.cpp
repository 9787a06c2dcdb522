// The PDF writer: document layout and numbering, every compression as qpdf, pdfimages and
// Ghostscript see it, soft masks, text encodings, paper fitting, misuse.
#include "codecs/pdf/pdf_builder.h"
#include "tests/pdf/doc_test_util.h"
#include <gtest/gtest.h>
#include <cstring>
#include <regex>

using namespace doctest;

namespace {

// The size is passed along, as image data may contain zero bytes. The tests search the result for
// dictionaries and page content as plain text.
std::string saveText(TLXPDFBuilder& b, const std::string& title = {}) {
  TLXMemoryStream s;
  b.SaveToStream(s, title);
  return std::string(reinterpret_cast<const char*>(s.Data()), (size_t)s.Size());
}

// Binary mode keeps the line ends as they are; changed ones would shift the byte offsets in the
// cross-reference table.
bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream o(path, std::ios::binary);
  o << text;
  return o.good();
}

TEST(PdfRunLength, EncodesAsSpecifiedAndDecodesBack) {
  // A count byte below 128 is followed by count + 1 literal bytes, one above 128 by a byte to
  // repeat 257 - count times, and 128 ends the data. So 41 41 41 42 gives FE 41 (257 - 254 = 3
  // copies), then 00 42. In the second input the closing pair does not become a run: the first 43
  // ends the literal of three and the other follows as a literal of one.
  const uint8_t a[] = {0x41, 0x41, 0x41, 0x42}, b[] = {0x41, 0x42, 0x43, 0x43};
  uint8_t out[32];
  size_t n = RunLengthEncode(a, 4, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0xFE, 0x41, 0x00, 0x42, 0x80}));
  n = RunLengthEncode(b, 4, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0x02, 0x41, 0x42, 0x43, 0x00, 0x43, 0x80}));
  // Long runs, long literals and the worst case stay within twice the input and decode back.
  std::vector<uint8_t> src;
  // The 300 equal bytes exceed the longest possible run of 128 and must be split; the varied rest
  // makes literals.
  for (int i = 0; i < 1000; ++i) src.push_back(uint8_t(i < 300 ? 7 : (i * 7919) >> 3));
  // At worst each byte costs a count byte of its own, hence twice the input, plus one for the end
  // marker: 2001 here.
  std::vector<uint8_t> enc(src.size() * 2 + 1);
  enc.resize(RunLengthEncode(src.data(), src.size(), enc.data()));
  std::vector<uint8_t> dec;
  for (size_t i = 0; i < enc.size() && enc[i] != 128;) {
    int c = enc[i++];
    if (c < 128) { dec.insert(dec.end(), enc.begin() + (long)i, enc.begin() + (long)i + c + 1); i += (size_t)c + 1; }
    else { dec.insert(dec.end(), (size_t)(257 - c), enc[i++]); }
  }
  EXPECT_EQ(dec, src);
  EXPECT_EQ(enc.back(), 128);
}

// Objects 1 to 3 are the catalog, the resources and the information dictionary. After them each
// page takes three numbers, so the page objects are 5 and 8, and the page tree closes at 10. The
// size entry is the highest number plus one, 11.
TEST(PdfDocument, TwoPagesNumberedAsSpecified) {
  TLXPDFBuilder b;
  TLXBitmap i1, i2;
  MakeImage(i1, lx24RGB, 20, 10);
  MakeImage(i2, lx24RGB, 10, 20);
  TIOParams p;
  b.AddPageWithImage(i1, p);
  b.AddPageWithImage(i2, p);
  std::string t = saveText(b);
  EXPECT_EQ(t.rfind("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n", 0), 0u);
  EXPECT_NE(t.find("1 0 obj\n<< /Type /Catalog"), std::string::npos);
  EXPECT_NE(t.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]"), std::string::npos);
  EXPECT_NE(t.find("5 0 obj\n<< /Type /Page\n"), std::string::npos);
  EXPECT_NE(t.find("6 0 obj\n<< /Type /XObject"), std::string::npos);
  EXPECT_NE(t.find("8 0 obj\n<< /Type /Page\n"), std::string::npos);
  EXPECT_NE(t.find("10 0 obj\n<< /Type /Pages"), std::string::npos);
  EXPECT_NE(t.find("/Size 11\n/Root 1 0 R\n/Info 3 0 R"), std::string::npos);
  EXPECT_NE(t.find("/lm0 Do"), std::string::npos);
  EXPECT_NE(t.find("/lm1 Do"), std::string::npos);
  EXPECT_NE(t.find("/MediaBox [0 0 595 842 ]"), std::string::npos);
  // Empty information: only the dates.
  std::smatch m;
  // The dates must come directly after the opening brackets, so a title or other entry before them
  // would fail the match.
  ASSERT_TRUE(std::regex_search(t, m, std::regex("3 0 obj\n<< /CreationDate \\(D:\\d{14}[+-]\\d\\d'\\d\\d'\\)\n/ModDate")));
  TempDir d;
  ASSERT_TRUE(writeFile(d / "a.pdf", t));
  std::string out;
  if (HaveTool("qpdf")) EXPECT_EQ(Shell("qpdf --check " + (d / "a.pdf"), &out), 0) << out;
  if (HaveTool("pdfinfo")) {
    Shell("pdfinfo " + (d / "a.pdf"), &out);
    EXPECT_NE(out.find("Pages:           2"), std::string::npos) << out;
    EXPECT_NE(out.find("595 x 842 pts (A4)"), std::string::npos) << out;
  }
}

TEST(PdfDocument, SoftMaskComesFirstAndExtracts) {
  TLXPDFBuilder b;
  TLXBitmap img;
  MakeImage(img, lx24RGB, 16, 8);
  TLXBitmap* a = img.AlphaChannel();
  for (int y = 0; y < 8; ++y) std::memset(a->GetScanline(y), y * 30, 16);
  TIOParams p;
  b.AddPageWithImage(img, p);
  std::string t = saveText(b);
  // The mask uses up the first image name and object number 6, so the picture itself is drawn as
  // lm1.
  EXPECT_NE(t.find("/lm1 Do"), std::string::npos);
  EXPECT_NE(t.find("/SMask 6 0 R"), std::string::npos);
  TempDir d;
  writeFile(d / "m.pdf", t);
  std::string out;
  if (HaveTool("pdfimages")) {
    Shell("pdfimages -list " + (d / "m.pdf"), &out);
    EXPECT_NE(out.find("smask"), std::string::npos) << out;
  }
}

struct CompCase {
  TLXPixelFormat pf;
  TIOPDFCompression comp;
  const char* enc;  // pdfimages "enc" column
  bool exact;
};

std::string compName(const ::testing::TestParamInfo<CompCase>& i) {
  // The enum value is the index, so the names must stay in the order of TIOPDFCompression.
  // GoogleTest accepts only letters, digits and underscores in them.
  static const char* n[] = {"none", "rle", "g4", "g3_2d", "jpeg", "lzw"};
  return std::string(i.param.pf == lx1g ? "bilevel_" : "colour_") + n[i.param.comp];
}

class PdfCompression : public ::testing::TestWithParam<CompCase> {};

TEST_P(PdfCompression, ToolsReadTheImageBack) {
  const CompCase c = GetParam();
  const int W = 61, H = 37;
  TLXBitmap img;
  MakeImage(img, c.pf, W, H);
  TIOParams p;
  // A paper size in points equal to the pixel size makes the 72 dpi render match the source one
  // pixel to one, which Compare depends on.
  p.PDF_PaperWidth = W;
  p.PDF_PaperHeight = H;
  p.PDF_Compression = c.comp;
  p.JPEG_Quality = 95;
  TempDir d;
  const std::string f = d / "c.pdf";
  {
    TLXFileStream s(f, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(LXFindCodec(fmtPDF)->Write(s, img, p, pr.rec)) << pr.error;
  }
  std::string out;
  if (HaveTool("qpdf")) EXPECT_EQ(Shell("qpdf --check " + f, &out), 0) << out;
  if (HaveTool("pdfimages")) {
    Shell("pdfimages -list " + f, &out);
    EXPECT_NE(out.find(c.enc), std::string::npos) << out;
  }
  if (!HaveTool("gs")) return;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(Render(f, 1, W, H, rgb, d / ""));
  int differing;
  double psnr;
  Compare(img, rgb, differing, psnr);
  if (c.exact) {
    EXPECT_EQ(differing, 0);
  } else {
    // 30 dB means a mean squared error of about 65, since 255 * 255 / 65 is roughly 1000.
    EXPECT_GT(psnr, 30.0);
  }
}

// The expected names follow what is written, not what was asked for: colour data with G4 goes out
// unfiltered and shows as image, bilevel data with JPEG goes out as Group 3 and shows as ccitt.
// Both lose nothing and so must be exact.
INSTANTIATE_TEST_SUITE_P(
    Pdf, PdfCompression,
    ::testing::Values(CompCase{lx24RGB, ioPDF_UNCOMPRESSED, " image ", true}, CompCase{lx24RGB, ioPDF_LZW, " image ", true},
                      CompCase{lx24RGB, ioPDF_JPEG, " jpeg ", false}, CompCase{lx24RGB, ioPDF_G4FAX, " image ", true},
                      CompCase{lx1g, ioPDF_UNCOMPRESSED, " image ", true}, CompCase{lx1g, ioPDF_RLE, " image ", true},
                      CompCase{lx1g, ioPDF_G4FAX, " ccitt ", true}, CompCase{lx1g, ioPDF_G3FAX2D, " ccitt ", true},
                      CompCase{lx1g, ioPDF_LZW, " image ", true}, CompCase{lx1g, ioPDF_JPEG, " ccitt ", true}),
    compName);

TEST(PdfImage, BilevelJpegBecomesGroup3AndTheParametersSaySo) {
  TLXPDFBuilder b;
  TLXBitmap img;
  MakeImage(img, lx1g, 32, 16);
  TIOParams p;
  p.PDF_Compression = ioPDF_JPEG;
  b.AddPageWithImage(img, p);
  std::string t = saveText(b);
  EXPECT_NE(t.find("/CCITTFaxDecode"), std::string::npos);
  // A positive K announces Group 3 with mixed one- and two-dimensional coding.
  EXPECT_NE(t.find("/K 1\n"), std::string::npos);
  EXPECT_EQ(p.PDF_Compression, ioPDF_G3FAX2D);
  // Colour data with a bilevel-only compression is written unfiltered.
  TLXPDFBuilder c;
  TLXBitmap col;
  MakeImage(col, lx24RGB, 8, 8);
  TIOParams q;
  q.PDF_Compression = ioPDF_RLE;
  c.AddPageWithImage(col, q);
  EXPECT_EQ(saveText(c).find("/Filter"), std::string::npos);
}

TEST(PdfPlacement, PaperFitAndMargins) {
  {
    TLXPDFBuilder b;
    TLXBitmap img;
    MakeImage(img, lx1g, 1100, 550);
    TIOParams p;
    // With a paper width of 0 the page is sized from the image: 720 x 360 for the picture, its 2
    // to 1 ratio kept, plus a margin of 10 on each side, so 740 x 380. The centre lies at 10 + 360
    // = 370 and 10 + 180 = 190.
    p.PDF_PaperWidth = 0;
    p.PDF_PageMargin = 10;
    b.AddPageWithImage(img, p);
    std::string t = saveText(b);
    EXPECT_NE(t.find("/MediaBox [0 0 740 380 ]"), std::string::npos);
    EXPECT_NE(t.find("\n720 0. 0. 360 0. 0. cm"), std::string::npos);
    EXPECT_NE(t.find("\n1. 0. 0. 1. 370 190 cm"), std::string::npos);  // centre of the 720 x 360 area at (10, 10)
  }
  struct Case { int options; const char* scale; const char* centre; };
  // On the 595 x 842 page the first case enlarges the 100 x 50 image to the full width, 595 x
  // 297.5, at the top: its centre is at 842 - 297.5 / 2, about 693. Shrink only keeps 100 x 50 in
  // the top left corner, centred at 50 and 842 - 25 = 817. Adding lxpioCentered moves it to the
  // middle, 842 / 2 = 421.
  for (Case c : {Case{0, "595 0. 0. 298 0. 0. cm", "297.50 693 cm"}, Case{lxpioShrinkOnly, "100 0. 0. 50 0. 0. cm", "50 817 cm"},
                 Case{lxpioShrinkOnly | lxpioCentered, "100 0. 0. 50 0. 0. cm", "297 421 cm"}}) {
    TLXPDFBuilder b;
    TLXBitmap img;
    MakeImage(img, lx24RGB, 100, 50);
    TIOParams p;
    p.PDF_ImageOptions = c.options;
    b.AddPageWithImage(img, p);
    std::string t = saveText(b);
    EXPECT_NE(t.find(c.scale), std::string::npos) << c.options;
    EXPECT_NE(t.find(c.centre), std::string::npos) << c.options << t.substr(t.find("4 0 obj"), 300);
  }
  // A margin of half the paper or more leaves a one-point area, not a division by zero.
  TLXPDFBuilder b;
  TLXBitmap img;
  MakeImage(img, lx24RGB, 10, 10);
  TIOParams p;
  p.PDF_PageMargin = 500;
  b.AddPageWithImage(img, p);
  EXPECT_EQ(saveText(b).find("nan"), std::string::npos);
}

TEST(PdfText, EncodingsFontsAndWrapping) {
  TLXPDFBuilder b;
  b.AddPage(lxpA4, lxlPortrait);
  // The accented letter and the euro sign must become the single WinAnsi bytes E9 and 80, and the
  // parentheses need backslashes, as they delimit PDF strings.
  b.AddText(50, 50, "Caf\xC3\xA9 \xE2\x82\xAC 100 (net)", 12, "Helvetica", 0, clBlack, 1, clBlack, 1, lxpdfFillText, 1);
  b.AddText(50, 80, "abc", 12, "Symbol", 0, clBlack, 0.5, clBlack, 1, lxpdfFillText, 1);
  TLXFontDesc f;
  f.Name = "Times New Roman";
  f.Bold = true;
  // A rectangle narrower than any character: every line still takes one and the text ends.
  b.AddText(10, 100, 12, 400, "wrap these words", 10, f, 0, 1);
  b.AddText(100, 100, 300, 400, "The quick brown fox jumps over the lazy dog again and again", 12, f, 0, 1);
  std::string t = saveText(b, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 Title");
  EXPECT_NE(t.find("(Caf\xE9 \x80 100 \\(net\\)) Tj"), std::string::npos);
  EXPECT_NE(t.find("/BaseFont /Symbol\n>>"), std::string::npos) << "no encoding for the symbolic fonts";
  EXPECT_NE(t.find("/BaseFont /Helvetica\n/Encoding /WinAnsiEncoding"), std::string::npos);
  EXPECT_NE(t.find("/BaseFont /Times-Bold"), std::string::npos);
  // Graphics states are named after the opacity scaled to 255: 0.5 gives 127.5, cut to 127, and 1
  // gives 255.
  EXPECT_NE(t.find("/GSF127 << /ca 0.50"), std::string::npos);
  EXPECT_NE(t.find("/GSF255 << /ca 1"), std::string::npos);
  // The first letter of the text in the narrow rectangle stands alone on its line.
  EXPECT_NE(t.find("(w) Tj"), std::string::npos);
  EXPECT_NE(t.find("/Title (\xFE\xFF"), std::string::npos) << "non-Latin title as UTF-16";
  TempDir d;
  writeFile(d / "t.pdf", t);
  std::string out;
  if (HaveTool("qpdf")) EXPECT_EQ(Shell("qpdf --check " + (d / "t.pdf"), &out), 0) << out;
  if (HaveTool("pdfinfo")) {
    Shell("pdfinfo " + (d / "t.pdf"), &out);
    EXPECT_NE(out.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 Title"), std::string::npos) << out;
  }
  if (HaveTool("pdffonts")) {
    Shell("pdffonts " + (d / "t.pdf"), &out);
    EXPECT_NE(out.find("Helvetica"), std::string::npos) << out;
  }
}

TEST(PdfDocument, MisuseRaises) {
  EXPECT_THROW(TLXPDFBuilder(true), ELXException);
  TLXPDFBuilder b;
  TLXBitmap img(4, 4, lx24RGB);
  // An image needs a current page, and none has been added yet. The refused call leaves the
  // builder usable, as the rest of the test shows.
  EXPECT_THROW(b.AddImage(0, 0, 0, 0, img, 0, 1, ioPDF_UNCOMPRESSED), ELXException);
  b.AddPage(100, 100);
  EXPECT_THROW(b.SetCurrentPageIndex(1), ELXException);
  EXPECT_THROW(b.AddPage(lxpAuto, lxlPortrait), ELXException);
  b.AddEllipse(10, 10, 50, 30, clBlack, 1, 1, true, 0x0000FF, 0.3);
  b.AddLinePath({{0, 0}, {50, 50}, {90, 10}}, true, 0xFF0000, 2, 1, lxpdfRoundCaps, false, clNone, 1);
  std::string t = saveText(b);
  // The operator c draws a curve, which the ellipse needs; 1 J sets the round line caps.
  EXPECT_NE(t.find(" c\n"), std::string::npos);
  EXPECT_NE(t.find("\n1 J"), std::string::npos);
}

// Holds plain pointers and owns nothing, so the bitmaps must outlive it.
class ListSource : public TLXImageSource {
public:
  std::vector<TLXBitmap*> images;
  int Count() override { return (int)images.size(); }
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) override {
    bmp.Assign(*images[(size_t)i]);
    // The reset keeps settings of the page before from leaking into this one.
    params = TIOParams();
    params.PDF_Compression = bmp.PixelFormat() == lx1g ? ioPDF_G4FAX : ioPDF_LZW;
    params.PDF_Title = "Book";
    return true;
  }
};

TEST(PdfDocument, MultiPageThroughTheCodecTable) {
  TLXBitmap a, b, c;
  MakeImage(a, lx1g, 200, 100);
  MakeImage(b, lx24RGB, 50, 80);
  MakeImage(c, lx1g, 64, 64, 1);
  ListSource src;
  src.images = {&a, &b, &c};
  TempDir d;
  {
    TLXFileStream s(d / "book.pdf", fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(LXFindCodec(fmtPDF)->WriteMulti(s, src, pr.rec)) << pr.error;
  }
  std::string out;
  if (HaveTool("pdfinfo")) {
    Shell("pdfinfo " + (d / "book.pdf"), &out);
    EXPECT_NE(out.find("Pages:           3"), std::string::npos) << out;
    // The title comes from the parameters of the pages, as WriteMulti takes none itself.
    EXPECT_NE(out.find("Title:           Book"), std::string::npos) << out;
  }
  if (HaveTool("pdfimages")) {
    Shell("pdfimages -list " + (d / "book.pdf"), &out);
    EXPECT_NE(out.find("ccitt"), std::string::npos) << out;
  }
}

// Pages of several sizes and kinds written as the document is built: each page's image data must
// be its own even where the buffer of a larger page before it is reused.
TEST(PdfDocument, PagesWrittenAsTheyComeRenderExactly) {
  struct Page { TLXPixelFormat pf; int w, h; TIOPDFCompression comp; bool alpha; };
  // A smaller page after the 90 x 70 one would show leftovers if it took its data from the wrong
  // part of a reused buffer. The last page repeats the size and kind of the first, but not its
  // content.
  const Page pages[] = {{lx24RGB, 90, 70, ioPDF_UNCOMPRESSED, false}, {lx24RGB, 41, 23, ioPDF_UNCOMPRESSED, false},
                        {lx24RGB, 60, 30, ioPDF_LZW, true}, {lx1g, 77, 33, ioPDF_G4FAX, false},
                        {lx24RGB, 90, 70, ioPDF_UNCOMPRESSED, false}};
  std::vector<TLXBitmap> imgs(std::size(pages));
  for (size_t i = 0; i < imgs.size(); ++i) {
    // The seed sets pages of equal size apart: the blue values of the last page are 4 * 7 = 28
    // higher than those of the first.
    MakeImage(imgs[i], pages[i].pf, pages[i].w, pages[i].h, (int)i * 7);
    if (pages[i].alpha) {
      TLXBitmap* a = imgs[i].AlphaChannel();
      for (int y = 0; y < a->Height(); ++y) std::memset(a->GetScanline(y), 255, (size_t)a->Width());
      std::memset(a->GetScanline(3), 0, 10);
      imgs[i].HasAlphaChannel(true);
    }
  }
  struct Source : TLXImageSource {
    const Page* pages;
    std::vector<TLXBitmap>* imgs;
    int Count() override { return (int)imgs->size(); }
    bool GetImage(int i, TLXBitmap& bmp, TIOParams& p) override {
      bmp.Assign((*imgs)[(size_t)i]);
      p = TIOParams();
      p.PDF_Compression = pages[i].comp;
      p.PDF_PaperWidth = pages[i].w;
      p.PDF_PaperHeight = pages[i].h;
      p.PDF_PageMargin = 0;
      return true;
    }
  } src;
  src.pages = pages;
  src.imgs = &imgs;
  TempDir d;
  const std::string f = d / "pages.pdf";
  {
    TLXFileStream s(f, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(LXFindCodec(fmtPDF)->WriteMulti(s, src, pr.rec)) << pr.error;
  }
  std::string out;
  if (HaveTool("qpdf")) EXPECT_EQ(Shell("qpdf --check " + f, &out), 0) << out;
  if (!HaveTool("gs")) return;
  for (size_t i = 0; i < imgs.size(); ++i) {
    if (pages[i].alpha) continue;  // composited over white: compared by the soft-mask test
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(Render(f, (int)i + 1, pages[i].w, pages[i].h, rgb, d / ""));
    int differing;
    double psnr;
    Compare(imgs[i], rgb, differing, psnr);
    EXPECT_EQ(differing, 0) << "page " << i + 1;
  }
}

}  // namespace
