// The page editor: files read and written unchanged stay valid with their pixels; tags set,
// deleted and injected are what libtiff and exiftool read back, in either byte order.
#include "codecs/tiff/tiff_handler.h"
#include "codecs/common/tiff_ifd.h"
#include "tiff_test_util.h"
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Runs TIFF files from the corpus through the page editor, the EXIF injector and the command-line
// tool, then checks the results with tiffinfo, exiftool and the project's own decoder. Editor
// tests load a file with ReadFile, change tags in memory, and see nothing on disk until WriteFile.
// Tests that edit in place work on a copy in the temporary directory, since they write back to the
// path they read and would otherwise alter the corpus. Tools are judged by printed text as well as
// exit status, so a stray libtiff warning can fail a test.
std::string copyOf(const std::string& corpusName, const std::string& as) {
  const std::string f = TestTempDir() + "/" + as;
  RunTool("cp '" + CorpusTiff(corpusName) + "' '" + f + "'");
  return f;
}

TEST(TiffEditor, RewritingKeepsPagesTagsAndPixels) {
  for (const char* name : {"G31D_MULTI.TIF", "tiff_tiled_planar_lzw.tiff", "custom_dir_EXIF_GPS.tiff", "smallliz_ojpeg.tif",
                           "rgba_nocompression_bigendian.tif", "quad-jpeg.tif", "flower-palette-08.tif"}) {
    const std::string src = CorpusTiff(name), out = TestTempDir() + "/re_" + name;
    TLXTIFFHandler h;
    ASSERT_TRUE(h.ReadFile(src)) << name;
    ASSERT_TRUE(h.WriteFile(out)) << name;
    auto info = RunTool("tiffinfo -D '" + out + "'");
    // The -D option makes tiffinfo decode the image data too, so strips or tiles damaged by the
    // rewrite show up here and not only bad directories.
    EXPECT_EQ(info.status, 0) << name;
    // Old-style JPEG always draws libtiff's deprecation warning; nothing else may appear.
    if (std::string(name).find("ojpeg") == std::string::npos) EXPECT_EQ(info.err, "") << name;
    EXPECT_EQ(RunTool("tiffinfo '" + out + "' | grep -c 'TIFF Directory'").out,
              RunTool("tiffinfo '" + src + "' | grep -c 'TIFF Directory'").out) << name;
    // Only page 0 is compared pixel by pixel; later pages of a multi-page file rest on the
    // directory count and the tiffinfo run above.
    TLXBitmap a, b;
    ASSERT_TRUE(DecodeFile(src, 0, a)) << name;
    ASSERT_TRUE(DecodeFile(out, 0, b)) << name;
    EXPECT_TRUE(a.Equals(b)) << name;
  }
}

TEST(TiffEditor, SetAndDeleteTagsInBothByteOrders) {
  for (const char* name : {"rgba_nocompression_bigendian.tif", "hopper.tif"}) {
    const std::string f = copyOf(name, std::string("ed_") + name);
    TLXTIFFHandler h;
    ASSERT_TRUE(h.ReadFile(f));
    h.SetValue(0, 315, "Jane Doe");
    h.SetValue(0, 282, ttRational, 1.0 / 3);
    // The cast passes an integer type, where the resolution above passes a double. The # after
    // Orientation in the exiftool call below asks for the raw number, hence 6 and not a
    // description.
    h.SetValue(0, 274, ttShort, (int64_t)6);
    ASSERT_TRUE(h.WriteFile(f));
    EXPECT_EQ(RunTool("tiffinfo -D '" + f + "'").err, "");
    auto tags = RunTool("exiftool -s -s -s -Artist -Orientation# '" + f + "'").out;
    EXPECT_EQ(tags, "Jane Doe\n6\n") << name;
    // A third is stored exactly as 1/3, not as 3333/10000.
    TLXTIFFHandler r;
    ASSERT_TRUE(r.ReadFile(f));
    // FindTag gives a position in the page's tag list, negative when the tag is absent. GetFloat,
    // GetString and DeleteTag take that position, not the tag number.
    const int xi = r.FindTag(0, 282);
    ASSERT_GE(xi, 0);
    EXPECT_DOUBLE_EQ(r.GetFloat(0, xi), 1.0 / 3);
    EXPECT_EQ(r.GetString(0, r.FindTag(0, 315)), "Jane Doe");
    r.DeleteTag(0, r.FindTag(0, 315));
    ASSERT_TRUE(r.WriteFile(f));
    EXPECT_EQ(RunTool("exiftool -s -s -s -Artist '" + f + "'").out, "");
  }
}

