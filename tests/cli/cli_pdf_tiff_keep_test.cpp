// lumivex convert TIFF -> PDF keeps strips as the file codes them (CCITT, Deflate, LZW, JPEG)
// where a PDF reader shows them alike, and decodes the rest; either way the document renders
// as the source reads in ImageMagick.
#include "test_tools.h"
#include <gtest/gtest.h>
#include <sstream>

using namespace lxtest;

namespace {

int lumivex(const std::string& args) {
  int st = 0;
  Shell(std::string(LUMIVEX_CLI) + " " + args + " >/dev/null 2>&1", &st);
  return st;
}

// The /Filter names of the document's images, one per image in order, "-" for none; read with
// qpdf from the objects pdfimages lists.
std::vector<std::string> filters(const std::string& pdf) {
  std::vector<std::string> out;
  std::istringstream in(Shell("pdfimages -list " + Q(pdf)));
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    std::string col, id;
    for (int k = 0; k < 11 && f >> col; ++k)
      if (k == 10) id = col;
    const std::string dict = Shell("qpdf --show-object=" + id + " " + Q(pdf) + " 2>/dev/null");
    const size_t at = dict.find("/Filter /");
    out.push_back(at == std::string::npos ? "-" : dict.substr(at + 9, dict.find_first_of(" />", at + 9) - at - 9));
  }
  return out;
}

// Pixels differing between ImageMagick's reading of the source and a renderer's page at one
// pixel per point (fuzz in percent).
long renderDiff(const std::string& src, const std::string& pdf, const std::string& renderer, const TempDir& t,
                int fuzz) {
  const std::string ref = t.File("ref.png"), got = t.File("got.png");
  Shell("convert " + Q(src + "[0]") + " -background white -flatten -alpha off " + Q(ref));
  if (renderer == "gs")
    Shell("gs -q -sDEVICE=png16m -r72 -dNOPAUSE -dBATCH -o " + Q(got) + " " + Q(pdf) + " 2>/dev/null");
  else
    Shell("pdftocairo -png -r 72 -singlefile " + Q(pdf) + " " + Q(t.File("got")));
  const std::string ae = Shell("compare -metric AE -fuzz " + std::to_string(fuzz) + "% " + Q(ref) + " " + Q(got) +
                               " null: 2>&1");
  char* end = nullptr;
  const double v = std::strtod(ae.c_str(), &end);
  return end == ae.c_str() ? -1 : (long)v;
}

struct Case {
  std::string name;     // for messages
  std::string source;   // made below, or a corpus file
  std::string tiffcp;   // tiffcp options making the input from the source; empty: the source as it is
  std::string options;  // more lumivex options
  std::vector<std::string> filters;  // expected, per image
  bool lossy = false;
  bool render = true;  // false where ImageMagick's reading is not the reference
};

