#pragma once
// Rewriting GIF files: inserting a frame, deleting a frame, setting the looping block. Each
// builds the new file completely in memory; only then does it replace the stream's content or
// (for files) a temporary file is renamed over the original.
#include "codecs/codec_api.h"
#include <string>
#include <vector>

// New bytes with bmp inserted as frame GIF position params.ImageIndex (clamped to 0..count;
// count appends). The logical screen grows to hold the frame. framesAfter = new frame count.
bool LXGIFInsertFrameBytes(const uint8_t* data, size_t size, TLXBitmap& bmp, const TIOParams& p,
                           std::vector<uint8_t>& out, int& framesAfter, std::string* why);
// New bytes without frame index (and its graphic control extension); kept = frames left.
bool LXGIFDeleteFrameBytes(const uint8_t* data, size_t size, int index, std::vector<uint8_t>& out, int& kept, std::string* why);
// New bytes with every looping block removed and, when loopCount >= 0, one new block right after
// the global table; the screen becomes at least minW × minH.
bool LXGIFSetLoopBytes(const uint8_t* data, size_t size, int loopCount, int minW, int minH,
                       std::vector<uint8_t>& out, std::string* why);

// New bytes of the frames in the order given, each as stored with the extensions before it
// (graphic control, comments); the looping block stays right after the header. Refused (false)
// when a frame of the order draws over the frames before it (it covers less than the canvas or
// has transparent pixels): moved as stored, it would show another picture.
bool LXGIFCopyFramesBytes(const uint8_t* data, size_t size, const std::vector<int>& order, std::vector<uint8_t>& out,
                          std::string* why);
bool LXGIFCopyFrames(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr);

// Frame params.ImageIndex replaced by bmp; every image of src appended after the last frame.
bool LXGIFReplaceFrame(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
bool LXGIFAppendMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr);

// Stream forms (the stream holds the GIF from its current position). The insert returns the
// frame count after it, or 0 with Aborting set (a stream that is not a GIF fails).
int GIFInsertFrame(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
bool LXGIFDeleteFrame(TLXStream& s, int index, TProgressRec& pr);
// File forms.
int GIFInsertFrameInFile(const std::string& path, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr);
// Frames kept; with index -1 (or no save) the file is not changed and the result is the count
// of frames that would be kept. 0 when the file cannot be read.
int GIFDeleteFrame(const std::string& path, int index, bool save, std::string* why = nullptr);
bool GIFSetLoop(const std::string& path, int loopCount, int minW, int minH, std::string* why = nullptr);
