#pragma once
// Writing GIF files: one frame (GIFWriteFile), a list of frames, and the blocks the rewriters
// splice into existing files.
#include "codecs/codec_api.h"
#include <string>
#include <vector>

// One frame turned into palette indexes as the writers store it.
struct TLXGIFIndexed {
  int width = 0, height = 0;
  int bits = 8;                 // table exponent + 1
  TRGB palette[256]{};          // 2^bits entries are written
  std::vector<uint8_t> index;   // width × height
  int transIndex = -1;          // -1 = no transparent colour
};

// Prepares bmp for writing with params (bits per sample, transparency): lx1g stays 1 bit, lx8p
// keeps its indexes when they fit, anything else is reduced to 2^bits colours; pixels that are
// not opaque take a reserved last index. False with a reason.
bool LXGIFPrepareFrame(TLXBitmap& bmp, const TIOParams& p, TLXGIFIndexed& out, std::string* why);

void LXGIFAppendHeader(std::vector<uint8_t>& out, const std::string& version, int screenW, int screenH,
                       const TLXGIFIndexed* global, int bgIndex);
void LXGIFAppendLoop(std::vector<uint8_t>& out, int loopCount);
void LXGIFAppendControl(std::vector<uint8_t>& out, int action, int delay, bool transparent, int transIndex);
// Image descriptor (with a local table when local), then the LZW data.
void LXGIFAppendImage(std::vector<uint8_t>& out, const TLXGIFIndexed& fr, int left, int top, bool interlaced, bool local);
// One comment extension, each line split into sub-blocks of at most 255 bytes.
void LXGIFAppendComments(std::vector<uint8_t>& out, const std::vector<std::string>& lines);
// The graphic control extension and image of a frame as an inserted frame stores it.
void LXGIFAppendFrame(std::vector<uint8_t>& out, const TLXGIFIndexed& fr, const TIOParams& p, bool local);
// Transparent index for params: the reserved one, or the colour GIF_TranspColor when flagged.
int LXGIFTransparentIndex(const TLXGIFIndexed& fr, const TIOParams& p);

// The screen a frame at (GIF_XPos, GIF_YPos) needs: at least GIF_WinWidth × GIF_WinHeight.
void LXGIFScreenFor(const TIOParams& p, int w, int h, int& screenW, int& screenH);

bool GIFWriteFile(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
// All images of src as one animated file: frame 0 with the global table, the others with local
// tables, the looping block of frame 0's GIF_LoopCount (none when -1), comments of frame 0.
bool LXGIFWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr);
