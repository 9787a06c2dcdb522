/*
 * Checks that a parameter set written to a stream comes back unchanged and that damaged or foreign
 * input is refused. The round-trip tests set fields, save to bytes and load into a fresh object,
 * then check single values or save again and compare the bytes. The tests with damaged data cut or
 * patch saved bytes at offsets that follow from the header layout, which the first test pins down.
 */
#include "io/params_stream.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// The object cannot be const, as saving can merge pending XMP into the dictionary. EXPECT_TRUE
// does not stop the test, so after a failed save the caller still gets whatever bytes were
// written.
std::vector<uint8_t> saved(TIOParams& p) {
  TLXMemoryStream m;
  EXPECT_TRUE(LXParamsSaveToStream(p, m));
  return m.Bytes();
}

// Parameters with something unusual in every kind of field.
void fill(TIOParams& p) {
  p.Filename = "/photos/été/IMG_0001.tif";
  p.FileType = 1;
  p.Width = 640;
  p.Height = 480;
  p.DpiX = 72;
  p.DpiY = 150;
  p.InitColorMap(3);
  p.ColorMap[1] = TRGB{1, 2, 3};
  p.ImageIndex = 4;
  p.TIFF_Compression = ioTIFF_LZW;
  p.TIFF_DocumentName = "Café menu";  // fits the 8-bit code page
  p.TIFF_PhotoshopImageResources = {1, 2, 3, 4};
  p.GIF_Comments = {"first", "", "third"};
  p.GIF_Background = TRGB{9, 8, 7};
  p.JPEG_Quality = 37;
  // The length 7 is that of the text without its terminator, and MarkerLength must give it back
  // after loading.
  p.JPEG_MarkerList->AddMarker(0xFE, "comment", 7);
  p.J2000_Rate = 0.25;
  p.ICO_Sizes[2] = {48, 48};
  p.CUR_XHotSpot = 5;
  p.PNG_TextKeys = {"Title"};
  p.PNG_TextValues = {"A title"};
  TLXDicomTag& seq = p.DICOM_Tags.Add(0x0008, 0x1140, lxdvSQ);
  // The first item stays empty and must be kept all the same, or the value below would no longer
  // be found in Children[1].
  seq.Children.resize(2);
  seq.Children[1].SetString(0x0008, 0x1150, lxdvUI, "1.2.3");
  p.DICOM_Tags.SetString(0x0010, 0x0010, lxdvPN, "Doe^John");
  p.DICOM_WindowWidth = 400;
  p.IPTC_Info->AddStringItem(2, 25, "keyword");
  p.PDF_Title = "Título — 日本";  // W-strings keep any character
  p.PDF_PageMargin = 36;
  p.LXN_SaveAsVersion = 7;
  p.WIC_CodecInfo.Name = "codec";
  p.Dict().Insert("answer", 42);
  p.Dict().Insert("name", std::string("ünïcode"));
}

TEST(ParamsStream, StartsWithTheMagicAndTheVersion) {
  TIOParams p;
  auto b = saved(p);
  // The header is 4 length bytes, 15 magic bytes and 4 version bytes, 23 in all. Shorter output
  // ends the test here, before memcmp could read past it.
  ASSERT_GE(b.size(), 23u);
  const uint8_t head[4] = {0x0F, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.data(), head, 4), 0);
  EXPECT_EQ(std::memcmp(b.data() + 4, "LXIOPARAMSMAGIC", 15), 0);
  const uint8_t ver[4] = {0x90, 0x33, 0, 0};
  EXPECT_EQ(std::memcmp(b.data() + 19, ver, 4), 0);
}

