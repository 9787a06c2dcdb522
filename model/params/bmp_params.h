#pragma once
// I/O parameters of the BMP group; member initialisers are the defaults.
#include "model/lxdefs.h"

enum TIOBMPVersion { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2, ioBMP_V3, ioBMP_V4, ioBMP_V5 };
enum TIOBMPCompression { ioBMP_UNCOMPRESSED, ioBMP_RLE };

struct TIOParamsBMP {
  TIOBMPVersion BMP_Version = ioBMP_BM3;
  TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
  bool BMP_HandleTransparency = false;
};

// Raw bitmaps: pixel data without a header of a known format.
enum TIOBMPRAWChannelOrder { coRGB, coBGR };
enum TIOBMPRAWPlanes { plInterleaved, plPlanar };
enum TIOBMPRAWDataFormat { dfBinary, dfTextDecimal, dfTextHex };

struct TIOParamsBMPRAW {
  TIOBMPRAWChannelOrder BMPRAW_ChannelOrder = coRGB;
  TIOBMPRAWPlanes BMPRAW_Planes = plInterleaved;
  int BMPRAW_RowAlign = 8;
  int BMPRAW_HeaderSize = 0;
  TIOBMPRAWDataFormat BMPRAW_DataFormat = dfBinary;
};
