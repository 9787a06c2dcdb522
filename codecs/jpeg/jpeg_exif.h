#pragma once
// A small reader of EXIF data (a TIFF structure: primary IFD, EXIF, GPS and interoperability
// IFDs, and the thumbnail IFD) into the EXIF fields of TIOParams. Used for JPEG APP1 segments
// and PNG eXIf chunks. Every offset and count is checked against the block; loops are cut.
#include "model/ioparams.h"
#include <cstddef>
#include <cstdint>
#include <vector>

// True when the block starts with a TIFF header (optionally after "Exif\0\0").
bool LXIsEXIFData(const uint8_t* data, size_t size);
// Fills the EXIF fields (EXIF_HasEXIFData among them); with readThumbnail a JPEG thumbnail of
// IFD1 is decoded into EXIF_Bitmap. False when the block is not EXIF data.
bool LXReadEXIF(const uint8_t* data, size_t size, TIOParams& params, bool readThumbnail);
// Rewrites the orientation tag of the primary IFD in place (the block keeps its size); false
// when the block has no such tag. Used so that pixels turned upright are not turned again.
bool LXExifSetOrientation(std::vector<uint8_t>& block, int orientation);
