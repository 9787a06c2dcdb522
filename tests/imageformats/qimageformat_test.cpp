// QImageReader and QImageWriter reach the engine's formats through the plug-in alone: the test
// links no code of the plug-in and finds it the way Qt programs do, by its plug-in folder.
#include "test_tools.h"
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QBuffer>
#include <QFile>
#include <filesystem>
#include <sstream>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

class QtApp : public ::testing::Environment {
public:
  void SetUp() override {
    // The build's plug-in folder, or an installed one the install test names.
    const char* dir = std::getenv("LUMIVEX_TEST_PLUGIN_DIR");
    setenv("QT_PLUGIN_PATH", dir && *dir ? dir : LUMIVEX_PLUGIN_DIR, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test", *argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
  }
  void TearDown() override { delete app; }
  QGuiApplication* app = nullptr;
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new QtApp);

std::string identifySizes(const std::string& file) {
  return Shell("identify -format '%wx%h,' " + Q(file) + " 2>/dev/null");
}

std::string readerSizes(const std::string& file, int* count = nullptr) {
  QImageReader r(QString::fromStdString(file));
  if (count) *count = r.imageCount();
  std::string sizes;
  QImage img;
  do {
    if (!r.read(&img)) break;
    sizes += std::to_string(img.width()) + "x" + std::to_string(img.height()) + ",";
  } while (r.jumpToNextImage());
  return sizes;
}

TEST(QtImagePlugin, ListsTheFormatsQtLacks) {
  const auto formats = QImageReader::supportedImageFormats();
  for (const char* f : {"dcx", "pcx", "dcm", "dicom", "tif", "tiff"}) EXPECT_TRUE(formats.contains(f)) << f;
  EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("pcx"));
}

TEST(QtImagePlugin, ReadsEveryPageAsImageMagickDoes) {
  TempDir t;
  // A three-page DCX made by the engine's own writer from corpus pages of different sizes.
  const std::string dcx = t.File("three.dcx");
  int st = 0;
  Shell(std::string(LUMIVEX_CLI) + " convert " + Q(CorpusPath("pcx/24bit.pcx")) + " " + Q(CorpusPath("pcx/hopper.dcx")) +
            " " + Q(CorpusPath("pcx/cga_bw.pcx")) + " -o " + Q(dcx) + " 2>&1",
        &st);
  ASSERT_EQ(st, 0);
  for (const std::string f : {dcx, CorpusPath("tiff/G31D_MULTI.TIF"), CorpusPath("tiff/doc-jpeg-gray-2pages.tiff"),
                              CorpusPath("pcx/256-palette.pcx")}) {
    int count = 0;
    const std::string ours = readerSizes(f, &count);
    EXPECT_EQ(ours, identifySizes(f)) << f;
    EXPECT_EQ(count, (int)std::count(ours.begin(), ours.end(), ',')) << f;
  }
}

TEST(QtImagePlugin, ReadsDICOM) {
  // ImageMagick takes this file for something else; its size is in the corpus's expectations.
  EXPECT_EQ(readerSizes(CorpusPath("dicom/CT_small.dcm")), "128x128,");
}

TEST(QtImagePlugin, JumpsToAPageAndKnowsItsSizeBeforeDecoding) {
  QImageReader r(QString::fromStdString(CorpusPath("tiff/doc-jpeg-gray-2pages.tiff")));
  ASSERT_EQ(r.imageCount(), 2);
  ASSERT_TRUE(r.jumpToImage(1));
  EXPECT_EQ(r.currentImageNumber(), 1);
  const QSize announced = r.size();
  QImage page;
  ASSERT_TRUE(r.read(&page));
  EXPECT_EQ(page.size(), announced);
  EXPECT_FALSE(r.jumpToImage(2));
}

TEST(QtImagePlugin, WritesWhatOtherToolsReadBackExactly) {
  TempDir t;
  QImage src(37, 23, QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(x * 7, y * 11, (x ^ y) * 5));
  for (const char* fmt : {"pcx", "tiff", "dcx"}) {
    const std::string out = t.File(std::string("w.") + fmt), ref = t.File(std::string("ref_") + fmt + ".png");
    QImageWriter w(QString::fromStdString(out), fmt);
    ASSERT_TRUE(w.write(src)) << fmt << " " << w.errorString().toStdString();
    ASSERT_TRUE(src.save(QString::fromStdString(ref)));
    const std::string ae = Shell("compare -metric AE " + Q(out) + " " + Q(ref) + " null: 2>&1");
    EXPECT_EQ(ae, "0") << fmt;
  }
}

TEST(QtImagePlugin, DamagedFilesFailWithoutCrashing) {
  for (const std::string f : {CorpusPath("pcx/bad/ossfuzz-4836216264589312.pcx"), CorpusPath("dicom/bad/MR_truncated.dcm"),
                              CorpusPath("dicom/bad/badVR.dcm")}) {
    QImageReader r(QString::fromStdString(f));
    QImage img;
    (void)r.read(&img);  // a partial image or none: either way no crash and no hang
    SUCCEED() << f;
  }
}

// The plug-in claims data exactly when the engine's own detection finds one of its formats: every
// corpus file detected as DCX, PCX, DICOM or TIFF is claimed from a bare buffer (no name, no key),
// and a TIFF byte-order mark over garbage is not.
TEST(QtImagePlugin, ClaimsWhatTheEngineDetects) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const char* dir : {"tiff", "pcx", "dicom"})
    for (auto& e : fs::recursive_directory_iterator(CorpusPath(dir)))
      if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::string cmd = std::string(LUMIVEX_CLI) + " detect";
  for (auto& f : files) cmd += " " + Q(f);
  std::istringstream lines(Shell(cmd + " 2>/dev/null"));
  std::string line;
  int claimed = 0;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string file = line.substr(0, tab), name = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    if (name != "TIFF" && name != "PCX" && name != "DCX" && name != "DICOM") continue;
    QFile in(QString::fromStdString(file));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file;
    QByteArray bytes = in.readAll();
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    EXPECT_TRUE(r.canRead()) << file << " (" << name << ")";
    ++claimed;
  }
  EXPECT_GT(claimed, 100);

  // Offsets are checked against the whole data, as for files.
  QByteArray fake("II*\0\xff\xff\xff\x7f", 8);
  fake.append(200, '\0');
  QBuffer buf(&fake);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf);
  EXPECT_FALSE(r.canRead());
}

}  // namespace
