// Targa, portable pixmaps, wireless bitmaps, Photoshop composites and WebP: files made by
// independent tools decode as those tools decode them, our files are read back by them, and
// damaged or lying files fail fast without crashing.
#include "test_tools.h"
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

const std::string kPhoto = CorpusPath("png/rgb_trns.png");

std::string sh(const std::string& cmd) { return Shell("( " + cmd + " ) 2>&1"); }

// Pixels that differ between two image files, by ImageMagick (-1 when it cannot compare).
long ae(const std::string& a, const std::string& b) {
  const std::string out = sh("compare -metric AE " + Q(a) + " " + Q(b) + " null:");
  try { return std::stol(out); } catch (...) { return -1; }
}

// Our decode of a file (by content), written as PNG for the tools to compare.
bool ours(const std::string& in, const std::string& png, bool native = false) {
  TLumivexIO io;
  if (native) io.Params().NativePixelFormat = true;
  if (!io.LoadFromFile(in)) { ADD_FAILURE() << in << ": " << io.LastError(); return false; }
  if (!io.SaveToFile(png, fmtPNG)) { ADD_FAILURE() << png << ": " << io.LastError(); return false; }
  return true;
}

struct MadeCase {
  const char* name;
  std::string make;    // makes "in.<ext>" from $SRC
  const char* ext;
  std::string oracle;  // decodes in.<ext> to "ref.png" (or ppm/pam); empty: compare with $SRC
  const char* refExt;
};

