#pragma once
// General I/O parameters; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

using TIOFileType = int32_t;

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
  bool EnableAdjustOrientation = false;
  int OriginalWidth = 0, OriginalHeight = 0;
  double ImageQuality = 0.8;
  bool Lossless = false;
  std::vector<TRGB> ColorMap;
  int ColorMapCount = 0;
  bool NativePixelFormat = false;
  int ImageIndex = 0;
  int DpiX = 300, DpiY = 300;
};
