// TIOParams behaviour. The rules name the format groups' fields directly, so a field that is
// renamed or misspelled stops the build instead of silently doing nothing.
#include "model/ioparams.h"
#include "model/bitmap.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Round half to even, clamped into the 32-bit range; NaN gives `def`.
int roundToInt(double v, int def) {
  // NaN fails both range tests below and would reach the cast to int, which is undefined for it.
  // Infinities are caught by the range tests and give the int limits. In the default rounding mode
  // 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(v)) return def;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return (int)std::nearbyint(v);
}
// Drops the fraction towards zero, so 72.9 gives 72 and -1.5 gives -1. Unlike roundToInt, it
// returns `def` for infinities as well as for NaN.
int truncToInt(double v, int def) {
  if (!std::isfinite(v)) return def;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return (int)std::trunc(v);
}
}  // namespace

// A directly linked bitmap wins over the one reached through the I/O object. The result is null
// when there is no owner, so callers have to test it.
TLXBitmap* TIOParams::OwnerBitmap() const {
  if (fOwner.Bitmap) return fOwner.Bitmap;
  if (fOwner.IO) return fOwner.IO->ParamsOwnerBitmap();
  return nullptr;
}

// Takes the size from whichever bitmap OwnerBitmap finds, but clears the resolution only when the
// bitmap is linked directly.
void TIOParams::ApplyOwnerDefaults() {
  if (TLXBitmap* b = OwnerBitmap()) {
    Width = b->Width();
    Height = b->Height();
  }
  // A bitmap's own parameters start without a resolution; the others at the default.
  if (fOwner.Bitmap) DpiX = DpiY = 0;
}

void TIOParams::SetDefaultParams() {
  // The assignment below overwrites both resolutions, so they are saved first for the case where a
  // bitmap owns these parameters.
  const int dx = DpiX, dy = DpiY;
  *this = TIOParams();  // the owner link is not assigned, so the owner stays
  // The assignment also wiped the size, which has to match the owner's bitmap again.
  if (TLXBitmap* b = OwnerBitmap()) {
    Width = b->Width();
    Height = b->Height();
  }
  // For parameters owned by a bitmap, the resolution belongs to the image and survives the reset.
  if (fOwner.Bitmap) {
    DpiX = dx;
    DpiY = dy;
  } else {
    UpdateDpi(dpiResetToDefault);
  }
  // Runs last so that the EXIF resolutions end at 0, whatever the DPI update stored in them, and
  // the orientation matches the TIFF default.
  ResetEXIF();
}

// Copies how an image is encoded, not what it is: size, file name, texts and other metadata stay
// as they are. The list is written by hand, so a new encoding setting is carried over only after
// it is added here. PDF paper size, margin and image options are copied on request only.
void TIOParams::AssignCompressionInfo(const TIOParams& s, bool includePDFInfo) {
  auto copy = [&](TIOParams& d, const TIOParams& s) {
// Naming the field once keeps source and target from being mismatched.
#define C(f) d.f = s.f;
    C(BitsPerSample) C(SamplesPerPixel) C(ImageQuality) C(Lossless)
    C(TIFF_Compression) C(TIFF_PhotometInterpret) C(TIFF_PlanarConf) C(TIFF_FillOrder) C(TIFF_StripCount)
    C(TIFF_JPEGQuality) C(TIFF_JPEGColorSpace) C(TIFF_ZIPCompression) C(TIFF_Normalize32fImages)
    C(TIFF_Orientation) C(TIFF_EnableAdjustOrientation)
    C(JPEG_ColorSpace) C(JPEG_Quality) C(JPEG_DCTMethod) C(JPEG_CromaSubsampling) C(JPEG_OptimalHuffman)
    C(JPEG_Smooth) C(JPEG_Progressive)
    C(J2000_ColorSpace) C(J2000_Rate) C(J2000_ScalableBy)
    C(GIF_Interlaced) C(PCX_Compression)
    C(BMP_Version) C(BMP_Compression) C(BMP_HandleTransparency)
    C(ICO_Format) C(PNG_Interlaced) C(PNG_Filter) C(PNG_Compression)
    C(DICOM_Compression) C(DICOM_Range) C(DICOM_JPEGQuality) C(DICOM_J2000Rate)
    C(TGA_Compressed) C(TGA_GrayLevel) C(PSD_LargeDocumentFormat) C(PS_Compression) C(PDF_Compression)
    C(LXN_Compression) C(SVG_ImageCompression)
    if (includePDFInfo) { C(PDF_PaperWidth) C(PDF_PaperHeight) C(PDF_PageMargin) C(PDF_ImageOptions) }
#undef C
  };
  copy(*this, s);
}

