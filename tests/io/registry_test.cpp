// The format registry: names and extensions, the save-side choice, content detection in its
// order, the file-name modes, frame counts and the dialog filters.
#include "io/dialog_filter.h"
#include "io/file_formats.h"
#include "test_tools.h"
#include <cstring>
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

// Runs detection on content alone, with no file name to help. Every call also checks that the
// stream is back at 0, so each detection test below covers the restore as well.
TIOFileType detect(const std::vector<uint8_t>& d) {
  TLXMemoryStream m(d.data(), (int64_t)d.size());
  m.SetPosition(0);
  const TIOFileType t = DetectStreamFormat(m);
  EXPECT_EQ(m.Position(), 0) << "detection must restore the position";
  return t;
}

std::vector<uint8_t> corpus(const std::string& rel) { return ReadBytes(CorpusPath(rel)); }

// A little-endian TIFF with the given first-directory entries (tag, type, count, value).
std::vector<uint8_t> tiff(const std::vector<std::array<uint32_t, 4>>& entries, size_t pad = 64) {
  // The header says little-endian, magic 42, first directory at offset 8, which is right behind
  // the header itself. Tests below patch bytes 2 to 5 by index, so this layout must stay fixed.
  std::vector<uint8_t> d = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto p16 = [&](uint32_t v) { d.push_back(uint8_t(v)); d.push_back(uint8_t(v >> 8)); };
  auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i))); };
  p16((uint32_t)entries.size());
  for (auto& e : entries) {
    p16(e[0]); p16(e[1]); p32(e[2]);
    // Type 3 is a 16-bit value, which sits in the first two bytes of the four-byte value field, so
    // two zero bytes follow it. Other types are written as one 32-bit value.
    if (e[1] == 3) { p16(e[3]); p16(0); } else p32(e[3]);
  }
  // A next-directory offset of 0 ends the chain, so the file has a single image.
  p32(0);
  // Zero bytes behind the directory. With two entries the file is 8 + 2 + 2 * 12 + 4 = 38 bytes,
  // and 102 with the default pad.
  d.resize(d.size() + pad, 0);
  return d;
}

TEST(Registry, EveryIdentifierNameAndExtensionList) {
  struct Row { TIOFileType id; const char* name; const char* ext; };
  const std::vector<Row> rows = {
      {1, "TIFF Image", "TIFF;TIF;FAX;G3F;G3N"}, {2, "GIF Image", "GIF"}, {3, "JPEG Image", "JPEG;JPG;JPE;JIF;JFIF"},
      {4, "PaintBrush", "PCX"}, {5, "Windows Bitmap", "BMP;DIB;RLE"}, {6, "Windows Icon", "ICO"}, {7, "Windows Cursor", "CUR"},
      {8, "Portable Network Graphics", "PNG"}, {9, "Windows Metafile", "WMF"}, {10, "Enhanced Metafile", "EMF"},
      {11, "Targa Image", "TARGA;TGA;VDA;ICB;VST"}, {12, "Portable Pixmap", "PXM;PBM;PGM;PPM"}, {13, "JPEG2000", "JP2"},
      {14, "JPEG2000 Code Stream", "J2K;JPC;J2C"}, {16, "Wireless Bitmap", "WBMP"}, {17, "PostScript", "PS;EPS"},
      {18, "Adobe PDF", "PDF;PDFA;EPDF"}, {19, "Multipage PCX", "DCX"}, {21, "Raw Bitmap", ""}, {24, "Photoshop PSD", "PSD;PSB"},
      {25, "Vector Objects File", "LXV"}, {26, "Lumivex Layers", "LXN;LUMIVEX;LYR"}, {27, "Vector Advanced File", "ALL"},
      {28, "DICOM Medical Image", "DICOM;DCM;DIC;V2"}, {31, "Scalable Vector Graphics", "SVG"}, {34, "WebP", "WEBP"}};
  for (auto& r : rows) {
    // The lookup result converts to false for an unlisted id, so the assertion must come before
    // the entry is dereferenced.
    auto e = FormatInfoById(r.id);
    ASSERT_TRUE(e) << r.id;
    EXPECT_EQ(e->FullName, r.name);
    EXPECT_EQ(e->Extensions, r.ext);
    EXPECT_TRUE(e->InternalFormat);
  }
  // The index is zero-based: with 36 raw extensions, 35 is the last one.
  EXPECT_EQ(FormatExtensionCount(fmtRAW), 36);
  EXPECT_EQ(FormatExtension(fmtRAW, 35), "SRW");
  // Some of these ids are still in use elsewhere: detection answers 15 for AVI data, and 22, 23
  // and 8292 come out of the extension mapping below. An id returned by those functions therefore
  // need not have a registry entry, and callers must test the lookup.
  for (TIOFileType notThere : {0, 15, 22, 23, 29, 32, 99, 8292}) EXPECT_FALSE(FormatInfoById(notThere)) << notThere;
  // HEIF is listed only with its engine, under its own name.
  if (auto heif = FormatInfoById(fmtHEIF)) {
    EXPECT_EQ(heif->FullName, "High Efficiency Image File");
    EXPECT_EQ(heif->Extensions, "HEIC;HEIF;HEICS;AVCS;HEIFS;AVIF;AVIFS");
    EXPECT_TRUE(LXCanReadFormat(fmtHEIF));
  }
  EXPECT_EQ(LXSuitableExtension(fmtTIFF), "tiff");
  EXPECT_TRUE(LXCanReadFormat(fmtBMP) && LXCanWriteFormat(fmtBMP));
  EXPECT_FALSE(LXCanWriteFormat(fmtCUR));
  EXPECT_FALSE(LXCanReadFormat(fmtPS));
  // Whether PDF can be read depends on its engine, so the two answers are compared with each other
  // and not with a fixed value.
  EXPECT_EQ(LXCanReadFormat(fmtPDF), LXPDFEngineActive());
}