TEST(PackFormats, FilesOfOtherToolsDecodeAsThoseToolsDecodeThem) {
  const MadeCase cases[] = {
      {"PPM raw", "convert $SRC -alpha off in.ppm", "ppm", "convert in.ppm ref.png", "png"},
      {"PPM plain", "convert $SRC -alpha off -compress none in.ppm", "ppm", "convert in.ppm ref.png", "png"},
      {"PGM raw", "convert $SRC -colorspace gray in.pgm", "pgm", "convert in.pgm ref.png", "png"},
      {"PGM plain", "convert $SRC -colorspace gray -compress none in.pgm", "pgm", "convert in.pgm ref.png", "png"},
      {"PBM raw", "convert $SRC -monochrome in.pbm", "pbm", "convert in.pbm ref.png", "png"},
      {"PBM plain", "convert $SRC -monochrome -compress none in.pbm", "pbm", "convert in.pbm ref.png", "png"},
      {"PPM 16-bit", "convert $SRC -alpha off -depth 16 in.ppm", "ppm", "convert in.ppm -depth 8 ref.png", "png"},
      {"PAM RGBA", "convert $SRC -alpha set -channel A -fx 'i/w' +channel in.pam", "pam", "convert in.pam ref.png", "png"},
      {"PGM maxval 1000", "convert $SRC -colorspace gray in.pgm && pamdepth 1000 in.pgm > in2.pgm && mv in2.pgm in.pgm", "pgm",
       "pamdepth 255 in.pgm > ref.pgm", "pgm"},
      {"Targa RGB RLE", "convert $SRC -alpha off -type TrueColor -compress RLE in.tga", "tga", "tgatoppm in.tga > ref.ppm", "ppm"},
      // ImageMagick 6 turns some Targa files it writes upside down when it reads them: netpbm decodes.
      {"Targa RGBA raw", "convert $SRC -alpha set -channel A -fx 'j/h' +channel -type TrueColorAlpha -compress None in.tga", "tga",
       "tgatoppm -alphaout=a.pgm in.tga > c.ppm && convert c.ppm a.pgm -compose copy-opacity -composite ref.png", "png"},
      {"Targa colour-mapped", "convert $SRC -alpha off in.ppm && pamtotga -cmap in.ppm > in.tga", "tga", "tgatoppm in.tga > ref.ppm", "ppm"},
      {"Targa grey RLE", "convert $SRC -colorspace gray in.pgm && pamtotga -mono in.pgm > in.tga", "tga", "tgatoppm in.tga > ref.ppm", "ppm"},
      {"Targa RGB netpbm", "convert $SRC -alpha off in.ppm && pamtotga -rgb in.ppm > in.tga", "tga", "tgatoppm in.tga > ref.ppm", "ppm"},
      {"WBMP", "convert $SRC -monochrome in.wbmp", "wbmp", "convert in.wbmp ref.png", "png"},
      {"PSD RGB", "convert $SRC -alpha off -type TrueColor in.psd", "psd", "convert 'in.psd[0]' ref.png", "png"},
      // Whole transparency only: how a composite's partial transparency is matted is checked by hand below.
      {"PSD RGBA", "convert $SRC -alpha set -channel A -fx 'i < w / 2 ? 1 : 0' +channel in.psd", "psd", "convert 'in.psd[0]' ref.png", "png"},
      {"PSD grey", "convert $SRC -alpha off -colorspace gray in.psd", "psd", "convert 'in.psd[0]' ref.png", "png"},
      // ImageMagick cannot read the indexed documents it writes: the source is the reference.
      {"PSD indexed", "convert $SRC -alpha off -colors 60 ref.png && convert ref.png in.psd", "psd", "true", "png"},
      {"PSD bitmap", "convert $SRC -alpha off -monochrome in.psd", "psd", "convert 'in.psd[0]' ref.png", "png"},
      {"PSD uncompressed", "convert $SRC -alpha off -type TrueColor -compress none in.psd", "psd", "convert 'in.psd[0]' ref.png", "png"},
      {"PSD CMYK", "convert $SRC -alpha off -colorspace cmyk in.psd", "psd", "convert 'in.psd[0]' -colorspace srgb ref.png", "png"},
      {"HEIC lossy", "convert $SRC -alpha off a.png && heif-enc -q 70 -o in.heic a.png", "heic", "heif-convert in.heic ref.png", "png"},
      {"HEIC alpha", "convert $SRC -alpha set -channel A -fx 'i/w' +channel a.png && heif-enc -q 70 -o in.heic a.png", "heic",
       "heif-convert in.heic ref.png", "png"},
      {"AVIF", "convert $SRC -alpha off a.png && heif-enc -A -q 70 -o in.avif a.png", "avif", "heif-convert in.avif ref.png", "png"},
      {"WebP lossless", "cwebp -quiet -lossless $SRC -o in.webp", "webp", "", "png"},
      {"WebP lossy", "cwebp -quiet -q 70 $SRC -o in.webp", "webp", "dwebp -quiet in.webp -o ref.png", "png"},
      {"WebP lossy alpha", "convert $SRC -alpha set -channel A -fx 'i/w' +channel a.png && cwebp -quiet -q 70 a.png -o in.webp", "webp",
       "dwebp -quiet in.webp -o ref.png", "png"},
  };
  for (const MadeCase& c : cases) {
    TempDir t;
    const std::string in = t.File(std::string("in.") + c.ext), out = t.File("ours.png");
    const std::string cd = "cd " + Q(t.Path()) + " && SRC=" + Q(kPhoto) + " && ";
    sh(cd + c.make);
    ASSERT_TRUE(fs::exists(in)) << c.name << ": the tool made nothing";
    ASSERT_TRUE(ours(in, out)) << c.name;
    std::string ref = kPhoto;
    if (!c.oracle.empty()) {
      sh(cd + c.oracle);
      ref = t.File(std::string("ref.") + c.refExt);
    }
    EXPECT_EQ(ae(out, ref), 0) << c.name;
    // Content detection names the format without the extension's help.
    const std::string bare = t.File("noext");
    fs::copy_file(in, bare);
    TLumivexIO io;
    EXPECT_TRUE(io.LoadFromFile(bare)) << c.name << " by content";
  }
}

