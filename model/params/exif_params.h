/*
 * Holds the EXIF values of an image as plain fields, in a struct that TIOParams takes in as a
 * base. Its initialisers double as the reset state, because ResetEXIF assigns a freshly built
 * struct over the old one. Several fields are tied to parameters outside the struct: orientation
 * follows the TIFF orientation, and the X and Y resolutions are kept in step with DpiX and DpiY by
 * the TIOParams setters. Writing such a field directly skips that link. The cloner gives the
 * thumbnail a way to be copied as a separate bitmap.
 */
#pragma once
// EXIF values of an image; member initialisers are the values after ResetEXIF:
// texts empty, resolutions and EXIF image size 0, other integers -1, other floating-point
// values -1 (brightness, exposure bias and maximum aperture -1000), GPS numbers 0.
#include "model/bitmap.h"
#include "model/lxdefs.h"
#include "model/params/blob.h"
#include "model/params/exif_tags.h"
#include "model/params/owned.h"
#include <string>

// The EXIF thumbnail is a bitmap; it is copied with Assign.
template <>
struct TLXCloner<TLXBitmap> {
  // Starts from an empty bitmap and lets Assign fill it, so the caller owns the result through the
  // returned pointer.
  static std::unique_ptr<TLXBitmap> Clone(const TLXBitmap& v) {
    auto b = std::make_unique<TLXBitmap>();
    b->Assign(v);
    return b;
  }
};

struct TIOParamsEXIF {
  // TIOParams::ContainsInfo reports EXIF by this flag alone, so filling in other fields does not
  // make the metadata count as present.
  bool EXIF_HasEXIFData = false;
  TLXOwned<TLXExifTagList> EXIF_Tags;
  TLXOwned<TLXBitmap> EXIF_Bitmap;
  TLXOwned<TLXTagsHandler> EXIF_MakerNote;

  std::string EXIF_ImageDescription, EXIF_Make, EXIF_Model;
  // The 1 lasts only until ResetEXIF, which copies the current TIFF_Orientation here.
  int EXIF_Orientation = 1;  // mirrors TIFF_Orientation (SetEXIF_Orientation keeps both)
  // UpdateDpi takes a value of 0 or less as missing and fills it from DpiX or DpiY.
  double EXIF_XResolution = 0, EXIF_YResolution = 0;
  int EXIF_ResolutionUnit = 0;
  std::string EXIF_Software, EXIF_Artist, EXIF_DateTime;
  double EXIF_WhitePoint[2] = {-1, -1};
  double EXIF_PrimaryChromaticities[6] = {-1, -1, -1, -1, -1, -1};
  double EXIF_YCbCrCoefficients[3] = {-1, -1, -1};
  int EXIF_YCbCrPositioning = -1;
  double EXIF_ReferenceBlackWhite[6] = {-1, -1, -1, -1, -1, -1};
  std::string EXIF_Copyright;
  double EXIF_ExposureTime = -1;
  double EXIF_FNumber = -1;
  int EXIF_ExposureProgram = -1;
  int EXIF_ISOSpeedRatings[2] = {-1, -1};
  std::string EXIF_ExifVersion;
  std::string EXIF_DateTimeOriginal, EXIF_DateTimeDigitized;
  double EXIF_CompressedBitsPerPixel = -1;
  double EXIF_ShutterSpeedValue = -1;
  double EXIF_ApertureValue = -1;
  // Brightness and exposure bias can properly be -1, so the mark for "no value" has to lie far
  // outside their usual range.
  double EXIF_BrightnessValue = -1000;
  double EXIF_ExposureBiasValue = -1000;
  double EXIF_MaxApertureValue = -1000;
  double EXIF_SubjectDistance = -1;
  int EXIF_MeteringMode = -1;
  int EXIF_LightSource = -1;
  int EXIF_Flash = -1;
  double EXIF_FocalLength = -1;
  std::string EXIF_SubsecTime, EXIF_SubsecTimeOriginal, EXIF_SubsecTimeDigitized;
  std::string EXIF_FlashPixVersion;
  int EXIF_ColorSpace = -1;
  int EXIF_ExifImageWidth = 0, EXIF_ExifImageHeight = 0;
  std::string EXIF_RelatedSoundFile;
  double EXIF_FocalPlaneXResolution = -1, EXIF_FocalPlaneYResolution = -1;
  int EXIF_FocalPlaneResolutionUnit = -1;
  double EXIF_ExposureIndex = -1;
  int EXIF_SensingMethod = -1;
  int EXIF_FileSource = -1;
  int EXIF_SceneType = -1;
  std::string EXIF_UserComment;      // UTF-8
  std::string EXIF_UserCommentCode;  // the 8-byte character code ("ASCII", "UNICODE", ...)
  int EXIF_XPRating = -1;
  std::string EXIF_XPTitle, EXIF_XPComment, EXIF_XPAuthor, EXIF_XPKeywords, EXIF_XPSubject;  // UTF-8
  int EXIF_ExposureMode = -1;
  int EXIF_WhiteBalance = -1;
  double EXIF_DigitalZoomRatio = -1;
  int EXIF_FocalLengthIn35mmFilm = -1;
  int EXIF_SceneCaptureType = -1;
  int EXIF_GainControl = -1;
  int EXIF_Contrast = -1;
  int EXIF_Saturation = -1;
  int EXIF_Sharpness = -1;
  int EXIF_SubjectDistanceRange = -1;
  std::string EXIF_ImageUniqueID;

