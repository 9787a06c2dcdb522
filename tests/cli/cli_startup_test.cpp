// The tool starts without the libraries of the features a command does not use: librsvg (with
// cairo and GLib), libheif (with its HEVC and AV1 coders), LibRaw, FFmpeg, libcurl (with its
// network and crypto stack), poppler (in the page renderer module), libcrypto (digests), CharLS
// (JPEG-LS), OpenJPEG, libwebp, LittleCMS (CMYK profiles) and expat (XMP) are opened by the first
// file, download or digest that needs them, not at start-up.
#include "test_tools.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

using namespace lxtest;

namespace {

// The libraries the dynamic loader opened while the command ran.
std::string loaded(const std::string& args) {
  return Shell("LD_DEBUG=files " + std::string(LUMIVEX_CLI) + " " + args + " 2>&1 >/dev/null | grep 'file=' ");
}

TEST(CliStartup, CodecLibrariesLoadWhenTheirFormatIsUsed) {
  TempDir t;
  const std::string formats = Shell(std::string(LUMIVEX_CLI) + " formats");
  for (const std::string& cmd : {std::string("--help"), std::string("formats"),
                                  "convert " + Q(CorpusPath("bmp/g/rgb24.bmp")) + " -o " + Q(t.File("a.tif")),
                                  "convert " + Q(CorpusPath("bench/harvesters.jpeg")) + " --scale 1/8 -o " + Q(t.File("j.bmp"))}) {
    const std::string libs = loaded(cmd);
    EXPECT_NE(libs.find("libc.so"), std::string::npos) << "LD_DEBUG gave nothing: " << libs;
    EXPECT_EQ(libs.find("librsvg"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libheif"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libcurl"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libpoppler"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libraw"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libavcodec"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libcrypto"), std::string::npos) << cmd;
    EXPECT_EQ(libs.find("libcharls"), std::string::npos) << cmd;
    for (const char* lib : {"libopenjp2", "libwebp", "liblcms2", "libexpat"})
      EXPECT_EQ(libs.find(lib), std::string::npos) << cmd << " " << lib;
  }
  {
    // A JPEG-LS frame opens CharLS.
    const std::string libs = loaded("convert " + Q(CorpusPath("dicom/JLSL_08_07_0_1F.dcm")) + " -o " + Q(t.File("l.png")));
    EXPECT_NE(libs.find("libcharls"), std::string::npos) << libs;
    EXPECT_EQ(Shell("identify -format '%w %h' " + Q(t.File("l.png"))), "128 128");
  }
  {
    // JPEG 2000 and WebP written and read back open their libraries.
    const std::string size = Shell("identify -format '%w %h' " + Q(CorpusPath("bmp/g/rgb24.bmp")));
    for (const char* ext : {"jp2", "webp"}) {
      if (ext == std::string("webp") && formats.find("WebP") == std::string::npos) continue;  // built without it
      const std::string f = t.File(std::string("w.") + ext);
      std::string libs = loaded("convert " + Q(CorpusPath("bmp/g/rgb24.bmp")) + " -o " + Q(f));
      libs += loaded("convert " + Q(f) + " -o " + Q(t.File(std::string(ext) + ".png")));
      EXPECT_NE(libs.find(ext == std::string("jp2") ? "libopenjp2" : "libwebp"), std::string::npos) << ext;
      EXPECT_EQ(Shell("identify -format '%w %h' " + Q(t.File(std::string(ext) + ".png"))), size) << ext;
    }
  }
  // A PDF page is drawn by the renderer module, which brings poppler.
  const size_t pdfLine = formats.find("Adobe PDF");
  if (pdfLine != std::string::npos && formats.substr(pdfLine, formats.find('\n', pdfLine) - pdfLine).find("read ") != std::string::npos) {
    ASSERT_EQ(std::system((std::string(LUMIVEX_CLI) + " convert " + Q(CorpusPath("bmp/g/rgb24.bmp")) + " -o " +
                           Q(t.File("p.pdf")) + " >/dev/null 2>&1").c_str()), 0);
    const std::string libs = loaded("convert " + Q(t.File("p.pdf")) + " -o " + Q(t.File("p.png")));
    EXPECT_NE(libs.find("lumivex_pdf_render"), std::string::npos) << libs;
    EXPECT_NE(libs.find("libpoppler"), std::string::npos);
  }
  if (formats.find("SVG") != std::string::npos) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\"><rect width=\"8\" height=\"4\"/></svg>";
    ASSERT_TRUE(WriteBytes(t.File("d.svg"), std::vector<uint8_t>(svg.begin(), svg.end())));
    const std::string libs = loaded("convert " + Q(t.File("d.svg")) + " -o " + Q(t.File("d.png")));
    EXPECT_NE(libs.find("librsvg"), std::string::npos);
    EXPECT_EQ(Shell("identify -format '%w %h' " + Q(t.File("d.png"))), "8 4");
  }
  if (formats.find("HEIF") != std::string::npos) {
    const std::string libs = loaded("convert " + Q(CorpusPath("bmp/g/rgb24.bmp")) + " -o " + Q(t.File("a.heic")));
    EXPECT_NE(libs.find("libheif"), std::string::npos);
  }
}

}  // namespace