TEST(PackFormats, AnimatedWebPFramesAreComposedInOrder) {
  TempDir t;
  const std::string cd = "cd " + Q(t.Path()) + " && ";
  sh(cd + "convert " + Q(kPhoto) + " -alpha off a.png && convert a.png -rotate 90 b.png && convert a.png -negate c.png && "
          "img2webp -lossless a.png -d 100 b.png -d 250 c.png -o anim.webp");
  ASSERT_TRUE(fs::exists(t.File("anim.webp")));
  const char* want[] = {"a.png", "b.png", "c.png"};
  for (int i = 0; i < 3; ++i) {
    TLumivexIO f;
    f.Params().SetImageIndex(i);
    ASSERT_TRUE(f.LoadFromFile(t.File("anim.webp"))) << i;
    EXPECT_EQ(f.Params().ImageCount, 3);
    ASSERT_TRUE(f.SaveToFile(t.File("f.png"), fmtPNG));
    EXPECT_EQ(ae(t.File("f.png"), t.File(want[i])), 0) << "frame " << i;
  }
}

struct WriteCase {
  const char* name;
  const char* ext;
  bool native;      // load the source with its own pixel format (grey stays grey)
  const char* src;  // made from the photo in the folder as src.png
  std::string check;  // reads out.<ext> into chk.<png|ppm|pam>
  const char* chkExt;
  std::string expectHead;  // the file starts so
};

TEST(PackFormats, OurFilesAreReadBackByOtherTools) {
  const WriteCase cases[] = {
      {"PPM", "ppm", false, "convert $SRC -alpha off src.png", "convert out.ppm chk.png", "png", "P6"},
      {"PGM", "pgm", true, "convert $SRC -alpha off -colorspace gray src.png", "convert out.pgm chk.png", "png", "P5"},
      {"PBM", "pbm", true, "convert $SRC -alpha off -monochrome src.png", "pbmtopgm 1 1 out.pbm > chk.pgm", "pgm", "P4"},
      {"PAM RGBA", "pam", false, "convert $SRC -alpha set -channel A -fx 'i/w' +channel src.png", "convert out.pam chk.png", "png", "P7"},
      {"PPM 16-bit", "ppm", true, "convert $SRC -alpha off -depth 16 src.ppm", "convert out.ppm chk.ppm", "ppm", "P6\n64 64\n65535"},
      {"Targa RGB", "tga", false, "convert $SRC -alpha off src.png", "tgatoppm out.tga > chk.ppm", "ppm", ""},
      {"Targa RGBA", "tga", false, "convert $SRC -alpha set -channel A -fx 'i/w' +channel src.png",
       "convert out.tga chk.png", "png", ""},
      {"Targa grey", "tga", true, "convert $SRC -alpha off -colorspace gray src.png", "tgatoppm out.tga > chk.ppm", "ppm", ""},
      {"Targa palette", "tga", true, "convert $SRC -alpha off -colors 40 src.png", "tgatoppm out.tga > chk.ppm", "ppm", ""},
      {"WBMP", "wbmp", true, "convert $SRC -alpha off -monochrome src.png", "convert out.wbmp chk.png", "png", ""},
      {"WebP lossless", "webp", false, "convert $SRC -alpha set -channel A -fx 'i/w' +channel src.png",
       "dwebp -quiet out.webp -o chk.png", "png", "RIFF"},
  };
  for (const WriteCase& c : cases) {
    TempDir t;
    const std::string cd = "cd " + Q(t.Path()) + " && SRC=" + Q(kPhoto) + " && ";
    sh(cd + c.src);
    TLumivexIO io;
    if (c.native) io.Params().NativePixelFormat = true;
    const std::string srcFile = fs::exists(t.File("src.ppm")) ? t.File("src.ppm") : t.File("src.png");
    ASSERT_TRUE(io.LoadFromFile(srcFile)) << c.name;
    const std::string out = t.File(std::string("out.") + c.ext);
    if (std::string(c.ext) == "webp") io.Params().Lossless = true;
    // ".pam" is not among the portable pixmap extensions the registry knows: the format is named.
    ASSERT_TRUE(io.SaveToFile(out, std::string(c.ext) == "pam" ? fmtPXM : TIOFileType(0))) << c.name << ": " << io.LastError();
    if (!c.expectHead.empty()) {
      const auto bytes = ReadBytes(out);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min(bytes.size(), c.expectHead.size())), c.expectHead) << c.name;
    }
    sh(cd + c.check);
    const std::string chk = t.File(std::string("chk.") + c.chkExt);
    ASSERT_TRUE(fs::exists(chk)) << c.name << ": the tool could not read our file";
    EXPECT_EQ(ae(chk, srcFile), 0) << c.name;
  }
}