TEST(Registry, ExtensionsMapWholeNamesOnly) {
  // Loading and saving map names separately: mp4 and wmv are known only for loading, zip only for
  // saving. "jp" and "j" begin known extensions but must give 0, and a dot in a directory name
  // starts no extension. For an address, the query and fragment are dropped, so a.png?w=100#top is
  // still PNG.
  struct Case { const char* name; TIOFileType load, save; };
  const std::vector<Case> cases = {
      {"photo.JPG", 3, 3}, {"photo.jpeg", 3, 3}, {"photo.jfif", 3, 3}, {"photo.jp", 0, 0}, {"a.j", 0, 0},
      {"scan.TIF", 1, 1}, {"x.dib", 5, 5}, {"x.mp4", 23, 0}, {"x.wmv", 22, 0}, {"x.avi", 0, 0}, {"x.nef", 20, 20},
      {"x.zip", 0, 8292}, {"x.webp", 34, 34}, {"noext", 0, 0}, {"dir.d/file", 0, 0},
      {"http://host/a.png?w=100#top", 8, 8}};
  for (auto& c : cases) {
    EXPECT_EQ(FormatFromExtension(LXExtractExtension(c.name)), c.load) << c.name;
    EXPECT_EQ(SaveFormatFromFileName(c.name), c.save) << c.name;
  }
  // The same name gives 0 in the table above; the second argument is what admits AVI as a save
  // target.
  EXPECT_EQ(SaveFormatFromFileName("x.avi", true), fmtAVI);
  // Saving names HEIF by extension whether or not its engine is there, while loading answers 33
  // only when the format is registered.
  EXPECT_EQ(SaveFormatFromFileName("x.heic"), 33);
  EXPECT_EQ(FormatFromExtension("heic"), FormatInfoById(fmtHEIF) ? 33 : 0);
  // The mask list is searched past its first item, and letter case does not matter.
  EXPECT_TRUE(LXExtensionMatches("JPG", "*.jpeg;*.jpg"));
  EXPECT_TRUE(LXExtensionMatches(".x", "*.*"));
  // An empty extension must not match the empty masks that a stray "*." or a trailing semicolon
  // leaves in the list.
  EXPECT_FALSE(LXExtensionMatches("", "*.;"));
  EXPECT_TRUE(IsReadableFileName("a.bmp"));
  EXPECT_EQ(IsReadableFileName("a.pdf"), LXPDFEngineActive());
  EXPECT_TRUE(IsReadableFileName("a.avi", true));
  EXPECT_FALSE(IsReadableFileName("a.avi", false));
  EXPECT_TRUE(IsMultiFrameReadFormat(fmtGIF) && !IsMultiFrameReadFormat(fmtBMP));
  EXPECT_TRUE(IsMultiFrameWriteFormat(fmtPS) && !IsMultiFrameWriteFormat(fmtWEBP));
}