TEST(ParamsStream, WrittenReadAndWrittenAgainIsByteIdentical) {
  for (bool filled : {false, true}) {
    TIOParams p;
    if (filled) fill(p);
    auto first = saved(p);
    TIOParams q;
    TLXMemoryStream in(first);
    std::string why;
    ASSERT_TRUE(LXParamsLoadFromStream(q, in, true, &why)) << why;
    EXPECT_EQ(in.Remaining(), 0);
    // Equal bytes also cover fields without a check of their own, but not a field that writer and
    // reader both leave out. The direct comparisons below catch that for some values.
    EXPECT_EQ(saved(q), first) << (filled ? "filled" : "default");
    if (filled) {
      EXPECT_EQ(q.Filename, p.Filename);
      EXPECT_EQ(q.TIFF_DocumentName, "Café menu");
      EXPECT_EQ(q.PDF_Title, p.PDF_Title);
      EXPECT_EQ(q.ColorMap[1], (TRGB{1, 2, 3}));
      EXPECT_EQ(q.GIF_Comments, p.GIF_Comments);
      EXPECT_EQ(q.DICOM_Tags.Find(0x0008, 0x1140)->Children[1].GetTagString(0x0008, 0x1150), "1.2.3");
      EXPECT_EQ(q.ReadIPTCField(2, 25), "keyword");
      EXPECT_EQ(q.Dict().GetNumber("answer"), 42);
      EXPECT_EQ(q.Dict().GetString("name"), "ünïcode");
      EXPECT_EQ(q.JPEG_MarkerList->MarkerLength(0), 7);
    }
  }
}

TEST(ParamsStream, EveryTruncationFailsAndChangesNothing) {
  TIOParams p;
  fill(p);
  const auto full = saved(p);
  TIOParams keep;
  // 11 differs from the 37 in the stream, so a load that touches its target before failing shows
  // up in the saved bytes.
  keep.JPEG_Quality = 11;
  const auto before = saved(keep);
  // Cuts below 200 bytes are tried one by one, which takes in the whole header, then in steps of
  // 17: 199, 200, 217. The full length is left out, because loading it must succeed.
  for (size_t len = 0; len < full.size(); len += (len < 200 ? 1 : 17)) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + (ptrdiff_t)len);
    TLXMemoryStream in(cut);
    bool ok = true;
    try {
      ok = LXParamsLoadFromStream(keep, in, true);
    } catch (const ELXException&) {
      ok = false;  // a cut inside the magic reads as a wrong magic
    }
    EXPECT_FALSE(ok) << "cut at " << len;
    ASSERT_EQ(saved(keep), before) << "cut at " << len;
  }
}

