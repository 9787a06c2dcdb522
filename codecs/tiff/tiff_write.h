#pragma once
// The page writer: one bitmap as strips and an IFD at the stream's position.
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"

struct TLXTIFFPageWritten {
  uint64_t IFD = 0;        // offset of the IFD, relative to the TIFF's base
  uint64_t NextField = 0;  // position of its next-IFD field
};

// Writes the page's data and IFD (next-IFD 0). base is the TIFF's start in the stream.
bool LXTIFFWritePage(TLXStream& s, int64_t base, bool littleEndian, bool bigTIFF, TLXBitmap& bmp, TIOParams& p,
                     TProgressRec& pr, TLXTIFFPageWritten& out);