// Returns the EXIF group to its initial values, then removes the raw EXIF segments from the JPEG
// marker list, which would otherwise still hold the old data.
void TIOParams::ResetEXIF() {
  TIOParamsEXIF fresh;
  // The cast limits the assignment to the EXIF base, so the other format groups keep their values.
  static_cast<TIOParamsEXIF&>(*this) = std::move(fresh);
  // EXIF_Orientation mirrors the TIFF orientation rather than being reset on its own.
  auto sync = [&](TIOParams& d) {
    d.EXIF_Orientation = d.TIFF_Orientation;
  };
  sync(*this);
  if (TLXMarkerList* m = JPEG_MarkerList.Opt()) {
    // Going from the end keeps the indices still to be visited valid after a deletion.
    for (int i = m->Count() - 1; i >= 0; --i)
      if (m->MarkerType(i) == 0xE1) {
        // Type 0xE1 (APP1) is used for XMP as well as EXIF, so the prefix decides. The size is
        // tested first because std::equal does not check where the marker's data ends.
        const auto& d = m->MarkerData(i);
        if (d.size() >= 6 && std::equal(kLXExifPrefix.begin(), kLXExifPrefix.end(), d.begin())) m->DeleteMarker(i);
      }
  }
}

// Clears the chosen kinds of metadata; bits combine, so lxrEXIF | lxrXMP (4 + 64 = 68) resets just
// those two.
void TIOParams::ResetInfo(TLXMetaInfoItems items) {
  // An empty set means everything. A caller that computes its mask must therefore check for 0
  // first if it means "reset nothing".
  if (items == 0) items = lxrAllInfo;
  auto reset = [&](TIOParams& d) {
    if (items & lxrAnnotations) {
      d.ImagingAnnot.Reset();
      d.LumivexAnnot.Reset();
    }
    if (items & lxrDicomTags) {
      d.DICOM_Tags = {};
      // Intercept 0 and slope 1 leave pixel values unchanged: v * 1 + 0 = v.
      d.DICOM_RescaleIntercept = 0;
      d.DICOM_RescaleSlope = 1;
      d.DICOM_WindowCenter = 0;
      d.DICOM_WindowWidth = 0;
    }
    if (items & lxrEXIF) d.ResetEXIF();
    if (items & lxrICC) d.InputICCProfile.Reset();
    if (items & lxrIPTC) d.IPTC_Info.Reset();
    if (items & lxrJPEGMarkers) {
      if (TLXMarkerList* m = d.JPEG_MarkerList.Opt()) {
        // JPEG keeps its ICC profile in 0xE2 (APP2) markers. They go only when ICC is being reset
        // too; with lxrJPEGMarkers alone, a list of 0xE0, 0xE2, 0xFE shrinks to 0xE2.
        if (items & lxrICC) m->Clear();
        else
          for (int i = m->Count() - 1; i >= 0; --i)
            if (m->MarkerType(i) != 0xE2) m->DeleteMarker(i);
      }
    }
    if (items & lxrXMP) {
      d.XMP_Info.clear();
      // With both texts empty, Dict() sees no pending merge and would not drop the old entry
      // itself, so "XMP" is removed from the dictionary here.
      d.fXmpMerged.clear();
      if (TLXDictionary* dict = d.fDict.Opt()) dict->Remove("XMP");
    }
    if (items & lxrOtherTextMeta) {
      d.GIF_Comments.clear();
      d.PNG_TextKeys.clear();
      d.PNG_TextValues.clear();
      d.PNG_Chunks.clear();
      d.TIFF_DocumentName.clear();
      d.TIFF_ImageDescription.clear();
      d.TIFF_PageName.clear();
      d.PS_Title.clear();
      d.PDF_Title.clear();
      d.PDF_Author.clear();
      d.PDF_Subject.clear();
      d.PDF_Keywords.clear();
      d.PDF_Creator.clear();
      d.PDF_Producer.clear();
      d.PDF_CreateDate.clear();
      d.PDF_ModifyDate.clear();
      d.PDF_FileVersion.clear();
      d.TGA_Descriptor.clear();
      d.TGA_Author.clear();
      d.TGA_ImageName.clear();
      d.PXM_Comments.clear();
      d.LXN_Description.clear();
      d.RAW_Camera.clear();
      d.WIC_CodecInfo = {};
    }
    if (items & lxrOtherResources) {
      d.TIFF_PhotoshopImageResources = {};
      d.TIFF_PhotoshopImageSourceData = {};
    }
  };
  reset(*this);
}