TEST(PackFormats, HEIFWritesAreReadBackByLibheifsOwnTools) {
  TempDir t;
  const std::string cd = "cd " + Q(t.Path()) + " && ";
  sh(cd + "convert " + Q(kPhoto) + " -alpha set -channel A -fx 'i/w' +channel src.png");
  for (const char* codec : {"hevc", "av1"}) {
    TLumivexIO io;
    ASSERT_TRUE(io.LoadFromFile(t.File("src.png")));
    io.Params().Dict().Insert("HEIF_Codec", codec);
    io.Params().SetImageQuality(0.9);
    const std::string out = t.File(std::string("out_") + codec + ".heif");
    ASSERT_TRUE(io.SaveToFile(out, fmtHEIF)) << codec << ": " << io.LastError();
    const std::string info = sh("heif-info " + Q(out));
    EXPECT_NE(info.find(std::string(codec) == "av1" ? "avif" : "heic"), std::string::npos) << info;
    sh(cd + "heif-convert " + Q(out) + " chk.png >/dev/null");
    const double psnr = std::stod(sh("compare -metric PSNR " + Q(t.File("chk.png")) + " " + Q(t.File("src.png")) + " null:"));
    EXPECT_GT(psnr, 28) << codec;
    // And we read our own file back with its alpha channel.
    TLumivexIO back;
    ASSERT_TRUE(back.LoadFromFile(out));
    EXPECT_TRUE(back.Bitmap().HasAlphaChannel()) << codec;
  }
}