  std::string EXIF_GPSVersionID;
  std::string EXIF_GPSLatitudeRef;
  // The setter stores magnitudes here and puts the sign in the reference letter: -33.5 becomes
  // "S", 33, 30, 0. Zeros can be a real position on the equator, so an empty reference is the
  // better sign that no latitude was set.
  double EXIF_GPSLatitudeDegrees = 0, EXIF_GPSLatitudeMinutes = 0, EXIF_GPSLatitudeSeconds = 0;
  std::string EXIF_GPSLongitudeRef;
  // Split like the latitude, with "W" standing for negative values and "E" for the rest.
  double EXIF_GPSLongitudeDegrees = 0, EXIF_GPSLongitudeMinutes = 0, EXIF_GPSLongitudeSeconds = 0;
  int EXIF_GPSAltitudeRef = 0;
  double EXIF_GPSAltitude = 0;
  double EXIF_GPSTimeStampHour = 0, EXIF_GPSTimeStampMinute = 0, EXIF_GPSTimeStampSecond = 0;
  std::string EXIF_GPSSatellites, EXIF_GPSStatus, EXIF_GPSMeasureMode;
  double EXIF_GPSDOP = 0;
  std::string EXIF_GPSSpeedRef;
  double EXIF_GPSSpeed = 0;
  std::string EXIF_GPSTrackRef;
  double EXIF_GPSTrack = 0;
  std::string EXIF_GPSImgDirectionRef;
  double EXIF_GPSImgDirection = 0;
  std::string EXIF_GPSMapDatum;
  std::string EXIF_GPSDestLatitudeRef;
  double EXIF_GPSDestLatitudeDegrees = 0, EXIF_GPSDestLatitudeMinutes = 0, EXIF_GPSDestLatitudeSeconds = 0;
  std::string EXIF_GPSDestLongitudeRef;
  double EXIF_GPSDestLongitudeDegrees = 0, EXIF_GPSDestLongitudeMinutes = 0, EXIF_GPSDestLongitudeSeconds = 0;
  std::string EXIF_GPSDestBearingRef;
  double EXIF_GPSDestBearing = 0;
  std::string EXIF_GPSDestDistanceRef;
  double EXIF_GPSDestDistance = 0;
  std::string EXIF_GPSDateStamp;

  std::string EXIF_InteropIndex, EXIF_InteropVersion;
  std::string EXIF_CameraOwnerName, EXIF_BodySerialNumber, EXIF_LensMake, EXIF_LensModel, EXIF_LensSerialNumber;
  double EXIF_Gamma = -1;
  int EXIF_SubjectArea[4] = {-1, -1, -1, -1};
  int EXIF_SubjectLocationX = -1, EXIF_SubjectLocationY = -1;
};
