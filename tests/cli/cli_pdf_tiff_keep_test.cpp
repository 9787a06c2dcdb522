// lumivex convert TIFF -> PDF keeps strips as the file codes them (CCITT, Deflate, LZW, JPEG)
// where a PDF reader shows them alike, and decodes the rest; either way the document renders
// as the source reads in ImageMagick.
#include "test_tools.h"
#include <gtest/gtest.h>
#include <algorithm>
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

// Pixels differing between ImageMagick's reading of the source (ref.ppm, made by the caller) and a
// renderer's page at one pixel per point (fuzz in percent). Uncompressed images: PNG coding would
// take most of the time.
long renderDiff(const std::string& pdf, const std::string& renderer, const TempDir& t, int fuzz) {
  std::string got;
  if (renderer == "gs") {
    got = t.File("got.ppm");
    Shell("gs -q -sDEVICE=ppmraw -r72 -dNOPAUSE -dBATCH -o " + Q(got) + " " + Q(pdf) + " 2>/dev/null");
  } else {
    got = t.File("got.tif");
    Shell("pdftocairo -tiff -r 72 -singlefile " + Q(pdf) + " " + Q(t.File("got")));
  }
  const std::string ae = Shell("compare -metric AE -fuzz " + std::to_string(fuzz) + "% " + Q(t.File("ref.ppm")) + " " +
                               Q(got) + " null: 2>&1");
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
  int kept = 0;
  bool lossy = false;
  bool render = true;  // false where ImageMagick's reading is not the reference
};

// The inputs a case names: 96 x 72 pictures made from a photograph (colour, grey, bilevel called
// white-is-zero and black-is-zero, colour with alpha), or corpus files ("@folder/name").
class CliPdfTiffKeep : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"tiffcp", "qpdf", "pdfimages", "pdftocairo", "gs", "convert", "compare"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    const std::string photo = CorpusPath("jpeg/flower_exif.jpg");
    Shell("convert " + Q(photo) + " -resize 96x72! -depth 8 -type TrueColor -compress none " + Q(t / "rgb.tif"));
    Shell("convert " + Q(photo) + " -resize 96x72! -colorspace Gray -depth 8 -type Grayscale -compress none " + Q(t / "grey.tif"));
    Shell("convert " + Q(photo) + " -resize 93x72! -monochrome -type Bilevel -depth 1 -compress none -define tiff:photometric=min-is-white " + Q(t / "white0.tif"));
    Shell("convert " + Q(photo) + " -resize 93x72! -monochrome -type Bilevel -depth 1 -compress none -define tiff:photometric=min-is-black " + Q(t / "black0.tif"));
    Shell("convert " + Q(photo) + " -resize 96x72! -depth 8 -alpha set -channel A -evaluate set 60% -compress none " + Q(t / "rgba.tif"));
  }
  void Run(const std::vector<Case>& cases);
  TempDir t;
};

// kept: 1 when the first image's data must be the input's own bytes, -1 when they must not be.
void CliPdfTiffKeep::Run(const std::vector<Case>& cases) {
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
    if (c.kept) {
      const std::string id = Shell("pdfimages -list " + Q(pdf) + " | awk 'NR==3{print $11}'");
      Shell("qpdf --show-object=" + id.substr(0, id.size() - 1) + " --raw-stream-data " + Q(pdf) + " > " +
            Q(t / "stream.bin"));
      const auto img = ReadBytes(t / "stream.bin"), file = ReadBytes(in);
      const bool found = !img.empty() && std::search(file.begin(), file.end(), img.begin(), img.end()) != file.end();
      EXPECT_EQ(found, c.kept > 0) << img.size() << " bytes";
    }
    // Lossless data render pixel for pixel as the source; JPEG within its decoders' rounding.
    if (!c.render) continue;
    Shell("convert " + Q(in + "[0]") + " -background white -flatten -alpha off " + Q(t / "ref.ppm") + " 2>/dev/null");
    for (const char* r : {"gs", "cairo"}) {
      const long diff = renderDiff(pdf, r, t, c.lossy ? 6 : 0);
      EXPECT_GE(diff, 0) << r;
      if (c.lossy) EXPECT_LE(diff, pixels / 50) << r;
      else EXPECT_EQ(diff, 0) << r;
    }
  }
}

