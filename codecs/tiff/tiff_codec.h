#pragma once
// The TIFF codec: page reader, page writer and page operations on whole files.
#include "codecs/codec_api.h"
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <vector>

struct TLXTIFFReadOptions {
  bool IsEXIFData = false;   // the structure is an embedded EXIF block
  bool IsExifThumb = false;  // reading an EXIF thumbnail (at most 1024 pixels a side)
  bool IgnoreAlpha = false;
  const std::vector<uint64_t>* Chain = nullptr;  // the page chain when already walked (one pass over all pages)
};

// Reads page p.ImageIndex (sub-IFD p.TIFF_SubIndex, tile p.TIFF_GetTile) of the TIFF starting at the
// stream's position. numi receives the number of pages. bmp may be null with paramsOnly. Returns
// true when the page was read; failures set progress's abort flag with a reason.
bool TIFFReadPage(TLXStream& s, TLXBitmap* bmp, int& numi, TIOParams& p, TProgressRec& progress, bool paramsOnly,
                  const TLXTIFFReadOptions& opt = {});
int TIFFCountPages(TLXStream& s);
// Header-only parameters of every page, walking the page chain once.
bool TIFFReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& progress);

// Writes bmp as one page at the stream's position: a new file (header, page) when `chain` is null.
// Returns false after progress.Fail on failure.
bool TIFFWriteNewFile(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& progress);
// Writes every image of a list as a multi-page file.
bool TIFFWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& progress);

// Page operations rebuilding a whole file: the result is written to `out` (a new stream); the
// input is only read. Pages are copied with all their data (strips, tiles, EXIF, GPS and other
// sub-IFDs) without decoding. Returns the number of pages written, or -1 (progress.Fail) on error.
int TIFFDeletePages(TLXStream& in, TLXStream& out, const std::vector<int>& pages, TProgressRec& progress);
// Copies the pages listed, in that order (a subset, a new order, or both).
int TIFFCopyPages(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& progress);
// Inserts bmp as a new page at `index` (>= count appends).
int TIFFInsertPage(TLXStream& in, TLXStream& out, int index, TLXBitmap& bmp, TIOParams& p, TProgressRec& progress);
// Replaces page `index` with bmp.
int TIFFReplacePage(TLXStream& in, TLXStream& out, int index, TLXBitmap& bmp, TIOParams& p, TProgressRec& progress);

// File forms of the page operations: the new file is written next to the old one and renamed over
// it only when complete, so a failure leaves the file as it was.
int TIFFDeletePagesFile(const std::string& path, const std::vector<int>& pages, std::string* error = nullptr);
int TIFFInsertPageFile(const std::string& path, int index, TLXBitmap& bmp, TIOParams& p, std::string* error = nullptr);
int TIFFReplacePageFile(const std::string& path, int index, TLXBitmap& bmp, TIOParams& p, std::string* error = nullptr);
