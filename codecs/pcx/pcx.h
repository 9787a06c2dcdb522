#pragma once
// PCX images and DCX files (a table of page offsets followed by PCX images).
#include "codecs/codec_api.h"
#include <cstdint>
#include <string>
#include <vector>

// Reads the PCX image at the stream's position; byteSize bounds it (the 256-colour palette is
// at its end). False with Aborting set when the data are not a PCX image this reader knows.
bool PCXReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, bool paramsOnly, TProgressRec& pr, int64_t byteSize);
// Writes bmp as a PCX image at 1, 4 (four planes of one bit), 8 (palette) or 24 bits
// (BitsPerSample × SamplesPerPixel), RLE or raw as PCX_Compression says.
bool PCXWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);

constexpr uint32_t LX_DCX_MAGIC = 987654321;
constexpr int LX_DCX_MAXPAGES = 1023;  // the table holds 1024 entries, the last one 0

// Page offsets of a DCX file held in data (empty when it is not one).
std::vector<int64_t> LXDCXPages(const uint8_t* data, size_t size, bool* isDCX = nullptr);
int DCXCountPages(TLXStream& s);
// Reads page params.ImageIndex (clamped to the pages there are).
bool DCXReadPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, bool paramsOnly, TProgressRec& pr);
// Inserts bmp as page params.ImageIndex of the DCX in s (an empty stream makes a new file);
// an index past the last page appends. The file is rebuilt in memory before it replaces s.
bool DCXInsertPage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
bool DCXDeletePage(TLXStream& s, int index, TProgressRec& pr);
bool DCXReplacePage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
bool DCXAppendPages(TLXStream& s, TLXImageSource& src, TProgressRec& pr);
// A DCX of the input's pages in the order given, each copied as stored.
bool DCXCopyPages(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr);
// A whole list as one DCX file; a one-page DCX from one bitmap.
bool LXDCXWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr);
bool LXDCXWrite(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