TEST(TiffEditor, EXIFInjectionReachesBigEndianFiles) {
  for (const char* name : {"rgba_nocompression_bigendian.tif", "G4.TIF"}) {
    const std::string f = copyOf(name, std::string("inj_") + name);
    TIOParams p;
    p.EXIF_HasEXIFData = true;
    p.EXIF_Make = "ACME";
    p.EXIF_Model = "Cam1";
    p.EXIF_ExposureTime = 1.0 / 125;
    p.EXIF_FNumber = 2.8;
    p.EXIF_DateTimeOriginal = "2024:01:02 03:04:05";
    // 48 degrees and 30 minutes make 48 + 30/60 = 48.5, positive because the reference is N; both
    // exiftool and our reader must arrive at it.
    p.EXIF_GPSLatitudeRef = "N";
    p.EXIF_GPSLatitudeDegrees = 48;
    p.EXIF_GPSLatitudeMinutes = 30;
    p.EXIF_XPTitle = "Hello";
    std::string err;
    // Source and destination are the same path, so this also covers injection in place.
    ASSERT_TRUE(LXInjectTIFFEXIF(p, f, f, 0, &err)) << err;
    // libtiff knows no Windows XP tags; that warning is the only one allowed.
    std::stringstream errs(RunTool("tiffinfo -D '" + f + "'").err);
    for (std::string line; std::getline(errs, line);) EXPECT_NE(line.find("Unknown field with tag 40091"), std::string::npos) << line;
    auto out = RunTool("exiftool -s -s -s -Make -Model -ExposureTime -FNumber -DateTimeOriginal -GPSLatitude# -XPTitle '" + f + "'").out;
    EXPECT_EQ(out, "ACME\nCam1\n1/125\n2.8\n2024:01:02 03:04:05\n48.5\nHello\n") << name;
    // Our reader sees the same values.
    TLXBitmap b;
    TIOParams q;
    ASSERT_TRUE(DecodeFile(f, 0, b, &q));
    EXPECT_EQ(q.EXIF_Make, "ACME");
    EXPECT_NEAR(q.EXIF_ExposureTime, 1.0 / 125, 1e-9);
    EXPECT_EQ(q.EXIF_XPTitle, "Hello");
    EXPECT_NEAR(q.EXIF_GPSLatitude(), 48.5, 1e-9);
  }
  // A page that does not exist injects nothing and says so.
  const std::string f = copyOf("hopper.tif", "inj_none.tif");
  TIOParams p;
  p.EXIF_Make = "X";
  // hopper.tif holds a single page, so index 5 is out of range. The null pointer shows that a
  // caller may decline the error text.
  EXPECT_FALSE(LXInjectTIFFEXIF(p, f, f, 5, nullptr));
}

TEST(TiffEditor, LoopsAndMixedByteOrdersAreRefused) {
  TLXTIFFHandler h;
  ASSERT_TRUE(h.ReadFile(CorpusTiff("hopper.tif")));
  EXPECT_THROW(h.InsertTIFFFile(CorpusTiff("rgba_nocompression_bigendian.tif"), 0), ELXException);
  // The refused insertion must leave the pages already loaded as they were.
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_THROW(h.ReadFile(CorpusTiff("hopper_bigtiff.tif")), ELXException);
  for (const char* bad : {"bad/test_ifd_loop_to_first.tif", "bad/test_ifd_loop_subifd.tif", "bad/multipage_multiple_frame_loop.tiff"}) {
    TLXTIFFHandler l;
    // The result is not checked: a looping file may be read in part or turned down, but reading
    // must end, without an exception and with a bounded page list.
    l.ReadFile(CorpusTiff(bad));
    EXPECT_LT(l.PageCount(), 100) << bad;
  }
}