TEST(PackFormats, PDFPagesAreFramesDrawnAsPopplerDrawsThem) {
  TempDir t;
  const std::string cd = "cd " + Q(t.Path()) + " && ";
  sh(cd + "convert " + Q(kPhoto) + " -alpha off a.png && convert a.png -resize 200% b.png && convert a.png -rotate 90 c.png");
  TLumivexIO w;
  for (const char* f : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(w.LoadFromFile(t.File(f)));
  // Three pages by the engine's own writer, then page 2 turned by qpdf.
  sh(cd + std::string(LUMIVEX_CLI_DIR) + "/lumivex convert a.png b.png c.png -o doc.pdf && qpdf doc.pdf --rotate=+90:2 rot.pdf");
  ASSERT_TRUE(fs::exists(t.File("rot.pdf")));
  sh(cd + "pdftoppm -r 150 -png rot.pdf ref");
  for (int i = 0; i < 3; ++i) {
    TLumivexIO io;
    io.Params().SetImageIndex(i);
    ASSERT_TRUE(io.LoadFromFile(t.File("rot.pdf"))) << io.LastError();
    EXPECT_EQ(io.Params().ImageCount, 3);
    ASSERT_TRUE(io.SaveToFile(t.File("p.png"), fmtPNG));
    EXPECT_EQ(ae(t.File("p.png"), t.File("ref-" + std::to_string(i + 1) + ".png")), 0) << "page " << i;
    if (i == 1) EXPECT_GT(io.Bitmap().Width(), io.Bitmap().Height());  // the turned page lies on its side
  }
  // A size hint draws the page to fit the box.
  TLumivexIO small;
  small.Params().LoadToWidth = small.Params().LoadToHeight = 100;
  ASSERT_TRUE(small.LoadFromFile(t.File("rot.pdf")));
  EXPECT_EQ(std::max(small.Bitmap().Width(), small.Bitmap().Height()), 100);
  // A password-protected document says so; a cut one fails without crashing.
  sh(cd + "qpdf --encrypt user owner 256 -- doc.pdf enc.pdf");
  TLumivexIO enc;
  EXPECT_FALSE(enc.LoadFromFile(t.File("enc.pdf")));
  EXPECT_NE(enc.LastError().find("password"), std::string::npos) << enc.LastError();
  auto bytes = ReadBytes(t.File("doc.pdf"));
  bytes.resize(bytes.size() / 3);
  WriteBytes(t.File("cut.pdf"), bytes);
  TLumivexIO cut;
  (void)cut.LoadFromFile(t.File("cut.pdf"));
}

TEST(PackFormats, CameraRawIsDevelopedUprightWithItsCameraNames) {
  TempDir t;
  const std::string cd = "cd " + Q(t.Path()) + " && ";
  // A DNG made by the tests' own writer: a colour-filter mosaic of the photo, turned by its tag.
  sh(cd + "convert " + Q(kPhoto) + " -alpha off -resize 200%x150% src.ppm && python3 " +
     Q(std::string(LUMIVEX_SOURCE_DIR) + "/tests/packformats/make_dng.py") + " src.ppm a.dng 6");
  ASSERT_TRUE(fs::exists(t.File("a.dng")));
  EXPECT_EQ(DetectFileFormat(t.File("a.dng"), 0), fmtRAW);
  TLumivexIO io;
  ASSERT_TRUE(io.LoadFromFile(t.File("a.dng"))) << io.LastError();
  EXPECT_EQ(io.Bitmap().Width(), 96);
  EXPECT_EQ(io.Bitmap().Height(), 128);
  EXPECT_EQ(io.Params().EXIF_Make, "Lumivex");
  EXPECT_EQ(io.Params().EXIF_Model, "Fixture One");
  ASSERT_TRUE(io.SaveToFile(t.File("ours.png"), fmtPNG));
  if (HaveTool("dcraw_emu")) {
    sh(cd + "dcraw_emu -T a.dng");
    const double psnr = std::stod(sh("compare -metric PSNR " + Q(t.File("ours.png")) + " " + Q(t.File("a.dng.tiff")) + " null:"));
    EXPECT_GT(psnr, 30);
  }
  TLumivexIO half;
  half.Params().RAW_HalfSize = true;
  ASSERT_TRUE(half.LoadFromFile(t.File("a.dng")));
  EXPECT_EQ(half.Bitmap().Width(), 48);
  // No embedded preview: asking for it still gives the picture.
  TLumivexIO preview;
  preview.Params().RAW_GetEmbeddedJpeg = true;
  ASSERT_TRUE(preview.LoadFromFile(t.File("a.dng")));
  EXPECT_EQ(preview.Bitmap().Height(), 128);
  // A cut file fails without crashing.
  auto bytes = ReadBytes(t.File("a.dng"));
  bytes.resize(bytes.size() / 4);
  WriteBytes(t.File("cut.dng"), bytes);
  TLumivexIO cut;
  (void)cut.LoadFromFile(t.File("cut.dng"));
}

TEST(PackFormats, SVGIsDrawnAsLibrsvgDrawsItAndFollowsNoFiles) {
  TempDir t;
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"120\" height=\"80\">"
      "<rect x=\"5\" y=\"5\" width=\"60\" height=\"40\" fill=\"#3d7dd8\"/>"
      "<circle cx=\"80\" cy=\"50\" r=\"25\" fill=\"#e0a030\" fill-opacity=\"0.6\"/>"
      "<image x=\"90\" y=\"0\" width=\"30\" height=\"30\" xlink:href=\"secret.png\"/></svg>";
  WriteBytes(t.File("t.svg"), std::vector<uint8_t>(svg.begin(), svg.end()));
  sh("cd " + Q(t.Path()) + " && convert -size 30x30 xc:red secret.png && rsvg-convert t.svg -o ref.png");
  TLumivexIO io;
  ASSERT_TRUE(io.LoadFromFile(t.File("t.svg"))) << io.LastError();
  EXPECT_EQ(io.Bitmap().Width(), 120);
  EXPECT_EQ(io.Bitmap().Height(), 80);
  // The picture beside the drawing is not read: the corner stays transparent.
  RGBAImage img = ToRGBA(io.Bitmap());
  EXPECT_EQ(img.px[(size_t(10) * 120 + 100) * 4 + 3], 0);
  ASSERT_TRUE(io.SaveToFile(t.File("ours.png"), fmtPNG));
  // rsvg-convert reads the picture (it knows the file's folder); away from it the two agree.
  sh("cd " + Q(t.Path()) + " && convert ours.png -crop 88x80+0+0 a.png && convert ref.png -crop 88x80+0+0 b.png");
  EXPECT_EQ(ae(t.File("a.png"), t.File("b.png")), 0);

  // Only a view box: drawn at the default size in its proportions; a box to fit scales it.
  const std::string box = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\"><rect width=\"200\" height=\"100\"/></svg>";
  WriteBytes(t.File("box.svg"), std::vector<uint8_t>(box.begin(), box.end()));
  TLumivexIO b;
  ASSERT_TRUE(b.LoadFromFile(t.File("box.svg")));
  EXPECT_EQ(b.Bitmap().Width(), 512);
  EXPECT_EQ(b.Bitmap().Height(), 256);
  TLumivexIO fit;
  fit.Params().LoadToWidth = fit.Params().LoadToHeight = 64;
  ASSERT_TRUE(fit.LoadFromFile(t.File("box.svg")));
  EXPECT_EQ(fit.Bitmap().Width(), 64);
  EXPECT_EQ(fit.Bitmap().Height(), 32);
  // Broken XML fails with a reason.
  const std::string bad = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect";
  WriteBytes(t.File("bad.svg"), std::vector<uint8_t>(bad.begin(), bad.end()));
  TLumivexIO broken;
  EXPECT_FALSE(broken.LoadFromFile(t.File("bad.svg")));
  EXPECT_FALSE(broken.LastError().empty());
}

TEST(PackFormats, WebPLossyWriteIsCloseAndKeepsAlpha) {
  TempDir t;
  sh("cd " + Q(t.Path()) + " && convert " + Q(kPhoto) + " -alpha set -channel A -fx 'i/w' +channel src.png");
  TLumivexIO io;
  ASSERT_TRUE(io.LoadFromFile(t.File("src.png")));
  io.Params().SetImageQuality(0.9);
  ASSERT_TRUE(io.SaveToFile(t.File("out.webp")));
  sh("cd " + Q(t.Path()) + " && dwebp -quiet out.webp -o chk.png");
  const double psnr = std::stod(sh("compare -metric PSNR " + Q(t.File("chk.png")) + " " + Q(t.File("src.png")) + " null:"));
  EXPECT_GT(psnr, 30);
  const std::string a = sh("identify -format '%A' " + Q(t.File("chk.png")));
  EXPECT_TRUE(a.rfind("True", 0) == 0 || a.rfind("Blend", 0) == 0) << a;
}

// A file of bytes built by hand.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(unsigned x) { v.push_back(uint8_t(x)); return *this; }
  Bytes& le16(unsigned x) { return u8(x & 255).u8(x >> 8); }
  Bytes& be16(unsigned x) { return u8(x >> 8).u8(x & 255); }
  Bytes& be32(uint32_t x) { return be16(x >> 16).be16(x & 0xFFFF); }
  Bytes& str(const char* s) { while (*s) u8((unsigned char)*s++); return *this; }
  Bytes& fill(size_t n, unsigned x) { v.insert(v.end(), n, uint8_t(x)); return *this; }
};