// Builds the set of metadata kinds present now, using the same bits as ResetInfo. It looks through
// Opt() and changes nothing.
TLXMetaInfoItems TIOParams::ContainsInfo() const {
  TLXMetaInfoItems r = 0;
  auto scan = [&](const TIOParams& d) {
    // An annotation object that exists but is empty does not count.
    auto blob = [](const auto& o) { return o.Opt() && !o.Opt()->Empty(); };
    if (blob(d.ImagingAnnot) || blob(d.LumivexAnnot)) r |= lxrAnnotations;
    // A list holding a single tag is not reported.
    if (d.DICOM_Tags.Count() >= 2) r |= lxrDicomTags;
    if (d.EXIF_HasEXIFData) r |= lxrEXIF;
    if (d.InputICCProfile.Opt() && d.InputICCProfile.Opt()->IsValid()) r |= lxrICC;
    if (d.IPTC_Info.Opt() && d.IPTC_Info.Opt()->Count() > 0) r |= lxrIPTC;
    // A lone 0xE2 marker is left to the ICC bit. One marker of another type sets this bit, and so
    // do two or more markers of whatever type.
    if (const TLXMarkerList* m = d.JPEG_MarkerList.Opt())
      if (m->Count() > 1 || (m->Count() == 1 && m->MarkerType(0) != 0xE2)) r |= lxrJPEGMarkers;
    if (!d.XMP_Info.empty()) r |= lxrXMP;
    bool text = false;
    // Can only switch `text` on, so the order of the checks below does not matter. It accepts
    // strings and lists alike.
    auto any = [&](const auto& v) { if (!v.empty()) text = true; };
    // 18 is fmtPDF.
    const bool pdf = d.FileType == 18;
    { any(d.PDF_Title); }
    { any(d.PDF_Author); }
    { any(d.PDF_Subject); }
    { any(d.PDF_Keywords); }
    { any(d.PDF_Creator); }
    { any(d.PDF_Producer); }
    // For a PDF just the six document texts above count, so GIF comments or TIFF names left in the
    // parameters do not make it report text.
    if (!pdf) {
      { any(d.GIF_Comments); }
      { any(d.PNG_TextKeys); }
      { any(d.PNG_Chunks); }
      { any(d.TIFF_DocumentName); }
      { any(d.TIFF_ImageDescription); }
      { any(d.TIFF_PageName); }
      any(d.TGA_Descriptor); any(d.TGA_Author); any(d.TGA_ImageName); any(d.PXM_Comments);
      any(d.LXN_Description); any(d.RAW_Camera); any(d.WIC_CodecInfo.Name);
    }
    if (text) r |= lxrOtherTextMeta;
    {
      if (!d.TIFF_PhotoshopImageResources.empty()) r |= lxrOtherResources;
    }
  };
  scan(*this);
  return r;
}

// Depends on FileType alone, not on what is stored. Combined with ContainsInfo by a bitwise AND,
// it gives the kinds present that the format can also carry.
TLXMetaInfoItems TIOParams::SupportsInfo() const {
  // What each format can carry when saved.
  switch (FileType) {
    // 511 without the DICOM bit 2 is 509.
    case fmtJPEG: return lxrAllInfo & ~lxrDicomTags;
    case fmtTIFF: return lxrAnnotations | lxrEXIF | lxrICC | lxrIPTC | lxrXMP | lxrOtherTextMeta | lxrOtherResources;
    case fmtPNG: return lxrICC | lxrXMP | lxrOtherTextMeta | lxrEXIF;
    case fmtDICOM: return lxrDicomTags;
    case fmtGIF: return lxrOtherTextMeta;  // comments
    case fmtPDF: return lxrOtherTextMeta;  // document information
    case fmtPS: return lxrOtherTextMeta;   // title
    case fmtTGA: case fmtPXM: case fmtLYR: return lxrOtherTextMeta;  // their texts
    case fmtPSD: return lxrICC | lxrIPTC | lxrXMP | lxrEXIF | lxrOtherResources;
    // Formats not listed, such as BMP, carry none of these kinds.
    default: return 0;
  }
}

// Each format group has its own index field, so the general one is copied to all four. Assigning
// ImageIndex directly would leave them pointing at another image. The value is not range-checked.
void TIOParams::SetImageIndex(int v) {
  ImageIndex = v;
  auto fan = [&](TIOParams& d) {
    d.TIFF_ImageIndex = v;
    d.GIF_ImageIndex = v;
    d.ICO_ImageIndex = v;
    d.CUR_ImageIndex = v;
  };
  fan(*this);
}

