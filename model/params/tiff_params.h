#pragma once
// I/O parameters of the TIFF group; member initialisers are the defaults.
#include "model/global_settings.h"
#include "model/lxdefs.h"
#include "model/params/jpeg_params.h"
#include <cstdint>
#include <string>
#include <vector>

enum TIOTIFFCompression {
  ioTIFF_UNCOMPRESSED = 0, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW,
  ioTIFF_OLDJPEG, ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN
};
enum TIOTIFFPhotometInterpret {
  ioTIFF_WHITEISZERO = 0, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK, ioTIFF_CMYK,
  ioTIFF_YCBCR, ioTIFF_CIELAB
};
enum TIOByteOrder { ioBigEndian = 0, ioLittleEndian = 1 };

struct TIOParamsTIFF {
  TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
  int TIFF_ImageIndex = 0;
  int TIFF_SubIndex = -1;
  int TIFF_NewSubfileType = 0;
  TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
  int TIFF_PlanarConf = 1;
  int TIFF_XPos = 0, TIFF_YPos = 0;
  int TIFF_GetTile = -1;
  std::string TIFF_DocumentName, TIFF_ImageDescription, TIFF_PageName;
  int TIFF_PageNumber = -1, TIFF_PageCount = -1;
  int TIFF_Orientation = 1;
  bool TIFF_EnableAdjustOrientation = LXGlobalSettings().IOParamDefaults.EnableAdjustOrientation;
  int TIFF_JPEGQuality = LXGlobalSettings().IOParamDefaults.JPEG_Quality;
  TIOJPEGColorspace TIFF_JPEGColorSpace = ioJPEG_YCbCr;
  int TIFF_ZIPCompression = 1;  // 0 fastest, 1 default, 2 best
  int TIFF_StripCount = 0;
  int TIFF_ImageCount = 0;
  int TIFF_FillOrder = 1;
  TIOByteOrder TIFF_ByteOrder = ioLittleEndian;
  std::vector<uint8_t> TIFF_PhotoshopImageResources;
  std::vector<uint8_t> TIFF_PhotoshopImageSourceData;
  bool TIFF_BigTIFF = false;
  bool TIFF_Normalize32fImages = true;
  // Predictor wanted on writing LZW and Deflate pages: 0 automatic (2 for 8-bit RGB LZW), 1 none,
  // 2 horizontal differencing, 3 floating point.
  int TIFF_Predictor = 0;
  // The page's transfer function as read: one curve, or three (red, green, blue), of 2^bits
  // entries each; empty when it has none. A save writes it scaled to the depth it writes.
  std::vector<uint16_t> TIFF_TransferFunction;
};
