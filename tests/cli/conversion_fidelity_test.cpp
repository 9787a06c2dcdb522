// Conversions that lose nothing: every lossless corpus file converted to PNG, TIFF and BMP (and
// to GIF and PCX when its colours fit a palette) reads back, in independent tools, with the
// pixels it had. Palettes of 1, 2 and 4 bits keep their colours, and re-saved GIFs keep every
// composed frame.
#include "test_tools.h"
#include <cstdlib>
#include <sstream>
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

std::string lumivex(const std::string& args, int* st) {
  return Shell(std::string(LUMIVEX_CLI) + " " + args + " 2>&1", st);
}

// ImageMagick's count of differing pixels (the count goes to stderr; status is not the result).
std::string differing(const std::string& a, const std::string& b, const std::string& fuzz = "") {
  return Shell("compare -metric AE " + (fuzz.empty() ? "" : "-fuzz " + fuzz + " ") + Q(a) + " " + Q(b) + " null: 2>&1");
}

struct Source {
  const char* file;
  bool palette;      // ≤ 256 colours, opaque: also GIF and PCX
  const char* fuzz;  // deep sources against our 8-bit reading
};

TEST(ConversionFidelity, LosslessFilesKeepTheirPixelsInEveryTarget) {
  if (!HaveTool("compare") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  const std::vector<Source> sources = {
      {"bmp/g/pal1bg.bmp", true, ""},            // 1-bit palette of two colours, neither black nor white
      {"bmp/q/pal1p1.bmp", true, ""},            // 1-bit palette of one colour
      {"bmp/g/pal4.bmp", true, ""},
      {"bmp/g/pal8.bmp", true, ""},
      {"bmp/g/rgb24.bmp", false, ""},
      {"png/pngsuite/basn3p01.png", true, ""},   // 1-, 2- and 4-bit palettes
      {"png/pngsuite/basn3p02.png", true, ""},
      {"png/pngsuite/basn3p04.png", true, ""},
      {"png/pngsuite/basn0g02.png", true, ""},   // 2-bit gray
      {"png/pngsuite/basn0g16.png", false, "0.5%"},
      {"png/pngsuite/basn2c16.png", false, "0.5%"},
      {"png/pngsuite/basn6a08.png", false, ""},  // alpha
      {"tiff/flower-palette-02.tif", true, "0.5%"},  // 16-bit colour map
      {"tiff/flower-minisblack-04.tif", true, ""},
      {"tiff/flower-rgb-contig-16.tif", false, "0.5%"},
      {"tiff/12bit.cropped.tif", true, "0.5%"},
      {"ico/hopper_mask.ico", false, ""},        // 1-bit image with a mask
      {"gif/animated-red-blue.gif", true, ""},
  };
  TempDir t;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.file);
    const std::string src = CorpusPath(s.file), ref = t.File("ref.png");
    int st = 0;
    std::string out = lumivex("convert " + Q(src) + " --frames 0 -o " + Q(ref), &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(differing(src + "[0]", ref, s.fuzz), "0");
    std::vector<std::string> targets = {"tif", "bmp"};
    if (s.palette) targets.insert(targets.end(), {"gif", "pcx"});
    for (const std::string& ext : targets) {
      SCOPED_TRACE(ext);
      const std::string o = t.File("out." + ext);
      out = lumivex("convert " + Q(src) + " --frames 0 -o " + Q(o), &st);
      ASSERT_EQ(st, 0) << out;
      std::string readable = o;
      if (ext == "pcx") {
        // ImageMagick mis-reads 1-bit and 16-colour PCX; netpbm reads run-length PCX right.
        readable = t.File("pcx.ppm");
        ASSERT_EQ(Shell("pcxtoppm " + Q(o) + " > " + Q(readable) + " 2>/dev/null; printf %s $?"), "0");
      }
      EXPECT_EQ(differing(ref, readable), "0");
    }
  }
}

// The colour map of a palette file as ImageMagick lists it (identify -verbose), in entry order.
std::vector<std::string> colourMap(const std::string& f) {
  std::vector<std::string> v;
  const std::string out = Shell("identify -verbose " + Q(f) + " 2>/dev/null");
  const size_t at = out.find("  Colormap:\n");
  if (at == std::string::npos) return v;
  std::istringstream in(out.substr(at + 12));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string index, colour;
    if (!(l >> index >> colour) || index.empty() || index.back() != ':') break;
    v.push_back(colour);
  }
  return v;
}