// Keeps the general count, both video frame counts and the TIFF and GIF counts equal.
void TIOParams::SetImageCount(int v) {
  ImageCount = v;
  AVI_FrameCount = v;
  MEDIAFILE_FrameCount = v;
  auto fan = [&](TIOParams& d) {
    d.TIFF_ImageCount = v;
    d.GIF_ImageCount = v;
  };
  fan(*this);
}

// Sets the general, RAW, LXN and JPEG thumbnail flags together.
void TIOParams::SetGetThumbnail(bool v) {
  GetThumbnail = v;
  RAW_GetExifThumbnail = v;
  LXN_GetThumbnail = v;
  auto fan = [&](TIOParams& d) {
    d.JPEG_GetExifThumbnail = v;
  };
  fan(*this);
}

// Narrower than SetGetThumbnail: it changes the JPEG and general flags but leaves those of RAW and
// LXN. When both setters are called, the later one decides the shared two.
void TIOParams::SetJPEG_GetExifThumbnail(bool v) {
  auto fan = [&](TIOParams& d) {
    d.JPEG_GetExifThumbnail = v;
  };
  fan(*this);
  GetThumbnail = v;
}

void TIOParams::SetEnableAdjustOrientation(bool v) {
  EnableAdjustOrientation = v;
  auto fan = [&](TIOParams& d) {
    d.TIFF_EnableAdjustOrientation = v;
    d.JPEG_EnableAdjustOrientation = v;
  };
  fan(*this);
}

// Writes both orientation fields, so a change made from the TIFF or the EXIF side leaves them
// equal. The value is stored unchecked.
void TIOParams::SetTIFF_Orientation(int v) {
  auto fan = [&](TIOParams& d) {
    d.TIFF_Orientation = v;
  };
  fan(*this);
  EXIF_Orientation = v;
}

void TIOParams::SetEXIF_Orientation(int v) { SetTIFF_Orientation(v); }

void TIOParams::SetImageQuality(double q) {
  // std::clamp would let NaN through, so NaN is dropped and the old quality stays.
  if (std::isnan(q)) return;
  q = std::clamp(q, 0.0, 1.0);
  ImageQuality = q;
  // The integer qualities start at 1, so q = 0 keeps ImageQuality at 0 but stores 1 in the three
  // fields; 0.8 stores 80, and 1.7 is first cut to 1.0 and stores 100.
  const int v = std::clamp(roundToInt(q * 100, 80), 1, 100);
  auto fan = [&](TIOParams& d) {
    d.JPEG_Quality = v;
    d.DICOM_JPEGQuality = v;
    d.TIFF_JPEGQuality = v;
  };
  fan(*this);
}

// Gives the frame delay in milliseconds from the field that belongs to FileType, or 0 for formats
// without one. FileType therefore has to be set beforehand.
int TIOParams::ImageDelayTime() const {
  int r = 0;
  auto get = [&](const TIOParams& d) {
    switch (d.FileType) {
      // GIF counts hundredths of a second, so 7 becomes 70 ms.
      case fmtGIF: r = d.GIF_DelayTime * 10; break;
      case fmtAVI: r = roundToInt(d.AVI_FrameDelayTime, 0); break;
      case fmtWMV: case fmtMPEG: r = roundToInt(d.MEDIAFILE_FrameDelayTime, 0); break;
      case fmtDICOM: r = roundToInt(d.DICOM_FrameTime(), 0); break;
      default: break;
    }
  };
  get(*this);
  return r;
}

// The counterpart of ImageDelayTime. For a FileType without a delay field the call has no effect.
void TIOParams::SetImageDelayTime(int ms) {
  auto set = [&](TIOParams& d) {
    switch (d.FileType) {
      // Integer division drops what is below a hundredth: 45 ms is stored as 4 and reads back as
      // 40, and 9 ms is stored as 0.
      case fmtGIF: d.GIF_DelayTime = ms / 10; break;
      case fmtAVI: d.AVI_FrameDelayTime = ms; break;
      case fmtWMV: case fmtMPEG: d.MEDIAFILE_FrameDelayTime = ms; break;
      case fmtDICOM: d.SetDICOM_FrameTime(ms); break;
      default: break;
    }
  };
  set(*this);
}

