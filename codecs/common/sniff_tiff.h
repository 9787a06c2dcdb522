#pragma once
// Content tests shared by the formats built on a TIFF directory (TIFF, camera raw, HD Photo):
// the first directory is read from the stream, bounded by the data's size.
#include "codecs/codec_api.h"
#include "codecs/common/tiff_ifd.h"

// Tags the tests look at.
enum : uint16_t {
  kTagImageWidth = 256, kTagImageLength = 257, kTagPhotometric = 262, kTagSubIFDs = 330,
  kTagTIFFEPStandardID = 37398, kTagDNGVersion = 50706,
  kPhotometricCFA = 32803, kPhotometricLinearRaw = 34892,
  // HD Photo: pixel format, image width and height, image offset and byte count.
  kTagHDPPixelFormat = 48129, kTagHDPImageWidth = 48256, kTagHDPImageHeight = 48257,
  kTagHDPImageOffset = 48320, kTagHDPImageByteCount = 48321,
};

// The first directory of a TIFF or BigTIFF, when its entries all lie inside the data (a
// content test does not guess at a directory cut short). forceLittle reads any little-endian
// header whatever its magic number (HD Photo).
bool LXSniffTIFFDirectory(const TLXSniffData& d, bool forceLittle, TLXTIFFIFDReader& out);
// The first value of a tag stored in its entry (0 when absent or stored elsewhere).
uint64_t LXSniffInlineValue(const TLXTIFFIFDReader& ifd, uint16_t tag);

// The vendor headers of camera raw files that come in a TIFF shell or instead of one.
bool LXSniffCameraRawHeader(const TLXSniffData& d);

// What the first directory of a TIFF-shaped file says: no directory with width and height, an
// image, or the marks of a camera's raw data (a DNG version, CFA or linear raw photometric, or a
// small preview with sub-directories and a TIFF/EP id).
enum class TLXTIFFShape { None, Image, RawLike };
TLXTIFFShape LXSniffTIFFShape(const TLXSniffData& d);