TEST(TiffEditor, CommandLineTags) {
  const std::string cli = std::string(LUMIVEX_BINARY_DIR) + "/cli/lumivex";
  if (!Exists(cli)) GTEST_SKIP() << "no command-line tool in this build";
  const std::string f = copyOf("G4.TIF", "cli_tags.tif");
  EXPECT_EQ(RunTool(cli + " tags '" + f + "' --set Artist='A B' --set XResolution=150 --set Make=ACME").status, 0);
  EXPECT_EQ(RunTool("exiftool -s -s -s -Artist -XResolution -Make '" + f + "'").out, "A B\n150\nACME\n");
  auto list = RunTool(cli + " tags '" + f + "'");
  EXPECT_NE(list.out.find("Artist"), std::string::npos);
  // Exit status 1 stands for a page the file lacks, 2 for a value that does not parse; scripts can
  // tell them apart.
  EXPECT_EQ(RunTool(cli + " tags '" + f + "' --page 3").status, 1);
  EXPECT_EQ(RunTool(cli + " tags '" + f + "' --set Orientation=x").status, 2);
  EXPECT_EQ(RunTool("tiffinfo -D '" + f + "'").err, "");
}

}  // namespace

namespace {

// What tiffinfo tells of a file's directories and SubIFD chains, without the offsets (which a
// rewrite may change).
std::string structureOf(const std::string& f) {
  // Offsets are cut out, so "TIFF Directory at offset 0x8 (8)" becomes "TIFF Directory at ".
  // Artist lines are dropped because the caller sets that tag between its two calls.
  return RunTool("tiffinfo '" + f + "' 2>&1 | grep -E 'Directory at|SubIFD|Image Width|Compression|Artist' | "
                 "sed -e 's/offset 0x[0-9a-f]* ([0-9]*)//' -e 's/Offsets:.*/Offsets/' -e '/Artist/d'").out;
}

// Setting a tag keeps the SubIFD chains (reduced resolutions, thumbnails) with their pixels, and
// the listing shows the offsets the file holds.
TEST(TiffEditor, SettingATagKeepsSubIFDChains) {
  const std::string cli = std::string(LUMIVEX_BINARY_DIR) + "/cli/lumivex";
  if (!Exists(cli)) GTEST_SKIP() << "no command-line tool in this build";
  for (const char* name : {"child_ifd_jpeg_subifds.tiff", "tiff_with_subifd_chain.tif"}) {
    SCOPED_TRACE(name);
    const std::string f = copyOf(name, std::string("sub_") + name);
    // cp can carry over a read-only mode from the corpus, and the tool has to write to this copy.
    RunTool("chmod u+w '" + f + "'");
    const std::string before = structureOf(f);
    // Without a SubIFD in the source, the comparisons below would hold without testing any chain.
    ASSERT_NE(before.find("SubIFD"), std::string::npos) << before;
    // Wider than structureOf: the remaining tags and any decoding messages must also stay the
    // same.
    const std::string dumpBefore = RunTool("tiffinfo -D '" + f + "' 2>&1 | grep -v -E 'offset|Offsets|Artist'").out;
    ASSERT_EQ(RunTool(cli + " tags '" + f + "' --set Artist=someone").status, 0);
    EXPECT_EQ(structureOf(f), before);
    EXPECT_EQ(RunTool("tiffinfo -D '" + f + "' 2>&1 | grep -v -E 'offset|Offsets|Artist'").out, dumpBefore);
    EXPECT_EQ(RunTool("exiftool -s -s -s -Artist '" + f + "'").out, "someone\n");
    // Offsets listed as stored: the first strip or tile offset equals libtiff's.
    const std::string list = RunTool(cli + " tags '" + f + "'").out;
    // Takes the line after the "Strips:" or "Tiles:" heading and keeps the first number in
    // brackets: "0: [ 8, 1234]" gives 8. The loop below trims the trailing newline so the number
    // can be searched for.
    std::string first = RunTool("tiffinfo -s '" + f + "' 2>/dev/null | grep -A1 -E '^ +[0-9]+ (Strips|Tiles):' | sed -n 2p | "
                                "sed 's/.*\\[ *\\([0-9]*\\),.*/\\1/'").out;
    while (!first.empty() && !std::isdigit((unsigned char)first.back())) first.pop_back();
    const std::string libtiff = first;
    ASSERT_FALSE(first.empty()) << libtiff;
    EXPECT_NE(list.find("Offsets"), std::string::npos);
    // The leading spaces and the newline pin the whole number, so an offset of 8 is not found
    // inside 108.
    EXPECT_NE(list.find("  " + first + "\n"), std::string::npos) << list << libtiff;
    // A two-entry SubIFDs tag must not be listed with 0 as its first offset. The text has to
    // follow the listing's column widths to match at all.
    EXPECT_EQ(list.find("SubIFDs                      LONG           2  0 "), std::string::npos) << list;
  }
}

}  // namespace
