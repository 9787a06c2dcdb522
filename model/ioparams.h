#pragma once
// TIOParams: everything about one image that is not pixels. The fields of each format
// group live in model/params/<group>_params.h; TIOParams inherits them all so that they read
// as params.TIFF_Compression, params.JPEG_Quality, ...
//
// TIOParams is a value type: copying copies every field and every owned object (Assign is
// copy assignment); owned objects are created on first use, so construction is cheap.
// The owner (a bitmap or an I/O component) is never copied and must outlive the parameters.
#include "model/lxdefs.h"
#include "model/params/general_params.h"
#include "model/params/tiff_params.h"
#include "model/params/gif_params.h"
#include "model/params/jpeg_params.h"
#include "model/params/png_params.h"
#include "model/params/bmp_params.h"
#include "model/params/pcx_params.h"
#include "model/params/ico_params.h"
#include "model/params/dicom_params.h"
#include "model/params/pdf_params.h"
#include "model/params/ps_params.h"
#include "model/params/j2000_params.h"
#include "model/params/exif_params.h"
#include "model/params/meta_params.h"
#include "model/params/pack_params.h"

class TLXBitmap;
class TLXStream;

// Whoever owns a TIOParams and can tell the size of its current image.
class TIOParamsOwner {
public:
  virtual ~TIOParamsOwner() = default;
  virtual TLXBitmap* ParamsOwnerBitmap() = 0;
};

// The owner link: never copied, so that assigned parameters keep their own owner.
struct TIOParamsOwnerLink {
  TLXBitmap* Bitmap = nullptr;
  TIOParamsOwner* IO = nullptr;
  TIOParamsOwnerLink() = default;
  TIOParamsOwnerLink(const TIOParamsOwnerLink&) {}
  TIOParamsOwnerLink& operator=(const TIOParamsOwnerLink&) { return *this; }
};

