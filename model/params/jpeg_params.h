#pragma once
// I/O parameters of the JPEG group; member initialisers are the defaults. The marker list
// (JPEG_MarkerList) lives with the other metadata objects in meta_params.h.
#include "model/global_settings.h"
#include "model/lxdefs.h"
#include <string>
#include <vector>

enum TIOJPEGColorspace { ioJPEG_RGB = 0, ioJPEG_GRAYLEV = 1, ioJPEG_YCbCr = 2, ioJPEG_CMYK = 3, ioJPEG_YCbCrK = 4 };
enum TIOJPEGDctMethod { ioJPEG_ISLOW = 0, ioJPEG_IFAST = 1, ioJPEG_FLOAT = 2 };
enum TIOJPEGCromaSubsampling { ioJPEG_MEDIUM = 0, ioJPEG_HIGH = 1, ioJPEG_NONE = 2 };
enum TIOJPEGScale { ioJPEG_AUTOCALC = 0, ioJPEG_FULLSIZE = 1, ioJPEG_HALF = 2, ioJPEG_QUARTER = 3, ioJPEG_EIGHTH = 4 };

struct TIOParamsJPEG {
  TIOJPEGColorspace JPEG_ColorSpace = ioJPEG_YCbCr;
  int JPEG_Quality = LXGlobalSettings().IOParamDefaults.JPEG_Quality;
  TIOJPEGDctMethod JPEG_DCTMethod = TIOJPEGDctMethod(LXGlobalSettings().IOParamDefaults.JPEG_DCTMethod);
  TIOJPEGCromaSubsampling JPEG_CromaSubsampling = ioJPEG_HIGH;
  bool JPEG_OptimalHuffman = false;
  int JPEG_Smooth = 0;
  bool JPEG_Progressive = false;
  TIOJPEGScale JPEG_Scale = TIOJPEGScale(LXGlobalSettings().IOParamDefaults.JPEG_Scale);
  int JPEG_Scale_Used = 1;
  int JPEG_WarningTot = 0, JPEG_WarningCode = 0;
  bool JPEG_EnableAdjustOrientation = LXGlobalSettings().IOParamDefaults.EnableAdjustOrientation;
  bool JPEG_GetExifThumbnail = false;
  // What the reader saw, for display: a quality estimate from the luminance quantisation
  // table (0: unknown) and the chroma sampling ("4:2:0", "4:2:2", "4:4:4", or "HxV,...").
  int JPEG_EstimatedQuality = 0;
  std::string JPEG_Sampling;
};