TEST(CliPdfTiffKeep, StripsGoInAsCodedWhereReadersShowThemAlike) {
  for (const char* tool : {"tiffcp", "qpdf", "pdfimages", "pdftocairo", "gs", "convert", "compare"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  TempDir t;
  const std::string photo = CorpusPath("jpeg/flower_exif.jpg");
  // 96 x 72 pictures: colour, grey, bilevel called white-is-zero and black-is-zero, colour with alpha.
  Shell("convert " + Q(photo) + " -resize 96x72! -depth 8 -type TrueColor -compress none " + Q(t / "rgb.tif"));
  Shell("convert " + Q(photo) + " -resize 96x72! -colorspace Gray -depth 8 -type Grayscale -compress none " + Q(t / "grey.tif"));
  Shell("convert " + Q(photo) + " -resize 93x72! -monochrome -type Bilevel -depth 1 -compress none -define tiff:photometric=min-is-white " + Q(t / "white0.tif"));
  Shell("convert " + Q(photo) + " -resize 93x72! -monochrome -type Bilevel -depth 1 -compress none -define tiff:photometric=min-is-black " + Q(t / "black0.tif"));
  Shell("convert " + Q(photo) + " -resize 96x72! -depth 8 -alpha set -channel A -evaluate set 60% -compress none " + Q(t / "rgba.tif"));
  auto times = [](const std::string& f, int n) { return std::vector<std::string>((size_t)n, f); };
  const std::vector<Case> cases = {
      {"LZW", "rgb.tif", "-c lzw -r 72", "", {"LZWDecode"}},
      {"LZW, predictor, strips of 7 rows", "rgb.tif", "-c lzw:2 -r 7", "", times("LZWDecode", 11)},
      {"LZW asked by name", "rgb.tif", "-c lzw:2 -r 36", "--compression lzw", times("LZWDecode", 2)},
      {"Deflate", "rgb.tif", "-c zip -r 72", "", {"FlateDecode"}},
      {"Deflate, predictor, strips of 16 rows", "rgb.tif", "-c zip:2 -r 16", "", times("FlateDecode", 5)},
      {"grey Deflate, predictor", "grey.tif", "-c zip:2 -r 5", "", times("FlateDecode", 15)},
      {"grey LZW", "grey.tif", "-c lzw -r 72", "", {"LZWDecode"}},
      {"bilevel Deflate, white is zero", "white0.tif", "-c zip -r 72", "", {"FlateDecode"}},
      {"bilevel LZW, black is zero", "black0.tif", "-c lzw -r 10", "", times("LZWDecode", 8)},
      {"G4", "white0.tif", "-c g4 -r 72", "", {"CCITTFaxDecode"}},
      {"G4 asked by name", "white0.tif", "-c g4 -r 72", "--compression g4", {"CCITTFaxDecode"}},
      {"G4, strips of 10 rows", "white0.tif", "-c g4 -r 10", "", times("CCITTFaxDecode", 8)},
      {"G4, black is zero", "black0.tif", "-c g4 -r 72", "", {"CCITTFaxDecode"}},
      {"G4, fill order 2", "white0.tif", "-c g4 -f lsb2msb -r 30", "", times("CCITTFaxDecode", 3)},
      {"G3 1-D", "white0.tif", "-c g3:1d -r 40", "", times("CCITTFaxDecode", 2)},
      {"G3 2-D", "white0.tif", "-c g3:2d -r 72", "", {"CCITTFaxDecode"}},
      {"G3 2-D with fill bits, fill order 2", "black0.tif", "-c g3:2d:fill -f lsb2msb -r 72", "", {"CCITTFaxDecode"}},
      {"JPEG, YCbCr strips", "rgb.tif", "-c jpeg -r 16", "", times("DCTDecode", 5), true},
      {"grey JPEG", "grey.tif", "-c jpeg -r 72", "", {"DCTDecode"}, true},
      // Decoded: what a reader of the PDF would show otherwise, or what the save changes.
      {"JPEG stored as RGB", "rgb.tif", "-c jpeg:r -r 72", "", {"-"}, true},
      {"separate planes", "rgb.tif", "-c lzw -p separate -r 72", "", {"-"}},
      {"tiles", "rgb.tif", "-c zip -t -w 32 -l 32", "", {"-"}},
      {"alpha (composited over white: rounding)", "rgba.tif", "-c lzw -r 72", "", {"-", "-"}, true},
      {"LZW, fill order 2", "rgb.tif", "-c lzw -f lsb2msb -r 72", "", {"-"}},
      {"Deflate, LZW asked", "rgb.tif", "-c zip -r 7", "--compression lzw", {"LZWDecode"}},
      {"LZW, none asked", "rgb.tif", "-c lzw -r 7", "--compression none", {"-"}},
      {"G4, G3 asked", "white0.tif", "-c g4 -r 10", "--compression g3", {"CCITTFaxDecode"}},
      // Corpus files.
      {"G4 black is zero", "@tiff/fax4_minisblack.tiff", "", "", {"CCITTFaxDecode"}},
      // Its 63 strips are decoded (libtiff gives up on each strip's first row) and coded again as one.
      {"G3 rows without EOL", "@tiff/testfax3_bug54_1dnoEOL.tif", "", "", {"CCITTFaxDecode"}, false, false},
      // Runs of no length, which libtiff keeps in the reference row and PDF readers drop: decoded.
      {"G4 read alike only by lenient decoders", "@tiff/testfax4.tiff", "", "", {"CCITTFaxDecode"}},
      {"LZW predictor, 21-row strips", "@tiff/hopper_lzw_predictor.tif", "", "", times("LZWDecode", 7)},
      {"bilevel Deflate", "@tiff/bitmap-zip-pc.tif", "", "", {"FlateDecode"}},
      {"Deflate, extra data after the last strip", "@tiff/deflate-last-strip-extra-data.tiff", "", "", times("FlateDecode", 32)},
      {"JPEG 2x2 subsampling", "@tiff/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", "", "", times("DCTDecode", 23), true},
      {"grey JPEG document", "@tiff/doc-jpeg-gray-2pages.tiff", "", "", {"DCTDecode"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = c.source[0] == '@' ? CorpusPath(c.source.substr(1)) : t / c.source;
    if (!c.tiffcp.empty()) {
      const std::string made = t / "in.tif";
      int st = 0;
      Shell("rm -f " + Q(made) + " && tiffcp " + c.tiffcp + " " + Q(in) + " " + Q(made), &st);
      ASSERT_EQ(st, 0);
      in = made;
    }
    const std::string size = Shell("identify -format '%wx%h\\n' " + Q(in + "[0]") + " 2>/dev/null | head -1");
    const long pixels = std::atol(size.c_str()) * std::atol(size.c_str() + size.find('x') + 1);
    const std::string pdf = t / "out.pdf";
    Shell("rm -f " + Q(pdf));
    ASSERT_EQ(lumivex("convert " + Q(in) + " --frames 0 " + c.options + " --paper " + size.substr(0, size.size() - 1) +
                      " -o " + Q(pdf)),
              0);
    int st = 0;
    Shell("qpdf --check " + Q(pdf), &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(filters(pdf), c.filters);
    // Lossless data render pixel for pixel as the source; JPEG within its decoders' rounding.
    for (const char* r : {"gs", "cairo"}) {
      if (!c.render) break;
      const long diff = renderDiff(in, pdf, r, t, c.lossy ? 6 : 0);
      EXPECT_GE(diff, 0) << r;
      if (c.lossy) EXPECT_LE(diff, pixels / 50) << r;
      else EXPECT_EQ(diff, 0) << r;
    }
  }
}

}  // namespace