class TIOParams : public TIOParamsGeneral,
                  public TIOParamsTIFF,
                  public TIOParamsGIF,
                  public TIOParamsJPEG,
                  public TIOParamsPNG,
                  public TIOParamsBMP,
                  public TIOParamsPCX,
                  public TIOParamsICO,
                  public TIOParamsDICOM,
                  public TIOParamsPDF,
                  public TIOParamsPS,
                  public TIOParamsJ2000,
                  public TIOParamsEXIF,
                  public TIOParamsMeta,
                  public TIOParamsVideo,
                  public TIOParamsTGA,
                  public TIOParamsPXM,
                  public TIOParamsPSD,
                  public TIOParamsRAW,
                  public TIOParamsBMPRAW,
                  public TIOParamsLXN,
                  public TIOParamsSVG,
                  public TIOParamsWIC {
public:
  TIOParams() { ApplyOwnerDefaults(); }
  // Parameters owned by a bitmap: their size follows it and DpiX/DpiY start at 0.
  explicit TIOParams(TLXBitmap* owner) { fOwner.Bitmap = owner; ApplyOwnerDefaults(); }
  // Parameters owned by an I/O component.
  explicit TIOParams(TIOParamsOwner* owner) { fOwner.IO = owner; ApplyOwnerDefaults(); }

  // Every default; the owned objects are freed or emptied, the owner kept.
  void SetDefaultParams();
  void Assign(const TIOParams& src) { if (&src != this) *this = src; }
  // Copies only what governs encoding (the PDF page layout too when includePDFInfo).
  void AssignCompressionInfo(const TIOParams& src, bool includePDFInfo);

  // Metadata kinds
  void ResetEXIF();
  void ResetInfo(TLXMetaInfoItems items = 0);  // 0 = all kinds
  TLXMetaInfoItems ContainsInfo() const;
  TLXMetaInfoItems SupportsInfo() const;

  // Setters that keep the per-format copies in step
  void SetImageIndex(int v);
  void SetImageCount(int v);
  void SetGetThumbnail(bool v);
  void SetJPEG_GetExifThumbnail(bool v);
  void SetEnableAdjustOrientation(bool v);
  void SetTIFF_Orientation(int v);
  void SetEXIF_Orientation(int v);
  // q in 0..1; the per-format qualities become round(q × 100) within 1..100.
  void SetImageQuality(double q);
  // Milliseconds, by FileType (GIF hundredths, AVI, media files, DICOM frame time).
  int ImageDelayTime() const;
  void SetImageDelayTime(int ms);

  // Resolution. A value above -1 is stored; results below 2 become the global default.
  void UpdateDpi(double xRes, double yRes);
  void UpdateDpi(TLXDpiAction a) { a == dpiResetToDefault ? UpdateDpi(0, 0) : UpdateDpi(-1, -1); }
  void SetDpi(double v) { UpdateDpi(v, v); }
  void SetDpiX(double v) { UpdateDpi(v, -1); }
  void SetDpiY(double v) { UpdateDpi(-1, v); }
  void SetEXIF_XResolution(double r);
  void SetEXIF_YResolution(double r);

  void UpdateBitDepth(TLXPixelFormat pf, TIOFileType outputFileType);
  void OptimizeLoadingParams(int displayWidth, int displayHeight, bool allowThumbnails);

  // The dictionary; a pending XMP text is parsed into its sub-dictionary "XMP" first.
  TLXDictionary& Dict();
  bool DictAssigned() const { return fDict.Assigned(); }

  void InitColorMap(int count, const TRGB* source = nullptr);
  void FreeColorMap() { ColorMap.clear(); ColorMapCount = 0; }

  // IPTC fields by record and the n-th occurrence of a dataset.
  std::string ReadIPTCField(int record, int dataSet, int occurrence = 0) const;
  void WriteIPTCField(int record, int dataSet, const std::string& value, int occurrence = 0);
  void ClearIPTCField(int record, int dataSet);
  std::string IPTC_Photoshop(TLXIPTCPhotoshopField f) const { return ReadIPTCField(2, f); }
  void SetIPTC_Photoshop(TLXIPTCPhotoshopField f, const std::string& v) { WriteIPTCField(2, f, v); }

  // Derived EXIF views
  double EXIF_GPSLatitude() const;   // signed decimal degrees (south negative)
  double EXIF_GPSLongitude() const;  // west negative
  void SetEXIF_GPSLatitude(double v);
  void SetEXIF_GPSLongitude(double v);
  std::string EXIF_GPSLatitude_Str() const;   // e.g. 41°24'12.20" N
  std::string EXIF_GPSLongitude_Str() const;
  TDateTime EXIF_DateTime2() const { return ExifDateToDateTime(EXIF_DateTime); }
  TDateTime EXIF_DateTimeOriginal2() const { return ExifDateToDateTime(EXIF_DateTimeOriginal); }
  TDateTime EXIF_DateTimeDigitized2() const { return ExifDateToDateTime(EXIF_DateTimeDigitized); }
  void SetEXIF_DateTime2(TDateTime v) { EXIF_DateTime = DateTimeToExifDate(v); }
  void SetEXIF_DateTimeOriginal2(TDateTime v) { EXIF_DateTimeOriginal = DateTimeToExifDate(v); }
  void SetEXIF_DateTimeDigitized2(TDateTime v) { EXIF_DateTimeDigitized = DateTimeToExifDate(v); }
  // Rationals as texts ("1/250"); setting accepts "n/d" or a decimal number.
  std::string EXIF_ExposureTime2() const { return RationalStr(EXIF_ExposureTime); }
  std::string EXIF_FNumber2() const { return RationalStr(EXIF_FNumber); }
  std::string EXIF_ApertureValue2() const { return RationalStr(EXIF_ApertureValue); }
  std::string EXIF_MaxApertureValue2() const { return RationalStr(EXIF_MaxApertureValue); }
  std::string EXIF_ShutterSpeedValue2() const { return RationalStr(EXIF_ShutterSpeedValue); }
  std::string EXIF_XResolution2() const { return RationalStr(EXIF_XResolution); }
  std::string EXIF_YResolution2() const { return RationalStr(EXIF_YResolution); }
  void SetEXIF_ExposureTime2(const std::string& s) { EXIF_ExposureTime = ParseRational(s, EXIF_ExposureTime); }
  void SetEXIF_FNumber2(const std::string& s) { EXIF_FNumber = ParseRational(s, EXIF_FNumber); }
  void SetEXIF_ApertureValue2(const std::string& s) { EXIF_ApertureValue = ParseRational(s, EXIF_ApertureValue); }
  void SetEXIF_MaxApertureValue2(const std::string& s) { EXIF_MaxApertureValue = ParseRational(s, EXIF_MaxApertureValue); }
  void SetEXIF_ShutterSpeedValue2(const std::string& s) { EXIF_ShutterSpeedValue = ParseRational(s, EXIF_ShutterSpeedValue); }
  void SetEXIF_XResolution2(const std::string& s) { SetEXIF_XResolution(ParseRational(s, EXIF_XResolution)); }
  void SetEXIF_YResolution2(const std::string& s) { SetEXIF_YResolution(ParseRational(s, EXIF_YResolution)); }

  static TDateTime ExifDateToDateTime(const std::string& s);  // "YYYY:MM:DD HH:MM:SS"; 0 when unreadable
  static std::string DateTimeToExifDate(TDateTime v);
  static std::string RationalStr(double v);
  static double ParseRational(const std::string& s, double def);

  // Texts for display: "Windows Bitmap (BMP v3)", "640 x 480 pixels, 16M Colors".
  std::string FileTypeStr() const;   // defined with the format registry (io layer)
  std::string ImageInfoStr() const;

  // Header-only reading through a temporary I/O component (io layer).
  bool Read(const std::string& fileName, TIOFileType format = 0);
  bool Read(const std::string& fileName, bool useExtension);
  bool Read(TLXStream& stream, TIOFileType format = 0);
  bool Read(const void* buffer, int64_t size, TIOFileType format = 0);

  TLXBitmap* OwnerBitmap() const;

private:
  void ApplyOwnerDefaults();
  TIOParamsOwnerLink fOwner;
};
