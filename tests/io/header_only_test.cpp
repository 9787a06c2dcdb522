// Formats whose entries claim a cheap header-only read: a params-only load gives the size and
// depth a full decode gives, and leaves the bitmap alone.
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "model/container/multibitmap.h"
#include "test_tools.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// Third-party samples of the formats our writers do not make (or make only one way).
const std::map<TIOFileType, std::vector<const char*>> kSamples = {
    {fmtBMP, {"bmp/g/pal8.bmp", "bmp/g/rgb32bf.bmp"}},
    {fmtPNG, {"png/pngsuite/basn6a16.png", "png/pngsuite/basi0g01.png"}},
    {fmtJPEG, {"jpeg/flower_exif.jpg", "jpeg/Channel_digital_image_CMYK_color_no_profile.jpg"}},
    {fmtGIF, {"gif/animated-red-blue.gif"}},
    {fmtPCX, {"pcx/24bit.pcx"}},
    {fmtDCX, {"pcx/hopper.dcx"}},
    {fmtTIFF, {"tiff/G31D_MULTI.TIF", "tiff/gray16-lzw-pc.tif"}},
    {fmtICO, {"ico/black_and_white.ico"}},
    {fmtDICOM, {"dicom/CT_small.dcm"}},
};

// A 5 x 3 RGB Photoshop document with raw planar composite data (no writer makes one).
std::vector<uint8_t> tinyPSD() {
  std::vector<uint8_t> d = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 5, 0, 8, 0, 3};
  d.insert(d.end(), 12, 0);       // empty colour data, resources, layers
  d.insert(d.end(), {0, 0});      // raw composite
  for (int i = 0; i < 3 * 15; ++i) d.push_back(uint8_t(i * 5));
  return d;
}

TEST(HeaderOnlyRead, AgreesWithTheDecodeAndDecodesNothing) {
  TempDir t;
  int checked = 0;
  for (const TLXCodec& c : LXCodecs()) {
    if (!(c.Caps & lxcHeaderOnlyRead)) continue;
    EXPECT_TRUE(LXHasHeaderOnlyRead(c.FileType)) << c.Name;
    std::vector<std::string> files;
    if (auto it = kSamples.find(c.FileType); it != kSamples.end())
      for (const char* f : it->second)
        if (fs::exists(CorpusPath(f))) files.push_back(CorpusPath(f));
    if (c.Write) {
      // One of our own, with a size no default would give.
      TLXBitmap b;
      MakePicture(b, 37, 23, 0);
      TIOParams p;
      std::vector<uint8_t> data;
      if (Encode(c.FileType, b, p, data)) {
        files.push_back(t.File("own" + std::to_string(c.FileType)));
        WriteBytes(files.back(), data);
      }
    }
    if (c.FileType == fmtPSD) {
      files.push_back(t.File("tiny.psd"));
      WriteBytes(files.back(), tinyPSD());
    }
    if (c.FileType == fmtAVI) {
      TLXMultiBitmap list;
      TLXBitmap b;
      MakePicture(b, 37, 23, 0);
      list.AppendImage(b);
      TLumivexMIO mio(&list);
      files.push_back(t.File("one.avi"));
      mio.SaveToFileAVI(files.back());
    }
    EXPECT_FALSE(files.empty()) << c.Name << ": no sample";
    for (const std::string& f : files) {
      TLumivexIO full;
      ASSERT_TRUE(full.LoadFromFile(f, c.FileType)) << f << ": " << full.LastError();
      TLXBitmap untouched;
      MakePicture(untouched, 5, 4, 0);
      TLumivexIO head(untouched);
      ASSERT_TRUE(head.ParamsFromFile(f, c.FileType)) << f << ": " << head.LastError();
      EXPECT_EQ(head.Params().Width, full.Bitmap().Width()) << f;
      EXPECT_EQ(head.Params().Height, full.Bitmap().Height()) << f;
      EXPECT_EQ(head.Params().BitsPerSample, full.Params().BitsPerSample) << f;
      EXPECT_EQ(head.Params().SamplesPerPixel, full.Params().SamplesPerPixel) << f;
      EXPECT_EQ(untouched.Width(), 5) << f << ": the header read replaced the bitmap";
      ++checked;
    }
  }
  EXPECT_GT(checked, 15);
}

}  // namespace
