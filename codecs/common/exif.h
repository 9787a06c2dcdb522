#pragma once
// EXIF, GPS and interoperability tags between TIFF IFDs and the EXIF fields of TIOParams: used by
// the TIFF page reader and writer and by every format that embeds a TIFF structure (JPEG APP1,
// PNG eXIf).
#include "codecs/common/tiff_ifd.h"
#include "model/ioparams.h"
#include <span>
#include <vector>

// Reads the EXIF values of a main IFD (image description, make, model, resolution, ...) and of
// its EXIF, GPS and interoperability sub-IFDs into p. All sub-IFDs use the main IFD's base.
// Sets EXIF_HasEXIFData when an EXIF IFD was found.
void LXReadEXIFTags(TLXStream& s, const TLXTIFFIFDReader& main, TIOParams& p);

// Reads a whole embedded TIFF structure (the payload of a JPEG APP1 after "Exif\0\0", a PNG eXIf
// chunk): header, IFD0 and its sub-IFDs. False when it is not a TIFF structure.
bool LXReadEXIFBlock(std::span<const uint8_t> data, TIOParams& p);

// Adds the EXIF values of p: descriptive tags to main, and EXIF, GPS and interoperability
// sub-IFDs written at once to the writer's stream and linked from main.
void LXWriteEXIFTags(TLXTIFFIFDWriter& main, TLXStream& s, int64_t base, const TIOParams& p);

// A little-endian TIFF structure holding p's EXIF values (for JPEG APP1 and PNG eXIf).
std::vector<uint8_t> LXWriteEXIFBlock(const TIOParams& p);