// A palette image converted to another palette format keeps its colour table, entries in their
// order, instead of a table built anew from the colours in the order they appear.
TEST(ConversionFidelity, PaletteToPaletteKeepsTheColourTable) {
  if (!HaveTool("identify") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  TempDir t;
  for (const char* f : {"png/pngsuite/basn3p04.png", "bmp/g/pal4.bmp", "bmp/g/pal8.bmp", "gif/fire.gif", "pcx/cga_tst1.pcx"}) {
    SCOPED_TRACE(f);
    const std::string src = CorpusPath(f);
    const auto want = colourMap(src);
    ASSERT_GT(want.size(), 2u);
    for (const char* ext : {"gif", "png", "tif", "bmp", "pcx"}) {
      SCOPED_TRACE(ext);
      const std::string o = t.File(std::string("pal.") + ext);
      int st = 0;
      const std::string out = lumivex("convert " + Q(src) + " --frames 0 -o " + Q(o), &st);
      ASSERT_EQ(st, 0) << out;
      auto got = colourMap(o);
      // Unused entries past the last used one may be left out.
      const size_t n = std::min(want.size(), got.size());
      EXPECT_GE(n + 1, want.size());
      got.resize(n);
      EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.begin() + (ptrdiff_t)n));
      std::string readable = o;
      if (std::string(ext) == "pcx") {
        readable = t.File("pal.ppm");
        Shell("pcxtoppm " + Q(o) + " > " + Q(readable) + " 2>/dev/null");
      }
      EXPECT_EQ(differing(src + "[0]", readable), "0");
    }
  }
}

TEST(ConversionFidelity, DepthsPcxCannotStoreAreConverted) {
  // Depths that PCX cannot hold (7-bit GIF tables, 2-bit PNG, 12- and 16-bit samples) are
  // written as a depth it can, with the same pixels.
  if (!HaveTool("compare") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  TempDir t;
  for (const char* f : {"png/pngsuite/basn0g02.png", "png/pngsuite/basn0g16.png", "tiff/12bit.cropped.tif",
                        "tiff/flower-rgb-contig-16.tif", "gif/muybridge.gif"}) {
    SCOPED_TRACE(f);
    int st = 0;
    const std::string ref = t.File("r.png"), o = t.File("o.pcx"), ppm = t.File("o.ppm");
    ASSERT_EQ((lumivex("convert " + Q(CorpusPath(f)) + " --frames 0 -o " + Q(ref), &st), st), 0);
    const std::string out = lumivex("convert " + Q(CorpusPath(f)) + " --frames 0 -o " + Q(o), &st);
    ASSERT_EQ(st, 0) << out;
    Shell("pcxtoppm " + Q(o) + " > " + Q(ppm));
    EXPECT_EQ(differing(ref, ppm), "0");
  }
}

TEST(ConversionFidelity, ResavedGifKeepsEveryComposedFrame) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  TempDir t;
  // Frames with small local tables composed over fuller ones, every disposal, transparency.
  for (const char* f : {"gif/animated-loop-3.gif", "gif/animated-red-blue.gif", "gif/any-disposal.gif", "gif/cogs.gif",
                        "gif/dispose_bgnd_transparency.gif", "gif/dispose_prev.gif", "gif/mixed-disposal.gif",
                        "gif/muybridge.gif", "gif/palette_not_needed_for_second_frame.gif", "gif/welcome2.gif",
                        "gif/transparent_dispose.gif", "gif/fire.gif"}) {
    SCOPED_TRACE(f);
    const std::string o = t.File("re.gif");
    int st = 0;
    const std::string out = lumivex("convert " + Q(CorpusPath(f)) + " -o " + Q(o), &st);
    ASSERT_EQ(st, 0) << out;
    auto a = MagickFrames(CorpusPath(f), true), b = MagickFrames(o, true);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(CountDiff(a[i], b[i]), 0) << "frame " << i;
  }
}