// An argument of -1 or less means "keep this axis"; a greater one replaces it. UpdateDpi(300, -1)
// sets DpiX to 300 and leaves DpiY alone unless it is below 2.
void TIOParams::UpdateDpi(double xRes, double yRes) {
  const TLXGlobalSettings& g = LXGlobalSettings();
  // Non-finite values from a file count as "no resolution".
  if (!std::isfinite(xRes)) xRes = 0;
  // This has to come before the tests below, where minus infinity would pass for "keep this axis".
  if (!std::isfinite(yRes)) yRes = 0;
  if (xRes > -1) DpiX = roundToInt(xRes, 0);
  if (yRes > -1) DpiY = roundToInt(yRes, 0);
  // A resolution of 0 or 1 after rounding counts as unset, so UpdateDpi(0, 0) brings in the global
  // defaults.
  if (DpiX < 2) DpiX = g.DefaultDpiX;
  if (DpiY < 2) DpiY = g.DefaultDpiY;
  // EXIF receives the rounded integer: 299.97 is stored as 300. For a kept axis, an EXIF value
  // above 0 is left as it is.
  if (xRes > -1 || EXIF_XResolution <= 0) EXIF_XResolution = DpiX;
  if (yRes > -1 || EXIF_YResolution <= 0) EXIF_YResolution = DpiY;
}

// Keeps the fraction in the EXIF field and only the whole part in DpiX, so 72.9 gives 72.9 and 72.
// Unlike UpdateDpi it puts in no default for small values.
void TIOParams::SetEXIF_XResolution(double r) {
  DpiX = truncToInt(r, DpiX);
  EXIF_XResolution = r;
}

void TIOParams::SetEXIF_YResolution(double r) {
  DpiY = truncToInt(r, DpiY);
  EXIF_YResolution = r;
}

// Derives the sample layout and the matching colour spaces of JPEG, JPEG 2000 and TIFF from a
// pixel format. The starting values describe 8-bit RGB and stay in force for formats without a
// case.
void TIOParams::UpdateBitDepth(TLXPixelFormat pf, TIOFileType out) {
  // Enumerator values: TIOJPEGColorspace GRAYLEV 1, YCbCr 2, CMYK 3; TIOJ2000ColorSpace GRAYLEV 0,
  // RGB 1; TIOTIFFPhotometInterpret BLACKISZERO 1, RGB 2, RGBPALETTE 3, CMYK 5, CIELAB 7.
  int bits = 8, samples = 3, jpeg = 2, j2k = 1, tiff = 2;
  switch (pf) {
    case lx1g: bits = 1; samples = 1; jpeg = 1; j2k = 0; tiff = 1; break;
    // One sample per pixel, but the palette entries are colours, so the JPEG and JPEG 2000 spaces
    // stay at colour rather than grey.
    case lx8p: bits = 8; samples = 1; tiff = 3; break;
    case lx8g: bits = 8; samples = 1; jpeg = 1; j2k = 0; tiff = 1; break;
    case lx16g: bits = 16; samples = 1; jpeg = 1; j2k = 0; tiff = 1; break;
    case lx32f: bits = 32; samples = 1; jpeg = 1; j2k = 0; tiff = 1; break;
    case lxCMYK: bits = 8; samples = 4; jpeg = 3; tiff = 5; break;
    case lx48RGB: bits = 16; samples = 3; break;
    case lxCIELab: bits = 8; samples = 3; tiff = 7; break;
    // The flag is only switched on here; the other pixel formats leave it as it was.
    case lx32RGB: bits = 8; samples = 4; BMP_HandleTransparency = true; break;
    default: break;
  }
  BitsPerSample = bits;
  SamplesPerPixel = samples;
  auto set = [&](TIOParams& d) {
    d.JPEG_ColorSpace = decltype(d.JPEG_ColorSpace)(jpeg);
    d.J2000_ColorSpace = decltype(d.J2000_ColorSpace)(j2k);
    d.TIFF_PhotometInterpret = decltype(d.TIFF_PhotometInterpret)(tiff);
    // Copied from the JPEG field set above, so JPEG data inside TIFF uses the same space and this
    // line has to follow it.
    d.TIFF_JPEGColorSpace = decltype(d.TIFF_JPEGColorSpace)(d.JPEG_ColorSpace);
  };
  set(*this);
  // 2 is fmtGIF and 4 is fmtPCX. Both are limited to 8 bits and 3 samples, so lx48RGB goes from 16
  // x 3 to 8 x 3 and lx32RGB from 8 x 4 to 8 x 3.
  if (out == 2 || out == 4) {
    BitsPerSample = std::min(BitsPerSample, 8);
    SamplesPerPixel = std::min(SamplesPerPixel, 3);
  }
}