TEST(ParamsStream, AbsurdLengthsAndNestingAreRefused) {
  TIOParams p;
  auto b = saved(p);
  // The dictionary's length field follows the version.
  std::vector<uint8_t> huge = b;
  // 0x7FFFFFFF, the largest signed 32-bit value, low byte first. The reader must refuse a length
  // that the data cannot hold.
  const uint8_t big[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  std::memcpy(huge.data() + 23, big, 4);
  TLXMemoryStream in(huge);
  TIOParams q;
  std::string why;
  EXPECT_FALSE(LXParamsLoadFromStream(q, in, true, &why));
  EXPECT_FALSE(why.empty());

  // DICOM sequence items nested far deeper than any data set.
  TIOParams deep;
  TLXDicomTags* level = &deep.DICOM_Tags;
  // Each round adds a sequence with one item and moves into that item, giving 80 levels. saved()
  // expects the write to succeed, so the depth limit is the reader's.
  for (int i = 0; i < 80; ++i) {
    TLXDicomTag& t = level->Add(0x0008, 0x1140, lxdvSQ);
    t.Children.resize(1);
    level = &t.Children[0];
  }
  auto d = saved(deep);
  TLXMemoryStream din(d);
  EXPECT_FALSE(LXParamsLoadFromStream(q, din, true, &why));
}

TEST(ParamsStream, AWrongMagicIsMisuse) {
  // A little-endian TIFF file starts like this. Such input raises, while the oversized length
  // above returns false, so callers must be ready for both.
  TLXMemoryStream in(std::vector<uint8_t>{'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0});
  TIOParams q;
  try {
    LXParamsLoadFromStream(q, in, true);
    FAIL() << "no exception";
  } catch (const ELXException& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid TIOParams stream. Do not use TIOParams.LoadFromStream or LoadFromFile to load parameters from image files");
  }
}

TIOParams roundTripped(TIOParams& p) {
  auto b = saved(p);
  TLXMemoryStream in(b);
  TIOParams q;
  std::string why;
  EXPECT_TRUE(LXParamsLoadFromStream(q, in, true, &why)) << why;
  return q;
}

// A value of the EXIF or GPS sub-IFD set alone survives the stream: the sub-IFD is written
// whenever it holds anything, not only when a version or a date is set.
TEST(ParamsStream, AnySubIFDValueAloneSurvives) {
  struct Case {
    const char* name;
    void (*set)(TIOParams&);
    bool (*kept)(const TIOParams&);
  };
  const Case cases[] = {
      {"ISO", [](TIOParams& p) { p.EXIF_ISOSpeedRatings[0] = 400; },
       [](const TIOParams& p) { return p.EXIF_ISOSpeedRatings[0] == 400; }},
      {"focal length", [](TIOParams& p) { p.EXIF_FocalLength = 35; },
       [](const TIOParams& p) { return p.EXIF_FocalLength == 35; }},
      {"flash", [](TIOParams& p) { p.EXIF_Flash = 0; }, [](const TIOParams& p) { return p.EXIF_Flash == 0; }},
      {"lens model", [](TIOParams& p) { p.EXIF_LensModel = "50mm"; },
       [](const TIOParams& p) { return p.EXIF_LensModel == "50mm"; }},
      {"exif image width", [](TIOParams& p) { p.EXIF_ExifImageWidth = 321; },
       [](const TIOParams& p) { return p.EXIF_ExifImageWidth == 321; }},
      {"white balance", [](TIOParams& p) { p.EXIF_WhiteBalance = 1; },
       [](const TIOParams& p) { return p.EXIF_WhiteBalance == 1; }},
      {"GPS satellites", [](TIOParams& p) { p.EXIF_GPSSatellites = "7"; },
       [](const TIOParams& p) { return p.EXIF_GPSSatellites == "7"; }},
      {"GPS time stamp", [](TIOParams& p) { p.EXIF_GPSTimeStampHour = 13; },
       [](const TIOParams& p) { return p.EXIF_GPSTimeStampHour == 13; }},
      {"interoperability", [](TIOParams& p) { p.EXIF_InteropIndex = "R98"; },
       [](const TIOParams& p) { return p.EXIF_InteropIndex == "R98"; }},
  };
  for (const Case& c : cases) {
    TIOParams p;
    p.EXIF_HasEXIFData = true;
    c.set(p);
    TIOParams q = roundTripped(p);
    EXPECT_TRUE(q.EXIF_HasEXIFData) << c.name;
    EXPECT_TRUE(c.kept(q)) << c.name;
  }
}

// XMP that was set and never looked at is merged into the dictionary before writing.
TEST(ParamsStream, PendingXMPIsKept) {
  const std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/tiff\"/></rdf:RDF></x:xmpmeta>";
  TIOParams p;
  p.XMP_Info = xmp;
  // The XMP must still be pending here, or the save would have nothing to merge and the test would
  // prove nothing.
  ASSERT_FALSE(p.DictAssigned());
  TIOParams q = roundTripped(p);
  TIOParams parsed;
  parsed.XMP_Info = xmp;
  const std::string want = parsed.Dict().GetDictionary("XMP").ToJSON();
  ASSERT_TRUE(q.Dict().Contains("XMP"));
  EXPECT_EQ(q.Dict().GetDictionary("XMP").ToJSON(), want);
  // Without this, two empty dictionaries would compare equal and pass.
  EXPECT_NE(want, "{}");

  // A pending clear reaches the stream as well.
  TIOParams r = roundTripped(p);
  r.Dict();
  r.XMP_Info = xmp;
  // This call merges the text into the dictionary, so the clear that follows is still pending when
  // the stream is written.
  r.Dict();
  r.XMP_Info.clear();
  EXPECT_FALSE(roundTripped(r).Dict().Contains("XMP"));
}

TEST(ParamsStream, FilesRoundTrip) {
  const std::string f = std::string(LUMIVEX_BINARY_DIR) + "/params_roundtrip.bin";
  TIOParams p;
  fill(p);
  ASSERT_TRUE(LXParamsSaveToFile(p, f));
  TIOParams q;
  ASSERT_TRUE(LXParamsLoadFromFile(q, f, true));
  EXPECT_EQ(saved(q), saved(p));
  EXPECT_FALSE(LXParamsLoadFromFile(q, f + ".missing", true));
}

}  // namespace