// ImageMagick's normalized RMSE of two files (0..1).
double rmse(const std::string& a, const std::string& b) {
  const std::string out = Shell("compare -metric RMSE " + Q(a) + " " + Q(b) + " null: 2>&1");
  const size_t open = out.find('(');
  return open == std::string::npos ? 1.0 : std::atof(out.c_str() + open + 1);
}

TEST(ConversionFidelity, RgbAndCmykJpegsCarryNoJfifAndReadBackRight) {
  if (!HaveTool("convert") || !HaveTool("djpeg") || !HaveTool("exiftool")) GTEST_SKIP() << "tools missing";
  TempDir t;
  const std::string src = t.File("rg.png");
  ASSERT_EQ(Shell("convert -size 64x32 xc:red -fill 'rgb(0,255,0)' -draw 'rectangle 32,0 63,31' " + Q(src) + " && echo ok"), "ok\n");
  int st = 0;
  // Written in RGB, then re-saved with no option (the colour space read is kept).
  const std::string rgb = t.File("rgb.jpg"), again = t.File("again.jpg"), back = t.File("back.png");
  ASSERT_EQ((lumivex("convert " + Q(src) + " -o " + Q(rgb) + " --jpeg-colorspace rgb --quality 95", &st), st), 0);
  ASSERT_EQ((lumivex("convert " + Q(rgb) + " -o " + Q(again), &st), st), 0);
  for (const std::string& f : {rgb, again}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(Shell("exiftool -s -s -s -JFIFVersion " + Q(f)), "");
    EXPECT_EQ(Shell("exiftool -s -s -s -ColorTransform " + Q(f)), "Unknown (RGB or CMYK)\n");
    const std::string dj = t.File("dj.ppm");
    Shell("djpeg -pnm " + Q(f) + " > " + Q(dj));
    EXPECT_LT(rmse(src, dj), 0.02);
    EXPECT_LT(rmse(src, f), 0.02);
    ASSERT_EQ((lumivex("convert " + Q(f) + " -o " + Q(back), &st), st), 0);
    EXPECT_LT(rmse(src, back), 0.02);
  }
  // CMYK read natively and written as CMYK keeps its inks: no round trip through RGB.
  for (const char* f : {"jpeg/Channel_digital_image_CMYK_color_no_profile.jpg", "jpeg/pil_sample_ycck_adobe.jpg"}) {
    SCOPED_TRACE(f);
    const std::string out = t.File("cmyk.jpg");
    ASSERT_EQ((lumivex("convert --native " + Q(CorpusPath(f)) + " -o " + Q(out) + " --quality 100 --subsampling 444", &st), st), 0);
    EXPECT_EQ(Shell("identify -format %[colorspace] " + Q(out)), "CMYK");
    EXPECT_EQ(Shell("exiftool -s -s -s -JFIFVersion " + Q(out)), "");
    EXPECT_LT(rmse(CorpusPath(f), out), 0.005);
  }
}

TEST(ConversionFidelity, NativeDicomResaveKeepsStoredValues) {
  // Read with --native and saved in a lossless syntax, the stored values, their bits and sign,
  // the rescale and the window are those of the source, by gdcm's and dcmtk's reading.
  if (!HaveTool("gdcmconv") || !HaveTool("gdcmraw") || !HaveTool("dcmdump")) GTEST_SKIP() << "gdcm or dcmtk missing";
  TempDir t;
  auto storedBytes = [&](const std::string& f) {
    const std::string plain = t.File("plain.dcm"), raw = t.File("pixels.raw");
    Shell("gdcmconv --raw " + Q(f) + " " + Q(plain) + " && gdcmraw -i " + Q(plain) + " -o " + Q(raw) + " -t 7fe0,0010");
    return ReadBytes(raw);
  };
  auto element = [&](const std::string& f, const char* tag) {
    std::string line = Shell("dcmdump +P " + std::string(tag) + " " + Q(f) + " 2>/dev/null | head -1");
    const size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
  };
  // Signed 16-bit CT with a rescale; 12-bit MR with two windows; 10 frames of 12-bit MR.
  for (const char* f : {"dicom/CT_small.dcm", "dicom/MR-SIEMENS-DICOM-WithOverlays.dcm", "dicom/emri_small_RLE.dcm"}) {
    const std::vector<uint8_t> source = storedBytes(CorpusPath(f));
    ASSERT_FALSE(source.empty()) << f;
    for (const char* syntax : {"explicit", "rle", "j2k-lossless"}) {
      SCOPED_TRACE(std::string(f) + " as " + syntax);
      const std::string out = t.File("native.dcm");
      int st = 0;
      const std::string msg = lumivex("convert --native " + Q(CorpusPath(f)) + " -o " + Q(out) + " --compression " + syntax, &st);
      ASSERT_EQ(st, 0) << msg;
      EXPECT_TRUE(storedBytes(out) == source);
      for (const char* tag : {"0028,0101", "0028,0102", "0028,0103", "0028,1050", "0028,1051", "0028,1052", "0028,1053"})
        EXPECT_EQ(element(out, tag), element(CorpusPath(f), tag)) << tag;
    }
  }
}

