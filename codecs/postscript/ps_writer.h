#pragma once
// PostScript writer: a DSC 3.0, Language Level 2 document with one image per page, the data as
// ASCII85 text of run-length, CCITT or DCT data (so the file is 7-bit clean).
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <cstdint>
#include <memory>
#include <string>

struct TLXPSDocument {
  int64_t PagesLinePos = 0;  // offset of the "%%Pages: " line
  int64_t EndPos = 0;        // where the next page or the trailer goes
  int Pages = 0;
  // No paper size given (width or height below 1): each page is sized to its image, at 110
  // pixels per inch, and the document's bounding box is given at the end.
  bool AutoPaper = false;
  int MaxWidth = 0, MaxHeight = 0;
};

// Writes the header; the stream must be seekable.
std::unique_ptr<TLXPSDocument> PSBeginDocument(TLXStream& s, const TIOParams& params);
// Appends one page (lx1g or lx24RGB; other formats are converted to lx24RGB).
bool PSAddPage(TLXPSDocument& doc, TLXStream& s, TLXBitmap& bmp, TProgressRec& progress, TIOParams& params);
// Writes the trailer.
void PSEndDocument(std::unique_ptr<TLXPSDocument>& doc, TLXStream& s);
bool PSWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress);

// ASCII85 of count bytes into dst (at least count × 5 ÷ 4 + count ÷ 37 + 8 bytes), with a CR LF
// after more than 74 characters on a line and "~>" CR LF at the end. `column` carries the
// characters on the current line between calls; `groups` (if given) is increased by the
// characters of the groups. Returns the bytes written.
size_t ASCII85Encode(const uint8_t* src, size_t count, uint8_t* dst, int& column, int64_t* groups = nullptr);
