#pragma once
// Reading GIF frames: one frame alone (GIFReadFrame) or composed onto the logical screen.
#include "codecs/gif/gif_file.h"
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <string>
#include <vector>

// A GIF held in memory: either borrowed from a memory stream or copied from any other.
struct TLXGIFBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> own;
  // Takes the bytes from the stream's position to its end.
  bool Load(TLXStream& s);
};

// Decodes the indexes of one frame (width × height, rows top to bottom). False with a reason
// when the frame is empty, too large, or its data decode to nothing.
bool LXGIFDecodeIndexes(const uint8_t* data, size_t size, const TLXGIFFrame& fr, std::vector<uint8_t>& idx, std::string* why);

// Fills the GIF fields of params from the file and its frame k (sizes are the frame's).
void LXGIFFillParams(const TLXGIFFile& f, int k, TIOParams& p);

// Reads frame `index` alone into bmp; frameCount gets the number of frames. The transparent
// index becomes the alpha channel unless ignoreAlpha.
bool GIFReadFrame(TLXStream& s, TLXBitmap& bmp, int index, int& frameCount, bool ignoreAlpha, bool paramsOnly,
                  TProgressRec& pr, TIOParams& params);

// The codec's reader: frame params.ImageIndex, composed onto the screen unless GIF_RAWLoad.
bool LXGIFRead(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly);
// Header-only parameters of every frame from one parse of the file.
bool LXGIFReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr);
// Number of frames (0 when the stream is not a readable GIF).
int LXGIFCount(TLXStream& s);
