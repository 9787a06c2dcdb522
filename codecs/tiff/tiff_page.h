#pragma once
// What the reader takes from one IFD to decode its pixels (the reader context of a page).
#include "codecs/common/tiff_ifd.h"
#include "model/progress.h"
#include <cstdint>
#include <string>
#include <vector>

enum : uint16_t {
  tagNewSubfileType = 254, tagImageWidth = 256, tagImageLength = 257, tagBitsPerSample = 258, tagCompression = 259,
  tagPhotometric = 262, tagFillOrder = 266, tagDocumentName = 269, tagImageDescription = 270, tagMake = 271,
  tagModel = 272, tagStripOffsets = 273, tagOrientation = 274, tagSamplesPerPixel = 277, tagRowsPerStrip = 278,
  tagStripByteCounts = 279, tagXResolution = 282, tagYResolution = 283, tagPlanarConfig = 284, tagPageName = 285,
  tagXPosition = 286, tagYPosition = 287, tagT4Options = 292, tagT6Options = 293, tagResolutionUnit = 296,
  tagPageNumber = 297, tagTransferFunction = 301, tagSoftware = 305, tagDateTime = 306, tagArtist = 315,
  tagPredictor = 317, tagWhitePoint = 318, tagPrimaryChromaticities = 319, tagColorMap = 320, tagTileWidth = 322,
  tagTileLength = 323, tagTileOffsets = 324, tagTileByteCounts = 325, tagCleanFaxData = 327, tagSubIFDs = 330,
  tagInkSet = 332, tagExtraSamples = 338, tagSampleFormat = 339, tagJPEGTables = 347, tagJPEGProc = 512,
  tagJPEGIFOffset = 513, tagJPEGIFByteCount = 514, tagJPEGRestartInterval = 515, tagJPEGQTables = 519,
  tagJPEGDCTables = 520, tagJPEGACTables = 521, tagYCbCrCoefficients = 529, tagYCbCrSubSampling = 530,
  tagYCbCrPositioning = 531, tagReferenceBlackWhite = 532, tagXMP = 700, tagXPRating = 18246,
  tagImagingAnnot = 32932, tagCopyright = 33432, tagIPTC = 33723, tagPhotoshop = 34377, tagExifIFD = 34665,
  tagICCProfile = 34675, tagGPSIFD = 34853, tagPhotoshopSource = 37724, tagXPTitle = 40091, tagXPComment = 40092,
  tagXPAuthor = 40093, tagXPKeywords = 40094, tagXPSubject = 40095, tagInteropIFD = 40965
};

struct TLXTIFFPageInfo {
  uint32_t Width = 0, Height = 0;
  uint32_t SamplesPerPixel = 1, BitsPerSample = 1;
  uint32_t RowsPerStrip = 0;
  uint32_t TileWidth = 0, TileLength = 0;
  bool Tiled = false;
  int Photometric = 2, Planar = 1, Compression = 1, Predictor = 1, FillOrder = 1, SampleFormat = 1;
  int Orientation = 1, InkSet = 1;
  uint32_t T4Options = 0, T6Options = 0;
  std::vector<int64_t> Offsets, ByteCounts;  // of strips or tiles (planes one after the other)
  std::vector<uint16_t> ColorMap;            // 3 × N: reds, greens, blues
  std::vector<int> ExtraSamples;
  int SubH = 2, SubV = 2;
  double YCbCrCoef[3] = {0.299, 0.587, 0.114};
  double RefBW[6] = {0, 255, 128, 255, 128, 255};
  std::vector<uint8_t> JPEGTables;
  int JPEGProc = 0;
  uint64_t JPEGIF = 0, JPEGIFLength = 0;
  int JPEGRestart = 0;
  std::vector<int64_t> JPEGQ, JPEGDC, JPEGAC;
  std::string Software;
  bool LittleEndian = true;
};

// Fills info from an IFD; false with *why when the page cannot be decoded.
// False with the reason in why and its kind in kind (a page over the load limits is NoMemory).
bool LXTIFFParsePage(TLXStream& s, const TLXTIFFIFDReader& ifd, TLXTIFFPageInfo& info, std::string* why,
                     TLXResult* kind = nullptr);
