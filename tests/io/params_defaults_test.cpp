// TIOParams defaults, one row per field, and the rules between fields. Rows of format groups that
// a build does not declare are skipped, so the table also covers groups as they arrive.
#include "model/ioparams.h"
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace {

// Checks TIOParams in two ways. The first is a table: str turns a field of nearly any type into
// text, a row pairs the expected text with a reader for the field, and one test walks all rows
// over a new object and over a disturbed and reset one. The other tests call setters, loaders and
// text functions and look at the fields that must follow. Fields that a build may lack are reached
// through generic lambdas with a requires test, so the code compiles either way. Apart from the
// constant table, the tests share no state.
template <class T>
std::string str(const T& v) {
  // The order of the branches below matters. A bool would otherwise print as 1 or 0, and a string,
  // which also has size and begin, would print as a length such as [0] instead of its quoted text.
  // Containers show only their element count, so their contents are not compared.
  std::ostringstream o;
  if constexpr (std::is_enum_v<T>) o << (long long)v;
  else if constexpr (std::is_same_v<T, bool>) o << (v ? "true" : "false");
  else if constexpr (std::is_same_v<T, TRGB>) o << int(v.r) << "," << int(v.g) << "," << int(v.b);
  else if constexpr (std::is_same_v<T, std::string>) o << '"' << v << '"';
  else if constexpr (requires { v.size(); v.begin(); }) o << "[" << v.size() << "]";
  else o << v;
  // Floating values were written with the stream's default six significant digits: 0.07 gives
  // "0.07" and 300.0 gives "300". A deviation beyond the sixth digit goes unnoticed.
  return o.str();
}

// An empty optional from the reader means that the field is not declared, which is different from
// a field holding an empty string, shown as two quotes.
struct Row {
  const char* field;
  std::string expect;
  std::function<std::optional<std::string>(TIOParams&)> get;
};

// The auto parameter is what makes the requires test work: inside a template a missing field makes
// it false, while in an ordinary function it would be a compile error. The field name is also
// turned into text for the failure message.
#define D(f, e) Row{#f, e, [](auto& p) -> std::optional<std::string> { if constexpr (requires { p.f; }) return str(p.f); else return std::nullopt; }}

const std::vector<Row>& rows() {
  // Built on the first call and then reused by both passes. Expected values must be in the form
  // str produces: quotes around strings, r,g,b for colours, numbers for enums.
  static const std::vector<Row> r = {
      // General
      D(BitsPerSample, "8"), D(Filename, "\"\""), D(SamplesPerPixel, "3"), D(Width, "0"), D(Height, "0"),
      D(AutoScaleImport, "false"), D(LoadToWidth, "0"), D(LoadToHeight, "0"), D(FileType, "0"), D(ImageCount, "0"),
      D(GetThumbnail, "false"), D(GetMetaData, "true"), D(IsResource, "false"), D(EnableAdjustOrientation, "false"),
      D(OriginalWidth, "0"), D(OriginalHeight, "0"), D(ImageQuality, "0.8"), D(Lossless, "false"), D(ColorMap, "[0]"),
      D(ColorMapCount, "0"), D(NativePixelFormat, "false"), D(ImageIndex, "0"), D(DpiX, "300"), D(DpiY, "300"),
      // TIFF
      D(TIFF_Compression, "0"), D(TIFF_ImageIndex, "0"), D(TIFF_SubIndex, "-1"), D(TIFF_NewSubfileType, "0"),
      D(TIFF_PhotometInterpret, "2"), D(TIFF_PlanarConf, "1"), D(TIFF_XPos, "0"), D(TIFF_YPos, "0"), D(TIFF_GetTile, "-1"),
      D(TIFF_DocumentName, "\"\""), D(TIFF_ImageDescription, "\"\""), D(TIFF_PageName, "\"\""), D(TIFF_PageNumber, "-1"),
      D(TIFF_PageCount, "-1"), D(TIFF_Orientation, "1"), D(TIFF_EnableAdjustOrientation, "false"), D(TIFF_JPEGQuality, "80"),
      D(TIFF_JPEGColorSpace, "2"), D(TIFF_ZIPCompression, "1"), D(TIFF_StripCount, "0"), D(TIFF_ImageCount, "0"),
      D(TIFF_FillOrder, "1"), D(TIFF_ByteOrder, "1"), D(TIFF_BigTIFF, "false"), D(TIFF_Normalize32fImages, "true"),
      // GIF
      D(GIF_Version, "\"GIF89a\""), D(GIF_ImageIndex, "0"), D(GIF_XPos, "0"), D(GIF_YPos, "0"), D(GIF_DelayTime, "0"),
      D(GIF_FlagTranspColor, "false"), D(GIF_TranspColor, "0,0,0"), D(GIF_Interlaced, "false"), D(GIF_WinWidth, "0"),
      D(GIF_WinHeight, "0"), D(GIF_Background, "0,0,0"), D(GIF_Ratio, "0"), D(GIF_Comments, "[0]"), D(GIF_Action, "2"),
      D(GIF_RAWLoad, "false"), D(GIF_ImageCount, "0"),
      // PCX, icons
      D(PCX_Version, "5"), D(PCX_Compression, "1"), D(ICO_ImageIndex, "0"), D(ICO_Background, "255,255,255"),
      D(ICO_Format, "0"), D(CUR_ImageIndex, "0"), D(CUR_XHotSpot, "0"), D(CUR_YHotSpot, "0"), D(CUR_Background, "255,255,255"),
      // DICOM
      D(DICOM_WindowCenterOffset, "0"), D(DICOM_Range, "0"), D(DICOM_JPEGQuality, "80"), D(DICOM_J2000Rate, "0.07"),
      D(DICOM_RescaleIntercept, "0"), D(DICOM_RescaleSlope, "1"), D(DICOM_WindowCenter, "0"), D(DICOM_WindowWidth, "0"),
      D(DICOM_Compression, "1"), D(DICOM_ContainsImage, "true"), D(DICOM_RangeAdjusted, "false"),
      // PS, PDF
      D(PS_PaperWidth, "595"), D(PS_PaperHeight, "842"), D(PS_Compression, "1"), D(PS_Title, "\"No Title\""),
      D(PDF_PaperWidth, "595"), D(PDF_PaperHeight, "842"), D(PDF_PageMargin, "0"), D(PDF_Compression, "2"),
      D(PDF_Title, "\"\""), D(PDF_Author, "\"\""), D(PDF_FileVersion, "\"\""),
      // Video
      D(AVI_FrameCount, "0"), D(AVI_FrameDelayTime, "0"), D(MEDIAFILE_FrameCount, "0"), D(MEDIAFILE_FrameDelayTime, "0"),
      // JPEG
      D(JPEG_ColorSpace, "2"), D(JPEG_Quality, "80"), D(JPEG_DCTMethod, "0"), D(JPEG_CromaSubsampling, "1"),
      D(JPEG_OptimalHuffman, "false"), D(JPEG_Smooth, "0"), D(JPEG_Progressive, "false"), D(JPEG_Scale, "1"),
      D(JPEG_Scale_Used, "1"), D(JPEG_WarningTot, "0"), D(JPEG_WarningCode, "0"), D(JPEG_EnableAdjustOrientation, "false"),
      D(JPEG_GetExifThumbnail, "false"),
      // JPEG 2000, PNG
      D(J2000_ColorSpace, "1"), D(J2000_Rate, "0.95"), D(J2000_ScalableBy, "0"), D(J2000_SubSamplingH, "1"),
      D(J2000_SubSamplingV, "1"), D(J2000_Reduce, "0"), D(J2000_Quality, "100"), D(PNG_Interlaced, "false"),
      D(PNG_Background, "0,0,0"), D(PNG_Filter, "0"), D(PNG_Compression, "5"), D(PNG_TextKeys, "[0]"),
      // BMP, Targa, PXM, PSD
      D(BMP_Version, "1"), D(BMP_Compression, "0"), D(BMP_HandleTransparency, "false"), D(TGA_XPos, "0"), D(TGA_YPos, "0"),
      D(TGA_Compressed, "true"), D(TGA_Descriptor, "\"\""), D(TGA_Author, "\"\""), D(TGA_ImageName, "\"\""),
      D(TGA_Background, "0,0,0"), D(TGA_AspectRatio, "1"), D(TGA_Gamma, "2.2"), D(TGA_GrayLevel, "false"),
      D(PXM_Comments, "[0]"), D(PSD_LoadLayers, "false"), D(PSD_ReplaceLayers, "true"), D(PSD_HasPremultipliedAlpha, "false"),
      D(PSD_HasMergedImage, "true"), D(PSD_LargeDocumentFormat, "false"), D(PSD_SelectLayer, "\"\""),
      // Camera raw
      D(RAW_HalfSize, "false"), D(RAW_Gamma, "2.222"), D(RAW_GammaToeSlope, "4.5"), D(RAW_Bright, "1"), D(RAW_AutoBright, "true"),
      D(RAW_Highlight, "0"), D(RAW_RedScale, "1"), D(RAW_BlueScale, "1"), D(RAW_QuickInterpolate, "true"),
      D(RAW_Interpolation, "0"), D(RAW_UseAutoWB, "false"), D(RAW_UseCameraWB, "false"), D(RAW_ExtraParams, "\"\""),
      D(RAW_FourColorRGB, "false"), D(RAW_OutputColorSpace, "1"), D(RAW_GetEmbeddedJpeg, "false"),
      D(RAW_EmbeddedJpegLoading, "0"), D(RAW_EmbeddedJpegMinWidth, "800"), D(RAW_EmbeddedJpegMinHeight, "800"),
      D(RAW_Camera, "\"\""), D(RAW_GetExifThumbnail, "false"), D(RAW_AutoAdjustColors, "false"),
      D(RAW_FallbackToEmbeddedJpeg, "true"),
      // Raw bitmap, layers, SVG
      D(BMPRAW_ChannelOrder, "0"), D(BMPRAW_Planes, "0"), D(BMPRAW_RowAlign, "8"), D(BMPRAW_HeaderSize, "0"),
      D(BMPRAW_DataFormat, "0"), D(LXN_Compression, "-1"), D(LXN_Description, "\"\""), D(LXN_LayerCount, "0"),
      D(LXN_Version, "0"), D(LXN_SaveAsVersion, "-1"), D(LXN_GetThumbnail, "false"), D(LXN_StoreBackground, "true"),
      D(SVG_ImageCompression, "8"), D(SVG_TagCount, "0"), D(SVG_Title, "\"\""),
      // EXIF after ResetEXIF
      D(EXIF_HasEXIFData, "false"), D(EXIF_XResolution, "0"), D(EXIF_YResolution, "0"), D(EXIF_ResolutionUnit, "0"),
      D(EXIF_ExifImageWidth, "0"), D(EXIF_ExifImageHeight, "0"), D(EXIF_YCbCrPositioning, "-1"),
      D(EXIF_ExposureProgram, "-1"), D(EXIF_MeteringMode, "-1"), D(EXIF_LightSource, "-1"), D(EXIF_Flash, "-1"),
      D(EXIF_ColorSpace, "-1"), D(EXIF_FocalPlaneResolutionUnit, "-1"), D(EXIF_SensingMethod, "-1"),
      D(EXIF_FileSource, "-1"), D(EXIF_SceneType, "-1"), D(EXIF_XPRating, "-1"), D(EXIF_ExposureMode, "-1"),
      D(EXIF_WhiteBalance, "-1"), D(EXIF_SubjectLocationX, "-1"), D(EXIF_SubjectLocationY, "-1"),
      D(EXIF_ExposureTime, "-1"), D(EXIF_FNumber, "-1"), D(EXIF_BrightnessValue, "-1000"),
      D(EXIF_ExposureBiasValue, "-1000"), D(EXIF_MaxApertureValue, "-1000"), D(EXIF_FocalLength, "-1"),
      D(EXIF_GPSLatitudeDegrees, "0"), D(EXIF_GPSAltitude, "0"), D(EXIF_GPSAltitudeRef, "0"), D(EXIF_GPSDOP, "0"),
      D(EXIF_Make, "\"\""), D(EXIF_UserComment, "\"\""), D(XMP_Info, "\"\""),
  };
  return r;
}

TEST(ParamsDefaults, EveryDeclaredFieldHasItsDefault) {
  int checked = 0, skipped = 0;
  // The first pass checks the constructor, the second SetDefaultParams. A field initialised in
  // only one of the two places fails in just one pass, and the message says which.
  for (bool viaReset : {false, true}) {
    TIOParams p;
    if (viaReset) {
      // Disturb and reset: SetDefaultParams must reach the same values.
      p.Width = 5; p.DpiX = 7; p.FileType = 5; p.Filename = "x"; p.BMP_Version = ioBMP_V5; p.EXIF_Flash = 3;
      // Besides plain values the colour map is touched too; its row expects "[0]" again after the
      // reset.
      p.TGA_Gamma = 1; p.InitColorMap(4); p.RAW_Camera = "c"; p.XMP_Info = "<x/>";
      p.SetDefaultParams();
    }
    for (auto& r : rows()) {
      auto got = r.get(p);
      // A missing field is counted but not a failure, which is why the total is checked after the
      // loops.
      if (!got) { ++skipped; continue; }
      ++checked;
      EXPECT_EQ(*got, r.expect) << r.field << (viaReset ? " after SetDefaultParams" : "");
    }
  }
  // Guards against a table that passes because nearly every row was skipped. The total covers both
  // passes, so more than 300 means at least 151 declared fields.
  EXPECT_GT(checked, 300);
  // Halved because each row is visited once per pass.
  std::cout << checked / 2 << " defaults checked, " << skipped / 2 << " rows of groups not in this build\n";
}

TEST(ParamsDefaults, OwnedObjectsAreCreatedOnFirstUseAndCopiedDeeply) {
  TIOParams p;
  // These queries must not create the objects themselves, or the later checks that they are gone
  // after a reset would mean nothing.
  EXPECT_FALSE(p.InputICCProfile_Assigned());
  EXPECT_FALSE(p.IPTC_Info.Assigned());
  EXPECT_FALSE(p.DictAssigned());
  EXPECT_FALSE(p.EXIF_Bitmap.Assigned());
  // Going through the arrow or Dict() is what brings the object into being, with no separate
  // create call.
  p.IPTC_Info->AddStringItem(2, 120, "caption");
  p.Dict().Insert("key", "value");
  p.EXIF_Bitmap->Allocate(3, 2, lx24RGB, 0);
  p.JPEG_MarkerList->AddMarker(0xFE, "hi", 2);
  // From here q is changed and p is read. If the copy shared any of these objects, the changes
  // would show up in p.
  TIOParams q = p;
  q.IPTC_Info->SetStringItem(0, "changed");
  q.Dict().Insert("key", "other");
  q.EXIF_Bitmap->Fill(clWhite);
  EXPECT_EQ(p.ReadIPTCField(2, 120), "caption");
  EXPECT_EQ(p.Dict().GetString("key"), "value");
  // The bitmap was allocated with fill value 0, so red stays 0 in p; white from q would give 255.
  EXPECT_EQ(p.EXIF_Bitmap->GetPixelRGB(0, 0).r, 0);
  EXPECT_EQ(q.JPEG_MarkerList->Count(), 1);
  TIOParams r;
  // Assign is a second way to copy and must carry the owned objects as well.
  r.Assign(p);
  EXPECT_EQ(r.ReadIPTCField(2, 120), "caption");
  p.SetDefaultParams();
  EXPECT_FALSE(p.IPTC_Info.Assigned());
  EXPECT_FALSE(p.EXIF_Bitmap.Assigned());
  // The dictionary is checked by its count, since asking for it through Dict() may create it.
  EXPECT_EQ(p.Dict().Count(), 0);
}

TEST(ParamsRules, ResolutionFallsBackBelowTwo) {
  TIOParams p;
  // 1 is below the lowest accepted resolution of 2, so both axes take the default of 300 rather
  // than the value given.
  p.SetDpi(1);
  EXPECT_EQ(p.DpiX, 300);
  EXPECT_EQ(p.DpiY, 300);
  // Setting one axis leaves the other alone, and the EXIF resolution follows the same axis.
  p.SetDpiX(72);
  EXPECT_EQ(p.DpiX, 72);
  EXPECT_EQ(p.DpiY, 300);
  EXPECT_EQ(p.EXIF_XResolution, 72);
  // Values from a file that do not fit 32 bits or are not numbers.
  for (double bad : {4e9, -4e9, 1.0 / 0.0, std::nan("")}) {
    TIOParams q;
    q.UpdateDpi(bad, bad);
    EXPECT_GE(q.DpiX, 2) << bad;
    EXPECT_GE(q.DpiY, 2) << bad;
  }
  TIOParams e;
  e.SetEXIF_XResolution(1e30);
  // Too large a value is held at the largest int instead of falling back to 300.
  EXPECT_EQ(e.DpiX, 2147483647);
}

TEST(ParamsRules, FanOutSetters) {
  TIOParams p;
  p.SetImageIndex(3);
  // A generic lambda, so that each check drops out at compile time when its format group is not
  // declared.
  auto check = [&](auto& d) {
    if constexpr (requires { d.TIFF_ImageIndex; }) EXPECT_EQ(d.TIFF_ImageIndex, 3);
    if constexpr (requires { d.GIF_ImageIndex; }) EXPECT_EQ(d.GIF_ImageIndex, 3);
    if constexpr (requires { d.ICO_ImageIndex; }) EXPECT_EQ(d.ICO_ImageIndex, 3);
    if constexpr (requires { d.CUR_ImageIndex; }) EXPECT_EQ(d.CUR_ImageIndex, 3);
  };
  check(p);
  // One image count feeds the frame counts of both video groups.
  p.SetImageCount(7);
  EXPECT_EQ(p.AVI_FrameCount, 7);
  EXPECT_EQ(p.MEDIAFILE_FrameCount, 7);
  p.SetGetThumbnail(true);
  EXPECT_TRUE(p.RAW_GetExifThumbnail);
  EXPECT_TRUE(p.LXN_GetThumbnail);
  // The general quality runs from 0 to 1 and drives the JPEG quality on a scale to 100, so the
  // clamped 1.0 must give 100 and not 150.
  p.SetImageQuality(1.5);  // clamped to 1
  EXPECT_DOUBLE_EQ(p.ImageQuality, 1.0);
  auto q = [&](auto& d) {
    if constexpr (requires { d.JPEG_Quality; }) EXPECT_EQ(d.JPEG_Quality, 100);
  };
  q(p);
  p.SetImageQuality(-0.1);
  EXPECT_DOUBLE_EQ(p.ImageQuality, 0.0);
  // At the low end the scales part: a general quality of 0 still gives JPEG quality 1, as that is
  // the lowest value set.
  auto q1 = [&](auto& d) {
    if constexpr (requires { d.JPEG_Quality; }) EXPECT_EQ(d.JPEG_Quality, 1);
  };
  q1(p);
  // The orientation is held by two format groups; setting the EXIF one must also update TIFF, or a
  // saved file could carry two different answers.
  p.SetEXIF_Orientation(6);
  auto o = [&](auto& d) {
    if constexpr (requires { d.TIFF_Orientation; }) EXPECT_EQ(d.TIFF_Orientation, 6);
  };
  o(p);
}

TEST(ParamsRules, DelayTimeByFileType) {
  TIOParams p;
  p.FileType = 2;
  // GIF counts delays in hundredths of a second. 105 ms becomes 10 units, and reading back gives
  // 100 ms, so the last 5 ms are lost.
  p.SetImageDelayTime(105);
  auto gif = [&](auto& d) {
    if constexpr (requires { d.GIF_DelayTime; }) {
      EXPECT_EQ(d.GIF_DelayTime, 10);
      EXPECT_EQ(d.ImageDelayTime(), 100);
    }
  };
  gif(p);
  p.FileType = 15;
  // This file type keeps milliseconds, so 40 comes back unchanged.
  p.SetImageDelayTime(40);
  EXPECT_EQ(p.ImageDelayTime(), 40);
  p.FileType = 5;
  // For a type without a delay the answer is 0, even though 105 and 40 were stored for other types
  // just before.
  EXPECT_EQ(p.ImageDelayTime(), 0);
}

TEST(ParamsRules, BitDepthFromPixelFormat) {
  // The expected bits are per sample, not per pixel: lx48RGB is 16 bits times 3 samples.
  struct Case { TLXPixelFormat pf; TIOFileType out; int bits, samples; };
  const std::vector<Case> cases = {{lx1g, 0, 1, 1}, {lx8p, 0, 8, 1}, {lx16g, 0, 16, 1}, {lx24RGB, 0, 8, 3},
                                   {lx32f, 0, 32, 1}, {lxCMYK, 0, 8, 4}, {lx48RGB, 0, 16, 3}, {lx48RGB, 2, 8, 3},
                                   {lxCMYK, 4, 8, 3}, {lx32RGB, 0, 8, 4}};
  // The output type can lower what the pixel format offers. lx48RGB keeps 16 bits for type 0 but
  // drops to 8 for type 2, and lxCMYK goes from 4 samples to 3 for type 4.
  for (auto& c : cases) {
    TIOParams p;
    p.UpdateBitDepth(c.pf, c.out);
    EXPECT_EQ(p.BitsPerSample, c.bits) << c.pf;
    EXPECT_EQ(p.SamplesPerPixel, c.samples) << c.pf;
  }
  TIOParams p;
  // A fourth channel in a 32-bit bitmap also switches on transparency for BMP.
  p.UpdateBitDepth(lx32RGB, 0);
  EXPECT_TRUE(p.BMP_HandleTransparency);
}

TEST(ParamsRules, OptimizeLoadingParams) {
  TIOParams p;
  // The same object is used for all three calls, so each call must also undo what the previous one
  // switched on. 120 is the widest request for which the general thumbnail is used.
  p.OptimizeLoadingParams(120, 100, true);
  EXPECT_TRUE(p.GetThumbnail);
  EXPECT_TRUE(p.AutoScaleImport);
  EXPECT_TRUE(p.RAW_HalfSize);
  // One pixel wider and the general thumbnail goes off, while the camera raw one stays.
  p.OptimizeLoadingParams(121, 100, true);
  EXPECT_TRUE(p.RAW_GetExifThumbnail);  // camera raw allows up to 150 wide
  auto jpeg = [&](auto& d) {
    if constexpr (requires { d.JPEG_GetExifThumbnail; }) EXPECT_FALSE(d.JPEG_GetExifThumbnail);
    if constexpr (requires { d.JPEG_Scale; }) EXPECT_EQ((int)d.JPEG_Scale, 0);
  };
  jpeg(p);
  EXPECT_FALSE(p.GetThumbnail);
  // A size of 0 by 0 means no target size, so scaling, thumbnails and half-size decoding all go
  // off and the JPEG scale returns to its default of 1.
  p.OptimizeLoadingParams(0, 0, true);
  EXPECT_FALSE(p.AutoScaleImport);
  EXPECT_FALSE(p.GetThumbnail);
  EXPECT_FALSE(p.RAW_HalfSize);
  EXPECT_EQ(p.RAW_EmbeddedJpegMinWidth, 800);
  auto back = [&](auto& d) {
    if constexpr (requires { d.JPEG_Scale; }) EXPECT_EQ((int)d.JPEG_Scale, 1);
  };
  back(p);
}

TEST(ParamsRules, ResetInfoClearsEveryKind) {
  TIOParams p;
  p.EXIF_HasEXIFData = true;
  p.EXIF_Make = "cam";
  p.IPTC_Info->AddStringItem(2, 5, "t");
  p.XMP_Info = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  // Calling Get() is enough to make the profile count as assigned; its contents do not matter
  // here.
  p.InputICCProfile.Get();
  p.LumivexAnnot->Data = {1};
  // 0xE2 is the APP2 marker, which carries colour profiles, and 0xFE is a comment. The two are
  // treated differently by a partial reset.
  p.JPEG_MarkerList->AddMarker(0xE2, "ICC_PROFILE", 11);
  p.JPEG_MarkerList->AddMarker(0xFE, "c", 1);
  p.TGA_Author = "me";
  // Masking leaves just the six kinds set up above, so further flags in the result do not disturb
  // the comparison.
  EXPECT_EQ(p.ContainsInfo() & (lxrEXIF | lxrIPTC | lxrXMP | lxrAnnotations | lxrJPEGMarkers | lxrOtherTextMeta),
            lxrEXIF | lxrIPTC | lxrXMP | lxrAnnotations | lxrJPEGMarkers | lxrOtherTextMeta);
  // A copy takes the partial reset, so that p still holds everything for the full one.
  TIOParams keepIcc = p;
  keepIcc.ResetInfo(lxrJPEGMarkers);
  EXPECT_EQ(keepIcc.JPEG_MarkerList->Count(), 1);  // the APP2 (colour profile) marker stays
  // Without an argument all kinds go, including the APP2 marker that the partial reset spared.
  p.ResetInfo();
  EXPECT_EQ(p.ContainsInfo(), 0);
  EXPECT_EQ(p.EXIF_Make, "");
  EXPECT_FALSE(p.InputICCProfile_Assigned());
  EXPECT_EQ(p.JPEG_MarkerList->Count(), 0);
}

TEST(ParamsText, FileTypeAndImageInfo) {
  TIOParams p;
  p.OriginalWidth = 640;
  p.OriginalHeight = 480;
  p.SamplesPerPixel = 4;
  p.BitsPerSample = 8;
  // Four samples of 8 bits are still described as 16M, the colours of three channels, not as 2 to
  // the power of 32.
  EXPECT_EQ(p.ImageInfoStr(), "640 x 480 pixels, 16M Colors");
  p.SamplesPerPixel = 1;
  // One sample of 8 bits gives 2 to the power of 8, or 256.
  EXPECT_EQ(p.ImageInfoStr(), "640 x 480 pixels, 256 Colors");
  p.SamplesPerPixel = 4;
  p.BitsPerSample = 16;  // 2^64 does not fit: no overflow, a bit count instead
  EXPECT_EQ(p.ImageInfoStr(), "640 x 480 pixels, 64-bit Colors");
  // With a width of 0 the size part is left out and the text gives 3 x 16 = 48 bits, here spelled
  // without a hyphen.
  p.OriginalWidth = 0;
  p.SamplesPerPixel = 3;
  EXPECT_EQ(p.ImageInfoStr(), "48 bit Colors");
}

TEST(ParamsMeta, XmpIsMergedIntoTheDictionaryOnDemand) {
  TIOParams p;
  // The packet holds three shapes of property: an attribute, a list inside a Bag and a plain
  // element. Each ends up under its prefixed name.
  p.XMP_Info =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
      " tiff:Orientation='6'><dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>"
      "<dc:creator>Someone</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  TLXDictionary x = p.Dict().GetDictionary("XMP");
  EXPECT_EQ(x.GetString("tiff:Orientation"), "6");
  // List items are joined into one string with a semicolon and a blank.
  EXPECT_EQ(x.GetString("dc:subject"), "a; b");
  EXPECT_EQ(x.GetString("dc:creator"), "Someone");
  // The XMP entry follows the text: once the text is empty, the next call to Dict() no longer
  // shows it.
  p.XMP_Info.clear();
  EXPECT_FALSE(p.Dict().Contains("XMP"));
  p.XMP_Info = "<not-closed";
  EXPECT_TRUE(p.Dict().Contains("XMP"));  // malformed text gives what could be read, no failure
  TLXDictionary d;
  EXPECT_TRUE(d.FromJSON(R"({"a": 1, "b": {"c": "x"}})"));
  EXPECT_EQ(d.GetDictionary("b").GetString("c"), "x");
  // Only an object is accepted at the top level. The refused array leaves the two earlier entries,
  // a and b, in place.
  EXPECT_FALSE(d.FromJSON("[1,2]"));
  EXPECT_EQ(d.Count(), 2);
}

TEST(ParamsMeta, IptcStandardAndPhotoshopForms) {
  TLXIPTCInfoList l;
  l.AddStringItem(2, 120, "caption");
  l.AddStringItem(2, 25, "k1");
  l.AddStringItem(2, 25, "k2");
  auto ps = l.SaveToPhotoshopResource();
  TLXIPTCInfoList back;
  ASSERT_TRUE(back.LoadFromPhotoshopResources(ps.data(), ps.size()));
  // The round trip must keep the repeated 2:25 items and their order, not only the values.
  EXPECT_TRUE(back == l);
  // A resource length beyond its holder is refused, not followed.
  ps[11] = 0xFF;
  // Byte 11 is the low byte of the big-endian length, which follows a 4-byte signature, a 2-byte
  // id and a 2-byte empty name. Set to 0xFF it claims at least 255 bytes, far more than three
  // short items fill.
  TLXIPTCInfoList cut;
  EXPECT_FALSE(cut.LoadFromPhotoshopResources(ps.data(), ps.size()));
  TIOParams p;
  p.IPTC_Info.Get() = l;
  // The last argument picks among repeated items, counted from 0, so 1 gives the second keyword.
  EXPECT_EQ(p.ReadIPTCField(2, 25, 1), "k2");
  p.SetIPTC_Photoshop(lxipCaption, "new");
  EXPECT_EQ(p.IPTC_Photoshop(lxipCaption), "new");
  p.ClearIPTCField(2, 25);
  // Three items minus both keywords leaves one, which also shows that setting the caption replaced
  // the old one instead of adding another.
  EXPECT_EQ(p.IPTC_Info->Count(), 1);
}

TEST(ParamsMeta, ExifDerivedViews) {
  TIOParams p;
  // The sign is stored apart from the angle: -41.5 becomes 41 degrees, 30 minutes and the
  // reference S, and the getter has to put the minus back.
  p.SetEXIF_GPSLatitude(-41.5);
  EXPECT_EQ(p.EXIF_GPSLatitudeRef, "S");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees, 41);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes, 30);
  EXPECT_NEAR(p.EXIF_GPSLatitude(), -41.5, 1e-9);
  p.EXIF_DateTime = "2020:02:29 13:45:10";
  const TDateTime t = p.EXIF_DateTime2();
  // Whole days are counted from 30 December 1899, and 13:45:10 is 49510 of 86400 seconds, or
  // 0.573032. The tolerance is just under one second.
  EXPECT_NEAR(t, 43890.573032, 1e-5);
  p.SetEXIF_DateTimeOriginal2(t);
  // The way back must hit the same second despite the inexact day fraction.
  EXPECT_EQ(p.EXIF_DateTimeOriginal, "2020:02:29 13:45:10");
  p.EXIF_ExposureTime = 0.004;
  // Shown as a fraction, since 1 / 0.004 is 250.
  EXPECT_EQ(p.EXIF_ExposureTime2(), "1/250");
  p.SetEXIF_FNumber2("28/10");
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 2.8);
}

}  // namespace