// Prepares loading for a target of w x h pixels, letting readers use thumbnails, scaled decoding
// or embedded previews for small targets. A width or height below 1 means no target and brings
// back the configured defaults.
void TIOParams::OptimizeLoadingParams(int w, int h, bool allowThumbnails) {
  const TIOParamDefaults& def = LXGlobalSettings().IOParamDefaults;
  const bool noSize = w < 1 || h < 1;
  const bool noThumbs = noSize || !allowThumbnails;
  // The order of these two calls matters, because the second overwrites GetThumbnail. For 120 x
  // 110 this call gives false (110 > 100) and the next gives true, so GetThumbnail ends as true.
  SetGetThumbnail(!noThumbs && w <= 120 && h <= 100);
  SetJPEG_GetExifThumbnail(!noThumbs && w <= 120 && h <= 120);
  AutoScaleImport = !noSize;
  auto jpeg = [&](TIOParams& d) {
    // TIOJPEGScale: AUTOCALC 0.
    d.JPEG_Scale = decltype(d.JPEG_Scale)(noSize ? def.JPEG_Scale : 0);
    d.JPEG_DCTMethod = decltype(d.JPEG_DCTMethod)(def.JPEG_DCTMethod);
    d.J2000_Reduce = noSize ? 0 : -1;
  };
  jpeg(*this);
  LoadToWidth = w;
  LoadToHeight = h;
  if (noSize) {
    RAW_HalfSize = def.RAW_HalfSize;
    RAW_GetEmbeddedJpeg = def.RAW_GetEmbeddedJpeg;
    RAW_EmbeddedJpegMinWidth = def.RAW_EmbeddedJpegMinWidth;
    RAW_EmbeddedJpegMinHeight = def.RAW_EmbeddedJpegMinHeight;
    RAW_EmbeddedJpegLoading = (TLXRAWEmbeddedJpegLoading)def.RAW_EmbeddedJpegLoading;
  } else {
    // Half-size decoding is chosen only if both sides are at most 1400: 1400 x 1000 uses it, 1600
    // x 1200 does not.
    RAW_HalfSize = w <= 1400 && h <= 1400;
    RAW_GetEmbeddedJpeg = true;
    RAW_EmbeddedJpegMinWidth = w;
    RAW_EmbeddedJpegMinHeight = h;
    RAW_EmbeddedJpegLoading = lxrlScaled;
  }
  // Has to follow SetGetThumbnail, which writes this flag and the LXN one. RAW has its own limit:
  // at 150 x 100 it is true although GetThumbnail is false.
  RAW_GetExifThumbnail = !noThumbs && w <= 150 && h <= 100;
  const int ts = LXGlobalSettings().ThumbnailSize;
  LXN_GetThumbnail = !noSize && w <= ts && h <= ts;
}

// Returns the dictionary after bringing its "XMP" entry up to date with XMP_Info. A later change
// to XMP_Info shows up only after another call, even through a reference already held.
TLXDictionary& TIOParams::Dict() {
  TLXDictionary& d = fDict.Get();
  if (XMP_Info != fXmpMerged) {
    // Recorded before parsing, so the same text is not parsed again on the next call, whatever the
    // parser made of it.
    fXmpMerged = XMP_Info;
    if (XMP_Info.empty()) {
      d.Remove("XMP");
    } else {
      TLXDictionary x;
      LXParseXMP(XMP_Info, x);
      d.Insert("XMP", x);
    }
  }
  return d;
}

// `source` must hold at least as many entries as the clamped count and must not point into
// ColorMap, which is overwritten before the copy. A null source leaves every entry at TRGB{}.
void TIOParams::InitColorMap(int count, const TRGB* source) {
  count = std::clamp(count, 0, 65536);
  ColorMap.assign((size_t)count, TRGB{});
  if (source) std::copy(source, source + count, ColorMap.begin());
  ColorMapCount = count;
}

// `occurrence` counts from 0 and picks among repeated fields, such as keywords. An empty result
// can mean a missing list, a missing field or an empty value.
std::string TIOParams::ReadIPTCField(int record, int dataSet, int occurrence) const {
  const TLXIPTCInfoList* l = IPTC_Info.Opt();
  if (!l) return {};
  int i = -1;
  for (int k = 0; k <= occurrence; ++k) {
    // Each search starts just after the last hit, so occurrence 2 takes three searches.
    i = l->IndexOf(record, dataSet, i + 1);
    if (i < 0) return {};
  }
  return l->StringItem(i);
}

// Replaces the given occurrence, or appends one item when there are fewer. With two keywords
// stored, writing occurrence 5 adds a third. Get() is used rather than Opt() because a list is
// needed to write to.
void TIOParams::WriteIPTCField(int record, int dataSet, const std::string& value, int occurrence) {
  TLXIPTCInfoList& l = IPTC_Info.Get();
  int i = -1;
  for (int k = 0; k <= occurrence; ++k) {
    i = l.IndexOf(record, dataSet, i + 1);
    if (i < 0) break;
  }
  if (i >= 0) l.SetStringItem(i, value);
  else l.AddStringItem(record, dataSet, value);
}

