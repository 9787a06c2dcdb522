#pragma once
// Video files other than AVI (MPEG program and transport streams, MP4 and QuickTime, Matroska and
// WebM, Windows Media): the frames of the first video stream, decoded through FFmpeg's libraries.
#include "codecs/codec_api.h"

// Content tests over the first bytes: fmtMPEG covers the MPEG, MP4 and Matroska families, fmtWMV
// the ASF container.
bool LXMediaSniff(const TLXSniffData& d, TIOFileType kind);
// Frames of the first video stream (packets counted, nothing decoded); 0 when unreadable.
int LXMediaCount(TLXStream& s, TIOFileType kind);
// Frame params.ImageIndex as 24-bit RGB. Frames asked for in order are decoded in one pass.
bool LXMediaRead(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr, bool paramsOnly, TIOFileType kind);