bool decode(const Bytes& b, TIOFileType fmt, TLXBitmap& bmp, TIOParams& p, std::string* err = nullptr, bool native = false) {
  p.NativePixelFormat = native;
  return Decode(fmt, b.v, 0, bmp, p, err);
}

TEST(PackFormats, HandMadeEdgeCases) {
  {  // Targa: 16-bit 5-5-5 with the attribute bit as alpha, right-to-left, a run crossing rows.
    Bytes b;
    b.u8(0).u8(0).u8(10).le16(0).le16(0).u8(0).le16(0).le16(0).le16(3).le16(2).u8(16).u8(0x20 | 0x10 | 1);
    b.u8(0x80 | 3).le16(0x7C00 | 0x8000);  // 4 red opaque pixels: row 0 and the first of row 1
    b.u8(1).le16(0x001F).le16(0x03E0);    // blue (transparent), green (transparent)
    TLXBitmap bmp;
    TIOParams p;
    ASSERT_TRUE(decode(b, fmtTGA, bmp, p));
    RGBAImage img = ToRGBA(bmp);
    auto px = [&](int x, int y) { const uint8_t* q = &img.px[(size_t(y) * 3 + x) * 4]; return std::vector<int>{q[0], q[1], q[2], q[3]}; };
    EXPECT_EQ(px(0, 0), (std::vector<int>{255, 0, 0, 255}));
    // Right to left: the file's first pixel of row 1 is the rightmost.
    EXPECT_EQ(px(2, 1), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px(1, 1), (std::vector<int>{0, 0, 255, 0}));
    EXPECT_EQ(px(0, 1)[1], 255);
  }
  {  // Photoshop: 16-bit RGB raw, large document form (version 2) with a grey PackBits row table.
    Bytes b;
    b.str("8BPS").be16(1).fill(6, 0).be16(3).be32(1).be32(2).be16(16).be16(3);
    b.be32(0).be32(0).be32(0);  // colour data, resources, layers
    b.be16(0);
    for (unsigned v : {0xFFFFu, 0x8000u, 0x0000u, 0x0101u, 0x0000u, 0xFFFFu}) b.be16(v);  // R(2) G(2) B(2)
    TLXBitmap bmp;
    TIOParams p;
    ASSERT_TRUE(decode(b, fmtPSD, bmp, p));
    RGBAImage img = ToRGBA(bmp);
    EXPECT_EQ((std::vector<int>{img.px[0], img.px[1], img.px[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{img.px[4], img.px[5], img.px[6]}), (std::vector<int>{128, 1, 255}));

    Bytes g;
    g.str("8BPS").be16(2).fill(6, 0).be16(1).be32(2).be32(4).be16(8).be16(1);
    g.be32(0).be32(0).be32(0).be32(0);  // colour data, resources, 8-byte layer length
    g.be16(1).be32(2).be32(5);           // PackBits, 4-byte row counts
    g.u8(0xFD).u8(7);                    // row 0: 4 × 7
    g.u8(1).u8(1).u8(2).u8(0xFF).u8(9);  // row 1: 1, 2, 9, 9
    TLXBitmap gb;
    TIOParams gp;
    ASSERT_TRUE(decode(g, fmtPSD, gb, gp));
    EXPECT_TRUE(gp.PSD_LargeDocumentFormat);
    RGBAImage gi = ToRGBA(gb);
    EXPECT_EQ(gi.px[4 * 4 + 0], 1);
    EXPECT_EQ(gi.px[4 * 7 + 0], 9);
    EXPECT_EQ(gi.px[0], 7);
  }
  {  // A Photoshop composite with partial transparency is matted against white.
    Bytes b;
    b.str("8BPS").be16(1).fill(6, 0).be16(2).be32(1).be32(2).be16(8).be16(1);
    b.be32(0).be32(0).be32(0).be16(0);
    b.u8(255).u8(147);  // grey 40 at alpha 128 over white: 40·128/255 + 127 ≈ 147
    b.u8(0).u8(128);
    TLXBitmap bmp;
    TIOParams p;
    ASSERT_TRUE(decode(b, fmtPSD, bmp, p));
    RGBAImage img = ToRGBA(bmp);
    EXPECT_EQ(img.px[3], 0);
    EXPECT_NEAR(img.px[4], 40, 1);
    EXPECT_EQ(img.px[7], 128);
  }
  {  // PBM plain digits need no separators; comments anywhere in the header are kept.
    Bytes b;
    b.str("P1\n# made by hand\n3 2\n010\n1 1 0\n");
    TLXBitmap bmp;
    TIOParams p;
    ASSERT_TRUE(decode(b, fmtPXM, bmp, p));
    ASSERT_EQ(p.PXM_Comments.size(), 1u);
    EXPECT_EQ(p.PXM_Comments[0], "made by hand");
    EXPECT_TRUE(bmp.Pixels_lx1g(0, 0));   // 0 is white
    EXPECT_FALSE(bmp.Pixels_lx1g(1, 0));
    EXPECT_FALSE(bmp.Pixels_lx1g(0, 1));
    EXPECT_TRUE(bmp.Pixels_lx1g(2, 1));
  }
  {  // 16-bit grey kept as 16 bits when asked for the native format.
    Bytes b;
    b.str("P5\n2 1\n65535\n").be16(0x1234).be16(0xFFFF);
    TLXBitmap bmp;
    TIOParams p;
    ASSERT_TRUE(decode(b, fmtPXM, bmp, p, nullptr, true));
    ASSERT_EQ(bmp.PixelFormat(), lx16g);
    EXPECT_EQ(bmp.Pixels_lx16g(0, 0), 0x1234);
  }
}

TEST(PackFormats, LyingAndDamagedFilesFailFastWithAReason) {
  struct Case { const char* name; TIOFileType fmt; Bytes b; };
  std::vector<Case> cases;
  {
    Bytes b;
    b.str("P6\n40000 40000\n255\n").fill(100, 7);
    cases.push_back({"PPM claims 40000x40000", fmtPXM, b});
  }
  {
    Bytes b;
    b.str("P3\n30000 30000\n255\n1 2 3 4 5 6");
    cases.push_back({"plain PPM claims 30000x30000", fmtPXM, b});
  }
  {
    Bytes b;
    b.str("P6\n4 4\n255\n").fill(20, 7);  // needs 48 bytes
    cases.push_back({"PPM cut short", fmtPXM, b});
  }
  {
    Bytes b;
    b.u8(0).u8(0).u8(10).le16(0).le16(0).u8(0).le16(0).le16(0).le16(65535).le16(65535).u8(24).u8(0x20);
    b.u8(0xFF).fill(3, 1);
    cases.push_back({"Targa claims 65535x65535", fmtTGA, b});
  }
  {
    Bytes b;
    b.u8(0).u8(1).u8(1).le16(0).le16(256).u8(24).le16(0).le16(0).le16(4).le16(4).u8(8).u8(0);
    b.fill(30, 0);  // the colour map alone needs 768 bytes
    cases.push_back({"Targa colour map cut short", fmtTGA, b});
  }
  {
    Bytes b;
    b.str("8BPS").be16(1).fill(6, 0).be16(3).be32(30000).be32(30000).be16(8).be16(3);
    b.be32(0).be32(0).be32(0).be16(1).fill(200, 0);
    cases.push_back({"PSD claims 30000x30000 with a short row table", fmtPSD, b});
  }
  {
    Bytes b;
    b.str("8BPS").be16(1).fill(6, 0).be16(3).be32(8).be32(8).be16(8).be16(3);
    b.be32(0xFFFFFFF0u);
    cases.push_back({"PSD colour data past the end", fmtPSD, b});
  }
  {
    Bytes b;
    b.u8(0).u8(0).u8(0x83).u8(0xFF).u8(0x7F).u8(0x83).u8(0xFF).u8(0x7F).fill(10, 0);
    cases.push_back({"WBMP claims 65535x65535", fmtWBMP, b});
  }
  {
    Bytes b;
    b.str("RIFF").u8(200).u8(0).u8(0).u8(0).str("WEBPVP8 ").fill(30, 0x55);
    cases.push_back({"WebP with a damaged frame", fmtWEBP, b});
  }
  {
    Bytes b;
    b.be32(24).str("ftypheic").be32(0).str("mif1heic").be32(16).str("meta").fill(8, 0);
    cases.push_back({"HEIF without images", fmtHEIF, b});
  }
  for (auto& c : cases) {
    TLXBitmap bmp;
    TIOParams p;
    std::string err;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(decode(c.b, c.fmt, bmp, p, &err)) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0) << c.name;
  }
}

}  // namespace
