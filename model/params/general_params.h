#pragma once
// General I/O parameters; member initialisers are the defaults.
#include "model/global_settings.h"
#include "model/lxdefs.h"
#include "model/params/dictionary.h"
#include "model/params/owned.h"
#include <string>
#include <vector>

using TIOFileType = int32_t;

// Well-known format identifiers.
enum : TIOFileType {
  fmtUnknown = 0, fmtTIFF = 1, fmtGIF = 2, fmtJPEG = 3, fmtPCX = 4, fmtBMP = 5, fmtICO = 6, fmtCUR = 7,
  fmtPNG = 8, fmtWMF = 9, fmtEMF = 10, fmtTGA = 11, fmtPXM = 12, fmtJP2 = 13, fmtJ2K = 14, fmtAVI = 15,
  fmtWBMP = 16, fmtPS = 17, fmtPDF = 18, fmtDCX = 19, fmtRAW = 20, fmtBMPRAW = 21, fmtWMV = 22,
  fmtMPEG = 23, fmtPSD = 24, fmtLXV = 25, fmtLYR = 26, fmtALL = 27, fmtDICOM = 28, fmtHDP = 29,
  fmtSVG = 31, fmtDDS = 32, fmtHEIF = 33, fmtWEBP = 34, fmtWIC = 99, fmtArchive = 8292
};
// The PDF readers of other engines, registered by plug-ins at run time; rules treat them as PDF.
enum : TIOFileType { fmtPluginPDF = 8196, fmtLegacyPDF = 9222 };

// Kinds of metadata (a set: bit = value).
enum TLXMetaInfoItem : int {
  lxrAnnotations = 1, lxrDicomTags = 2, lxrEXIF = 4, lxrICC = 8, lxrIPTC = 16, lxrJPEGMarkers = 32,
  lxrXMP = 64, lxrOtherTextMeta = 128, lxrOtherResources = 256
};
using TLXMetaInfoItems = int;
constexpr TLXMetaInfoItems lxrAllInfo = 511;

enum TLXDpiAction { dpiResetToDefault, dpiCheckValidity };

struct TIOParamsGeneral {
  int BitsPerSample = 8;
  std::string Filename;
  int SamplesPerPixel = 3;
  int Width = 0, Height = 0;
  bool AutoScaleImport = false;
  int LoadToWidth = 0, LoadToHeight = 0;
  TIOFileType FileType = 0;
  int ImageCount = 0;
  bool GetThumbnail = false;
  bool GetMetaData = true;
  bool IsResource = false;
  bool EnableAdjustOrientation = LXGlobalSettings().IOParamDefaults.EnableAdjustOrientation;
  int OriginalWidth = 0, OriginalHeight = 0;
  double ImageQuality = LXGlobalSettings().IOParamDefaults.JPEG_Quality / 100.0;
  bool Lossless = false;
  std::vector<TRGB> ColorMap;
  int ColorMapCount = 0;
  bool NativePixelFormat = false;
  int ImageIndex = 0;
  int DpiX = LXGlobalSettings().DefaultDpiX, DpiY = LXGlobalSettings().DefaultDpiY;
  // BitsPerSample and SamplesPerPixel as the last load found them (-1: chosen by the caller).
  // While the two still match, a save may widen them to hold what the bitmap holds now.
  int LoadedBitsPerSample = -1, LoadedSamplesPerPixel = -1;

protected:
  // The dictionary (TIOParams::Dict), created on first use.
  TLXOwned<TLXDictionary> fDict;
  // The XMP text last merged into the dictionary; differs from XMP_Info while a merge is pending.
  std::string fXmpMerged;
};

// Video frames (AVI and other media files).
struct TIOParamsVideo {
  int AVI_FrameCount = 0;
  double AVI_FrameDelayTime = 0;  // milliseconds
  // Four-character code of the frames written to AVI: "DIB " uncompressed, "MJPG" JPEG frames.
  std::string AVI_Codec = "DIB ";
  int MEDIAFILE_FrameCount = 0;
  double MEDIAFILE_FrameDelayTime = 0;
};