void TIOParams::ClearIPTCField(int record, int dataSet) {
  TLXIPTCInfoList* l = IPTC_Info.Opt();
  if (!l) return;
  // Removes every occurrence, from the end so that deletions do not shift items still to be
  // checked.
  for (int i = l->Count() - 1; i >= 0; --i)
    if ((*l)[i].Record == record && (*l)[i].DataSet == dataSet) l->DeleteItem(i);
}

// 33, 30, 36 gives 33 + 0.5 + 0.01 = 33.51.
static double dms(double d, double m, double s) { return d + m / 60 + s / 3600; }

// South is negative. Only the first letter of the reference counts, and an empty one leaves the
// value positive.
double TIOParams::EXIF_GPSLatitude() const {
  double v = dms(EXIF_GPSLatitudeDegrees, EXIF_GPSLatitudeMinutes, EXIF_GPSLatitudeSeconds);
  return (!EXIF_GPSLatitudeRef.empty() && (EXIF_GPSLatitudeRef[0] == 'S' || EXIF_GPSLatitudeRef[0] == 's')) ? -v : v;
}

double TIOParams::EXIF_GPSLongitude() const {
  double v = dms(EXIF_GPSLongitudeDegrees, EXIF_GPSLongitudeMinutes, EXIF_GPSLongitudeSeconds);
  return (!EXIF_GPSLongitudeRef.empty() && (EXIF_GPSLongitudeRef[0] == 'W' || EXIF_GPSLongitudeRef[0] == 'w')) ? -v : v;
}

// The reverse of dms for the magnitude; the caller keeps the sign as a letter. For 33.51 the
// remainder is 30.6 minutes, giving 30 minutes and 36 seconds. Seconds keep their fraction.
static void splitDms(double v, double& d, double& m, double& s) {
  v = std::fabs(v);
  d = std::floor(v);
  double rem = (v - d) * 60;
  m = std::floor(rem);
  s = (rem - m) * 60;
}

void TIOParams::SetEXIF_GPSLatitude(double v) {
  // NaN or infinity leaves the stored position and its reference untouched.
  if (!std::isfinite(v)) return;
  EXIF_GPSLatitudeRef = v < 0 ? "S" : "N";
  splitDms(v, EXIF_GPSLatitudeDegrees, EXIF_GPSLatitudeMinutes, EXIF_GPSLatitudeSeconds);
}

void TIOParams::SetEXIF_GPSLongitude(double v) {
  if (!std::isfinite(v)) return;
  EXIF_GPSLongitudeRef = v < 0 ? "W" : "E";
  splitDms(v, EXIF_GPSLongitudeDegrees, EXIF_GPSLongitudeMinutes, EXIF_GPSLongitudeSeconds);
}

static std::string dmsStr(double d, double m, double s, const std::string& ref) {
  char buf[96];
  // The two escaped bytes are the degree sign in UTF-8. snprintf cuts the text to the buffer, so a
  // long reference from a file cannot overrun it.
  std::snprintf(buf, sizeof buf, "%.0f\xC2\xB0%.0f'%.2f\" %s", d, m, s, ref.c_str());
  return buf;
}

std::string TIOParams::EXIF_GPSLatitude_Str() const {
  return dmsStr(EXIF_GPSLatitudeDegrees, EXIF_GPSLatitudeMinutes, EXIF_GPSLatitudeSeconds, EXIF_GPSLatitudeRef);
}

std::string TIOParams::EXIF_GPSLongitude_Str() const {
  return dmsStr(EXIF_GPSLongitudeDegrees, EXIF_GPSLongitudeMinutes, EXIF_GPSLongitudeSeconds, EXIF_GPSLongitudeRef);
}

// Days from 1899-12-30 for a civil date (proleptic Gregorian).
static int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  // March becomes month 0 and February 11. The formula gives the days before the month: for April
  // (1) it is (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days; 719468 moves the origin to 1970-01-01, which is day 25569 from
  // 1899-12-30. That date gives 4 * 146097 + 135080 = 719468, hence 25569.
  return era * 146097 + (int64_t)doe - 719468 + 25569;
}

TDateTime TIOParams::ExifDateToDateTime(const std::string& s) {
  int y, mo, d, h = 0, mi = 0, se = 0;
  // Three numbers are enough; the time then stays at midnight. A blank or malformed text gives 0,
  // which DateTimeToExifDate turns back into an empty text.
  if (std::sscanf(s.c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) < 3) return 0;
  // Second 60 admits a leap second: 23:59:60 comes out as midnight of the next day.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60) return 0;
  return (double)daysFromCivil(y, (unsigned)mo, (unsigned)d) + (h * 3600 + mi * 60 + se) / 86400.0;
}

