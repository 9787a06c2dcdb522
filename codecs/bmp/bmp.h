#pragma once
// Windows bitmap files: reader and writer (all header versions, 1 to 32 bits, RLE4/RLE8,
// bit fields, top-down rows, OS/2 headers).
#include "codecs/codec_api.h"
#include <memory>
#include <string>

// Reads one image at the stream's position. dataSize > 0 is the byte length of the whole
// bitmap from there (sizes RLE data). alphaMask receives an lx8g mask when the file carries
// real transparency and ignoreAlpha is false. noFileHeader (or IOParams.IsResource): the stream
// starts at the info header. paramsOnly: parameters only, no pixels.
bool BMPReadImage(TLXStream& s, TLXBitmap& bmp, int64_t dataSize, bool ignoreAlpha,
                  std::unique_ptr<TLXBitmap>& alphaMask, bool noFileHeader, bool paramsOnly,
                  TProgressRec& progress, TIOParams& params);

// Writes one image at the stream's position and leaves the stream at its end.
bool BMPWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, bool keepAlpha, TProgressRec& progress);

// RLE coding of one row of indexes (exposed for tests). bits is 4 or 8.
void BMPEncodeRLERow(const uint8_t* v, int w, int bits, std::vector<uint8_t>& out);
// Decodes RLE4/RLE8 data into an lx8p bitmap of the final size; rows in file order map to image
// rows bottom-up unless topDown. Returns false when the data ended before the end-of-bitmap code.
// Runs past a row end, deltas past the image and data ending early are errors (the pixels
// decoded so far are kept).
bool BMPDecodeRLE(const uint8_t* data, size_t len, int bits, TLXBitmap& idx, bool topDown, TProgressRec& progress,
                  std::string* error = nullptr);
// OS/2 run-length data of 24-bit pixels (blue, green, red per value) into an lx24RGB bitmap.
bool BMPDecodeRLE24(const uint8_t* data, size_t len, TLXBitmap& out, bool topDown, TProgressRec& progress,
                    std::string* error = nullptr);
