#pragma once
// Windows icon (ICO) and cursor (CUR) files: a directory of images of several sizes and depths,
// each a DIB with an AND mask or an embedded PNG stream.
#include "codecs/codec_api.h"
#include <string>
#include <vector>

enum TLXIconKind { lxIcon = 1, lxCursor = 2 };

// One directory entry as stored.
struct TLXIconEntry {
  int width = 0, height = 0;  // 0 stored means 256
  int colors = 0;
  int planes = 0, bitCount = 0;  // cursors: hot spot x and y
  uint32_t bytes = 0, offset = 0;
};

// Directory of an icon or cursor file held in data; false when it is not one of `kind`.
bool LXIconDirectory(const uint8_t* data, size_t size, TLXIconKind kind, std::vector<TLXIconEntry>& out);

int ICOCountImages(TLXStream& s);
int CURCountImages(TLXStream& s);  // -1 when not a cursor file
// Header-only parameters of every entry from one reading of the directory.
bool ICOReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr);
bool CURReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr);

// Reads image params.ImageIndex, listing every entry's size and depth in ICO_Sizes/ICO_BitCount.
bool ICOReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
bool CURReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);

// One image per (size, bit count) made from bmp by resampling: bit counts 1, 4, 8, 24, 32
// (0: the params' depth), DIB entries (ICO_Format lxifICO) or PNG entries (lxifPNG).
bool ICOWriteImages(TLXStream& s, TLXBitmap& bmp, TIOParams& params, const std::vector<int>& bitCounts,
                    const std::vector<TIOICOSize>& sizes, TProgressRec& pr, TLXIconKind kind = lxIcon);
// The codec's writer: the ICO_Sizes set (up to the first of width 0), else the bitmap's own size.
bool LXICOWrite(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
bool LXCURWrite(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
// One image per bitmap of the list, each at its own size and depth.
bool ICOWriteList(TLXStream& s, TLXImageSource& src, TProgressRec& pr);
// An icon or cursor file of the input's images in the order given, each copied as stored
// (directory entry and image bytes; hot spots of cursors kept).
bool ICOCopyImages(TLXStream& in, TLXStream& out, const std::vector<int>& order, TLXIconKind kind, TProgressRec& pr);

// Resamples src (any format) to w × h as lx24RGB with its alpha channel (area average when
// shrinking, bilinear when enlarging, colours weighted by alpha); lx1g sources are stretched
// by nearest pixel and stay lx1g.
bool LXIconResample(TLXBitmap& src, int w, int h, TLXBitmap& dst);