TEST_F(CliPdfTiffKeep, StripsThatReadersShowAlikeGoInAsCoded) {
  Run({
      {"LZW", "rgb.tif", "-c lzw -r 72", "", {"LZWDecode"}, 1},
      {"LZW, predictor, strips of 7 rows joined", "rgb.tif", "-c lzw:2 -r 7", "", {"LZWDecode"}},
      {"LZW, one row a strip, joined", "grey.tif", "-c lzw -r 1", "", {"LZWDecode"}},
      {"LZW asked by name", "rgb.tif", "-c lzw:2 -r 36", "--compression lzw", {"LZWDecode"}},
      {"Deflate", "rgb.tif", "-c zip -r 72", "", {"FlateDecode"}, 1},
      {"Deflate, predictor, strips of 16 rows joined", "rgb.tif", "-c zip:2 -r 16", "", {"FlateDecode"}},
      {"grey Deflate, predictor, strips of 5 rows", "grey.tif", "-c zip:2 -r 5", "", {"FlateDecode"}},
      {"grey LZW", "grey.tif", "-c lzw -r 72", "", {"LZWDecode"}, 1},
      {"bilevel Deflate, white is zero", "white0.tif", "-c zip -r 72", "", {"FlateDecode"}, 1},
      {"bilevel LZW, black is zero, strips", "black0.tif", "-c lzw -r 10", "", {"LZWDecode"}},
      {"G4", "white0.tif", "-c g4 -r 72", "", {"CCITTFaxDecode"}, 1},
      {"G4 asked by name", "white0.tif", "-c g4 -r 72", "--compression g4", {"CCITTFaxDecode"}, 1},
      {"G4, black is zero", "black0.tif", "-c g4 -r 72", "", {"CCITTFaxDecode"}, 1},
      {"G4, fill order 2", "white0.tif", "-c g4 -f lsb2msb -r 72", "", {"CCITTFaxDecode"}, -1},
      {"G3 1-D", "white0.tif", "-c g3:1d -r 72", "", {"CCITTFaxDecode"}, 1},
      {"G3 2-D", "white0.tif", "-c g3:2d -r 72", "", {"CCITTFaxDecode"}, 1},
      {"G3 2-D with fill bits, fill order 2", "black0.tif", "-c g3:2d:fill -f lsb2msb -r 72", "", {"CCITTFaxDecode"}},
      {"grey JPEG", "grey.tif", "-c jpeg -r 72", "", {"DCTDecode"}, 0, true},
      {"JPEG, YCbCr", "rgb.tif", "-c jpeg -r 72", "", {"DCTDecode"}, 0, true},
      {"JPEG strips of 16 rows joined, a restart interval each", "rgb.tif", "-c jpeg -r 16", "", {"DCTDecode"}, 0, true},
      {"grey JPEG strips of 24 rows joined", "grey.tif", "-c jpeg -r 24", "", {"DCTDecode"}, 0, true},
  });
}

TEST_F(CliPdfTiffKeep, TheRestIsDecoded) {
  Run({
      {"fax strips (coded apart)", "white0.tif", "-c g4 -r 10", "", {"CCITTFaxDecode"}},
      {"JPEG stored as RGB", "rgb.tif", "-c jpeg:r -r 72", "", {"-"}, 0, true},
      {"separate planes", "rgb.tif", "-c lzw -p separate -r 72", "", {"-"}},
      {"tiles", "rgb.tif", "-c zip -t -w 32 -l 32", "", {"-"}},
      {"alpha (composited over white: rounding)", "rgba.tif", "-c lzw -r 72", "", {"-", "-"}, 0, true},
      {"LZW, fill order 2", "rgb.tif", "-c lzw -f lsb2msb -r 72", "", {"-"}},
      {"Deflate, LZW asked", "rgb.tif", "-c zip -r 72", "--compression lzw", {"LZWDecode"}, -1},
      {"LZW, none asked", "rgb.tif", "-c lzw -r 7", "--compression none", {"-"}},
      {"G4, G3 asked", "white0.tif", "-c g4 -r 72", "--compression g3", {"CCITTFaxDecode"}, -1},
  });
}

TEST_F(CliPdfTiffKeep, CorpusFiles) {
  Run({
      {"G4 black is zero", "@tiff/fax4_minisblack.tiff", "", "", {"CCITTFaxDecode"}, 1},
      // Its 63 strips are decoded (libtiff gives up on each strip's first row) and coded again as one.
      {"G3 rows without EOL", "@tiff/testfax3_bug54_1dnoEOL.tif", "", "", {"CCITTFaxDecode"}, 0, false, false},
      // Runs of no length, which libtiff keeps in the reference row and PDF readers drop: decoded.
      {"G4 read alike only by lenient decoders", "@tiff/testfax4.tiff", "", "", {"CCITTFaxDecode"}, -1},
      {"LZW predictor, 21-row strips", "@tiff/hopper_lzw_predictor.tif", "", "", {"LZWDecode"}},
      {"bilevel Deflate", "@tiff/bitmap-zip-pc.tif", "", "", {"FlateDecode"}, 1},
      {"Deflate, extra data after the last strip", "@tiff/deflate-last-strip-extra-data.tiff", "", "", {"FlateDecode"}},
      {"JPEG 2x2 subsampling, strips joined", "@tiff/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", "", "", {"DCTDecode"}, 0, true},
      {"grey JPEG document", "@tiff/doc-jpeg-gray-2pages.tiff", "", "", {"DCTDecode"}, 0, true},
  });
}

}  // namespace