TEST(Detection, HeadersAndSignatures) {
  // Builds a 12-byte stream header in front of the body: the magic at 0, zeros at 4 to 7, and the
  // body length at 8 to 11, low byte first. The 40-byte filler gives 40, 0, 0, 0.
  auto withHeader = [](const char* magic, std::vector<uint8_t> body) {
    std::vector<uint8_t> d(12, 0);
    std::memcpy(d.data(), magic, std::strlen(magic));
    const uint32_t n = (uint32_t)body.size();
    for (int i = 0; i < 4; ++i) d[8 + i] = uint8_t(n >> (8 * i));
    d.insert(d.end(), body.begin(), body.end());
    return d;
  };
  // The filler carries no image signature, so the expected format can only come from the header
  // before it.
  std::vector<uint8_t> filler(40, 0x55);
  struct Case { const char* what; std::vector<uint8_t> data; TIOFileType expect; };
  std::vector<Case> cases = {
      {"empty", {}, 0},
      {"JFIF stream header", withHeader("JFIF", filler), 3},
      {"PCX2 stream header", withHeader("PCX2", filler), 4},
      {"TIFF stream header", withHeader("TIFF", filler), 1},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0}, 2},
      {"PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}, 8},
      {"JP2", {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 0}, 13},
      {"J2K", {0xFF, 0x4F, 0xFF, 0x51, 0, 0}, 14},
      {"AVI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 0}, 15},
      {"PPM", {'P', '6', '\n', '#', ' ', 'c', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n', 0}, 12},
      {"not PPM", {'P', '6', '\n', 'x'}, 0},
      {"BM", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5},
      {"SVG", {}, 31},
      {"PSD", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 9, 0, 8, 0, 3}, 24},
      {"layers", {}, 26},
  };
  // The SVG and layers rows are filled by index, 12 and 14. A row inserted before them shifts both
  // numbers.
  const std::string svg = "<?xml version='1.0'?>\n<svg width='1'/>";
  cases[12].data.assign(svg.begin(), svg.end());
  const std::string lyr = "LUMIVEXLAYERS";
  cases[14].data.assign(lyr.begin(), lyr.end());
  cases[14].data.insert(cases[14].data.end(), {3, 0, 0, 0, 0});
  for (auto& c : cases) EXPECT_EQ(detect(c.data), c.expect) << c.what;
}

TEST(Detection, JpegSignatureWithinTheFirst150Bytes) {
  auto jpeg = corpus("jpeg/orientation/Landscape_1.jpg");
  // Without the corpus file, a bare JPEG start marker with a JFIF segment is enough for the
  // signature test.
  if (jpeg.empty()) jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  // With 100 bytes in front, the signature lies at offset 100 and is found. With 150 it starts
  // just past the searched bytes 0 to 149, so the data must not count as JPEG.
  std::vector<uint8_t> junk100(100, 0x20), junk150(150, 0x20);
  junk100.insert(junk100.end(), jpeg.begin(), jpeg.end());
  junk150.insert(junk150.end(), jpeg.begin(), jpeg.end());
  EXPECT_EQ(detect(jpeg), fmtJPEG);
  EXPECT_EQ(detect(junk100), fmtJPEG);
  EXPECT_NE(detect(junk150), fmtJPEG);
}

TEST(Detection, TiffRawLikeAndCameraRaw) {
  // Tags 256 and 257 are the image width and height. This is the baseline that the variants below
  // change in one respect each.
  const auto plain = tiff({{256, 3, 1, 10}, {257, 3, 1, 10}});
  EXPECT_EQ(detect(plain), fmtTIFF);
  // Tag 50706 is the DNG version tag. The check rules out only plain TIFF and does not fix which
  // other answer is given.
  const auto dng = tiff({{256, 3, 1, 10}, {257, 3, 1, 10}, {50706, 1, 4, 0x01010000}});
  EXPECT_NE(detect(dng), fmtTIFF);
  // Tag 262 is the photometric interpretation, and 32803 marks colour filter array data, that is,
  // undeveloped sensor samples.
  const auto cfa = tiff({{256, 3, 1, 10}, {257, 3, 1, 10}, {262, 3, 1, 32803}});
  EXPECT_NE(detect(cfa), fmtTIFF);
  auto orf = plain;
  orf[2] = 'R';
  orf[3] = 'O';  // Olympus "IIRO" header: not a TIFF magic, not a TIFF
  EXPECT_NE(detect(orf), fmtTIFF);
  // Canon: "CR" at byte 8 after a valid TIFF header, the directory further on.
  auto cr2 = plain;
  // The eight inserted bytes push the directory from offset 8 to 16, so the offset in the header
  // has to follow. Left at 8 it would point at the "CR" mark.
  cr2.insert(cr2.begin() + 8, {'C', 'R', 2, 0, 0, 0, 0, 0});
  cr2[4] = 16;
  EXPECT_EQ(detect(cr2), fmtRAW);
  // A directory offset or entry count beyond the data does not pass as TIFF.
  auto broken = plain;
  // The two bytes make the directory offset 0xFFF0 = 65520, far beyond the 102 bytes of the file.
  broken[4] = 0xF0;
  broken[5] = 0xFF;
  EXPECT_EQ(detect(broken), fmtUnknown);
  EXPECT_EQ(detect(corpus("tiff/12bit.cropped.tif")), fmtTIFF);
}

TEST(Detection, IconsAndCursors) {
  EXPECT_EQ(detect(corpus("ico/favicon.ico")), fmtICO);
  EXPECT_EQ(detect(corpus("ico/deerstalker.cur")), fmtCUR);
  // An entry whose data would start inside the directory is no icon.
  auto bad = corpus("ico/favicon.ico");
  // A 6-byte header and one 16-byte entry take 22 bytes. The assertion also stops the test before
  // the write below if the corpus file could not be read.
  ASSERT_GT(bad.size(), 22u);
  // Bytes 18 to 21 are the data offset of the first entry (6 + 12). Zero points back at the
  // header, inside the directory.
  std::memset(bad.data() + 18, 0, 4);
  EXPECT_NE(detect(bad), fmtICO);
}

TEST(Detection, FileModesCombineContentAndExtension) {
  TempDir t;
  // Stores corpus content under a name of the test's choosing, so that content and extension can
  // be made to disagree.
  auto copy = [&](const std::string& rel, const std::string& as) {
    const std::string p = t.File(as);
    WriteBytes(p, corpus(rel));
    return p;
  };
  const std::string tifAsJpg = copy("tiff/12bit.cropped.tif", "a.jpg");
  // Mode 0 goes by content alone, mode 1 wants content and extension to agree, and mode 2 goes by
  // content first and falls back on the extension. TIFF data named .jpg therefore gives TIFF,
  // unknown and TIFF.
  EXPECT_EQ(DetectFileFormat(tifAsJpg, 0), fmtTIFF);
  EXPECT_EQ(DetectFileFormat(tifAsJpg, 1), fmtUnknown);
  EXPECT_EQ(DetectFileFormat(tifAsJpg, 2), fmtTIFF);
  EXPECT_EQ(DetectFileFormat(copy("png/1_trns.png", "b.ico"), 1), fmtUnknown);
  // Icon data under a .cur name passes mode 1 and is reported as a cursor, while PNG data named
  // .ico is refused. Icons and cursors are close enough for the extension to decide between them.
  EXPECT_EQ(DetectFileFormat(copy("ico/favicon.ico", "c.cur"), 1), fmtCUR);
  EXPECT_EQ(DetectFileFormat(copy("bmp/g/pal8.bmp", "d.bmp"), 1), fmtBMP);
  const std::string junkBmp = t.File("e.bmp");
  WriteBytes(junkBmp, std::vector<uint8_t>(64, 0x11));
  EXPECT_EQ(DetectFileFormat(junkBmp, 0), fmtUnknown);
  EXPECT_EQ(DetectFileFormat(junkBmp, 2), fmtBMP);
  // The fallback to the extension in mode 2 needs a file that exists; the name alone is not
  // enough.
  EXPECT_EQ(DetectFileFormat(t.File("missing.bmp"), 2), fmtUnknown);
  EXPECT_EQ(DetectFileFormat("", 0), fmtUnknown);
  EXPECT_EQ(FileFrameCount(copy("bmp/g/pal8.bmp", "f.bmp")), 1);
  EXPECT_EQ(FileFrameCount(junkBmp), 0);  // the extension says BMP but the reader cannot count it
}

TEST(Detection, PortablePixmapHeaderReadIsBounded) {
  // A "P5" followed by megabytes of digits and spaces must not be read whole.
  std::vector<uint8_t> d = {'P', '5', ' '};
  // The size counts the three bytes already there, so the stream is 8 MiB in all. Only spaces
  // follow "P5", so no width is ever found and the answer is unknown.
  d.resize(8 << 20, ' ');
  EXPECT_EQ(detect(d), fmtUnknown);
}

TEST(DialogFilter, OpenFilterStartsWithTheSummary) {
  const std::string f = BuildDialogFilter(false, lxsfImagesOnly);
  // The summary shows the first masks of the preferred formats this build reads.
  ASSERT_EQ(f.rfind("All Image Files (", 0), 0u) << f;
  // The separators on both sides show that the entry stands in the middle of the list, with others
  // before and after it.
  const size_t allFiles = f.find("|All Files (*.*)|*.*|");
  ASSERT_NE(allFiles, std::string::npos);
  // The label may show fewer masks than the pattern applies: one of three for BMP, and two of five
  // for JPEG below.
  EXPECT_NE(f.find("Windows Bitmap (*.bmp)|*.bmp;*.dib;*.rle"), std::string::npos);
  if (LXCanReadFormat(fmtJPEG)) EXPECT_NE(f.find("JPEG Image (*.jpeg;*.jpg)|*.jpeg;*.jpg;*.jpe;*.jif;*.jfif"), std::string::npos);
  // Each format once.
  EXPECT_EQ(f.find("Windows Bitmap", f.find("Windows Bitmap") + 1), std::string::npos);
  // Formats without a reader are not offered.
  EXPECT_EQ(f.find("Windows Metafile"), std::string::npos);
}

TEST(DialogFilter, SaveFilterAndSelectedType) {
  const std::string s = BuildDialogFilter(true, lxsfImagesOnly);
  // The first "|" must be the one that closes the first label. In "A (*.a)|*.a" the ")|" is at 6
  // and the "|" at 7; a leading separator would be found at 0 and break the equality.
  EXPECT_EQ(s.find('|'), s.find(")|") + 1);  // no leading "|" and no summary
  // A selected type narrows a save filter to that one format, whereas an open filter, checked
  // next, keeps its other entries and moves the selected one ahead of the summary.
  EXPECT_EQ(BuildDialogFilter(true, lxsfImagesOnly, fmtBMP), "Windows Bitmap (*.bmp)|*.bmp;*.dib;*.rle");
  const std::string o = BuildDialogFilter(false, lxsfImagesOnly, fmtBMP);
  EXPECT_EQ(o.rfind("Windows Bitmap (*.bmp)|*.bmp;*.dib;*.rle|All Image Files", 0), 0u) << o;
  // BMP holds a single frame, so the filter for multi-image saving leaves it out.
  const std::string multi = BuildDialogFilter(true, lxsfMultiImagesOnly);
  EXPECT_EQ(multi.find("Windows Bitmap"), std::string::npos);
  const auto qt = LXToQtFilter(BuildDialogFilterList(true, lxsfImagesOnly, fmtBMP));
  // The Qt form has one bracketed mask list separated by spaces, so all three masks move into the
  // label.
  EXPECT_EQ(qt, "Windows Bitmap (*.bmp *.dib *.rle)");
  const std::string ext = BuildDialogFilter(true, lxsfImagesOnly, 0, 0, "Mine (*.my)|*.my");
  EXPECT_NE(ext.find("Mine (*.my)|*.my"), std::string::npos);
}

TEST(Registry, PluginFormatsRegisterAndGo) {
  TLXFileFormatInfo e;
  e.FileType = 4200;
  e.FullName = "Test Plug-in";
  e.Extensions = "tpl";
  e.InternalFormat = false;
  // A short read counts as no match. The function leaves the position after the four bytes, so the
  // check in detect() also proves that detection rewinds after a plug-in.
  e.TryFunction = [](TLXStream& s, TIOFileType) {
    char b[4] = {0};
    return s.Read(b, 4) == 4 && std::memcmp(b, "TPL!", 4) == 0;
  };
  e.ReadFunction = [](TLXStream&, TLXBitmap& b, TIOParams&, TProgressRec&, bool) { return b.Allocate(2, 2, lx24RGB); };
  RegisterFormat(e);
  auto ref = FormatInfoById(4200);
  ASSERT_TRUE(ref);
  // Registration stores extensions in upper case, like the built-in lists.
  EXPECT_EQ(ref->Extensions, "TPL");
  EXPECT_EQ(detect({'T', 'P', 'L', '!', 0, 0}), 4200);
  EXPECT_TRUE(IsReadableFileName("x.tpl"));
  // The registry is shared by the whole test program, so the entry has to be taken out again.
  UnregisterFormat(4200);
  EXPECT_FALSE(FormatInfoById(4200));
  EXPECT_EQ(ref->FullName, "Test Plug-in");  // a held entry stays valid
}

}  // namespace