TEST(ConversionFidelity, NativeSixteenBitSamplesSurvivePngAndTiff) {
  if (!HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  TempDir t;
  for (const char* f : {"png/pngsuite/basn0g16.png", "png/pngsuite/basn2c16.png", "png/pngsuite/basi2c16.png",
                        "tiff/flower-minisblack-16.tif", "tiff/flower-rgb-contig-16.tif"}) {
    for (const char* ext : {"png", "tif"}) {
      SCOPED_TRACE(std::string(f) + " to " + ext);
      const std::string out = t.File(std::string("deep.") + ext);
      int st = 0;
      const std::string msg = lumivex("convert --native " + Q(CorpusPath(f)) + " -o " + Q(out), &st);
      ASSERT_EQ(st, 0) << msg;
      EXPECT_EQ(Shell("identify -format %z " + Q(out)), "16");
      EXPECT_EQ(differing(CorpusPath(f), out), "0");
    }
  }
}

TEST(ConversionFidelity, ColorsOptionWritesExactlyThatManyColours) {
  if (!HaveTool("identify") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  TempDir t;
  const std::string photo = CorpusPath("bench/harvesters.png");
  for (int n : {2, 5, 16, 200}) {
    for (const char* ext : {"png", "tif", "gif", "bmp", "pcx"}) {
      SCOPED_TRACE(std::to_string(n) + " colours as " + ext);
      const std::string out = t.File(std::string("q.") + ext);
      int st = 0;
      const std::string msg = lumivex("convert " + Q(photo) + " -o " + Q(out) + " --colors " + std::to_string(n), &st);
      ASSERT_EQ(st, 0) << msg;
      std::string readable = out;
      if (std::string(ext) == "pcx") Shell("pcxtoppm " + Q(out) + " > " + Q(readable = t.File("q.ppm")));
      EXPECT_EQ(Shell("identify -format %k " + Q(readable)), std::to_string(n));
    }
  }
}

// Reductions of a photograph to a palette (--colors N, --pixel-format lx8p) come out at least as
// close to it as ImageMagick's undithered -colors N: one palette builder serves both, and the
// palette writers.
TEST(ConversionFidelity, PaletteReductionsAreAtLeastAsGoodAsImageMagicks) {
  if (!HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  TempDir t;
  const std::string photo = CorpusPath("bench/harvesters.png");
  auto psnr = [&](const std::string& f) {
    return std::atof(Shell("compare -metric PSNR " + Q(photo) + " " + Q(f) + " null: 2>&1").c_str());
  };
  struct Case { const char* ours; int colours; };
  for (const Case c : {Case{"--colors 256", 256}, Case{"--pixel-format lx8p", 256}, Case{"--colors 16", 16}}) {
    SCOPED_TRACE(c.ours);
    const std::string im = t.File("im.png"), ours = t.File("ours.png");
    Shell("convert " + Q(photo) + " +dither -colors " + std::to_string(c.colours) + " " + Q(im));
    int st = 0;
    const std::string out = lumivex("convert " + Q(photo) + " " + c.ours + " -o " + Q(ours), &st);
    ASSERT_EQ(st, 0) << out;
    const double reference = psnr(im), got = psnr(ours);
    ASSERT_GT(reference, 10);
    EXPECT_GE(got, reference) << got << " dB against ImageMagick's " << reference;
  }
}

}  // namespace