std::string TIOParams::DateTimeToExifDate(TDateTime v) {
  if (!std::isfinite(v) || v <= 0 || v > 3e6) return {};
  int64_t days = (int64_t)std::floor(v);
  int secs = (int)std::lround((v - (double)days) * 86400);
  // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds, rounds to 86400 and
  // has to become 00:00:00 of the next day.
  if (secs >= 86400) { secs -= 86400; ++days; }
  // Undoes daysFromCivil step by step. Day 25569 gives 719468, era 4 and day 135080 within it,
  // then year 369 and day 306, which is 1970-01-01.
  int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Months 0 to 9 are March to December; 10 and 11 are January and February, for which the next
  // line adds the year back.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = (int64_t)yoe + era * 400 + (m <= 2);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld:%02u:%02u %02d:%02d:%02d", (long long)y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

std::string TIOParams::RationalStr(double v) {
  // Negative values include the -1 that marks an unset EXIF field, so such a field shows as empty
  // text.
  if (!std::isfinite(v) || v < 0) return {};
  char buf[64];
  if (v > 0 && v < 1) {
    double inv = 1 / v;
    // Gives exposure times their usual form: 0.008 has the inverse 125 and becomes "1/125". The
    // tolerance is relative to allow for rounding in the division.
    if (std::fabs(inv - std::round(inv)) < 1e-6 * inv) {
      std::snprintf(buf, sizeof buf, "1/%.0f", std::round(inv));
      return buf;
    }
  }
  // Best approximation with a denominator up to 10000 (continued fractions).
  long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  // Each round takes the whole part of x and goes on with the inverse of the rest. 2.5 gives 2/1,
  // then x = 2 and (2 * 2 + 1) / (2 * 1 + 0) = 5/2.
  double x = v;
  for (int i = 0; i < 32; ++i) {
    double a = std::floor(x);
    if (a > 1e12) break;
    long long h2 = (long long)a * h1 + h0, k2 = (long long)a * k1 + k0;
    // Tested before the new fraction is taken over, so h1/k1 remains the last one within the
    // limit.
    if (k2 > 10000) break;
    h0 = h1; h1 = h2; k0 = k1; k1 = k2;
    // Besides ending on a close match, this stops when x has no fraction left, which would make
    // the next line divide by zero.
    if (std::fabs(v - (double)h1 / (double)k1) < 1e-9 || x - a < 1e-12) break;
    x = 1 / (x - a);
  }
  if (k1 == 0) k1 = 1;
  std::snprintf(buf, sizeof buf, "%lld/%lld", h1, k1);
  return buf;
}

// Reads "1/125" as 0.008 and also plain numbers such as "2.8". The empty text that RationalStr
// gives for an unset value returns `def`.
double TIOParams::ParseRational(const std::string& s, double def) {
  double n, d;
  char c;
  // A fraction is tried first, since the plain form would read just the 1 of "1/125". A zero
  // denominator gives `def`.
  if (std::sscanf(s.c_str(), "%lf / %lf", &n, &d) == 2) return d != 0 && std::isfinite(n / d) ? n / d : def;
  if (std::sscanf(s.c_str(), "%lf%c", &n, &c) >= 1 && std::isfinite(n)) return n;
  return def;
}

// Joins size and colour depth: 640 x 480 with 3 samples of 8 bits gives "640 x 480 pixels,
// 16777216 Colors".
std::string TIOParams::ImageInfoStr() const {
  std::string size;
  if (OriginalWidth > 0 && OriginalHeight > 0)
    size = std::to_string(OriginalWidth) + " x " + std::to_string(OriginalHeight) + " pixels";
  std::string colors;
  const int s = SamplesPerPixel, b = BitsPerSample;
  // Without this case, four 8-bit samples would be listed as 2^32 colours.
  if (s == 4 && b == 8) colors = "16M Colors";
  else if (s == 3 && b == 16) colors = "48 bit Colors";
  else if (s == 3 && b == 32) colors = "RGB HDR";
  else if (s > 0 && b > 0) {
    const int64_t total = (int64_t)s * b;
    // Exact counts up to 2^48; beyond that the bit depth says more than a 15-digit number.
    colors = total <= 48 ? std::to_string(int64_t(1) << total) + " Colors" : std::to_string(total) + "-bit Colors";
  }
  // A missing part is left out together with the comma; with neither part the result is empty.
  if (size.empty()) return colors;
  if (colors.empty()) return size;
  return size + ", " + colors;
}
