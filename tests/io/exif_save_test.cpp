// Edited EXIF fields are what a saved JPEG or PNG says, by exiftool's reading; fields left
// alone keep their values.
#include "io/lumivex_io.h"
#include "test_tools.h"
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

TEST(ExifSave, EditedFieldsReachJpegAndPng) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  TempDir t;
  for (const char* ext : {"jpg", "png"}) {
    SCOPED_TRACE(ext);
    TLumivexIO io;
    ASSERT_TRUE(io.LoadFromFile(CorpusPath("jpeg/flower_exif.jpg"))) << io.LastError();
    TIOParams& p = io.Params();
    ASSERT_TRUE(p.EXIF_HasEXIFData);
    p.EXIF_Make = "Lumivex";
    p.EXIF_Model = "Test Camera 2";
    p.EXIF_ISOSpeedRatings[0] = 400;
    p.EXIF_FocalLength = 35;
    const std::string out = t.File(std::string("edited.") + ext);
    ASSERT_TRUE(io.SaveToFile(out)) << io.LastError();
    struct Field { const char* tag; const char* value; };
    for (const Field& f : {Field{"Make", "Lumivex"}, Field{"Model", "Test Camera 2"}, Field{"ISO", "400"},
                           Field{"FocalLength", "35.0 mm"}, Field{"DateTimeOriginal", "2003:12:14 12:01:44"},
                           Field{"ExposureTime", "1/500"}, Field{"FNumber", "4.9"}})
      EXPECT_EQ(Shell("exiftool -s -s -s -" + std::string(f.tag) + " " + Q(out)), std::string(f.value) + "\n") << f.tag;
    // One EXIF block, not the old one beside the new.
    EXPECT_EQ(Shell("exiftool -s -s -s -a -Make " + Q(out)), "Lumivex\n");
  }
}

}  // namespace
