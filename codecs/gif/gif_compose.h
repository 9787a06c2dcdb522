#pragma once
// Composition of GIF frames onto the logical screen, as a viewer shows them: before frame k is
// drawn, frame k − 1's disposal is applied (background: its rectangle becomes transparent;
// previous: the canvas as it was before k − 1 was drawn comes back), then, when k's own
// disposal is "previous", the part of the canvas k covers is saved, then k is drawn.
// The canvas is the logical screen; parts of frames outside it are cut off.
#include "codecs/gif/gif_file.h"
#include "model/bitmap.h"
#include "model/progress.h"
#include <cstdint>
#include <string>
#include <vector>

// Canvas size: the logical screen; a side given as 0 takes the first frame's extent.
void LXGIFCanvasSize(const TLXGIFFile& f, int& width, int& height);

// Keeps the canvas between calls so that frames asked for in order cost one frame each.
class TLXGIFComposer {
public:
  // Brings the canvas to frame k of the file (data, size, parsed f). False with a reason.
  bool Compose(const uint8_t* data, size_t size, const TLXGIFFile& f, int k, TProgressRec& pr);
  int Width() const { return fW; }
  int Height() const { return fH; }
  // Pixels as 0xAARRGGBB, row 0 at the top.
  const std::vector<uint32_t>& Canvas() const { return fCanvas; }
  // Copies the canvas into bmp (lx24RGB, alpha channel unless every pixel is opaque).
  bool ToBitmap(TLXBitmap& bmp) const;
  void Clear();
  int Frame() const { return fFrame; }

private:
  struct Rect { int x = 0, y = 0, w = 0, h = 0; };
  Rect clipped(const TLXGIFFrame& fr) const;
  bool drawFrame(const uint8_t* data, size_t size, const TLXGIFFile& f, int j, std::string* why);

  uint64_t fKey = 0;
  int fFrame = -1;
  int fW = 0, fH = 0;
  uint32_t fBackground = 0;
  std::vector<uint32_t> fCanvas;
  std::vector<uint32_t> fSaved;  // the rectangle of the last "previous" frame before it was drawn
  Rect fSavedRect;
  std::vector<uint8_t> fIdx;
};

// A fingerprint of a file's bytes, to recognise the same file between calls.
uint64_t LXGIFFingerprint(const uint8_t* data, size_t size);

// Composes frame k into bmp with the calling thread's composer (its cache is kept for the
// next call on the same file). Turns caching off and on (on by default).
bool LXGIFComposeFrame(const uint8_t* data, size_t size, const TLXGIFFile& f, int k, TLXBitmap& bmp, TProgressRec& pr);
void LXGIFSetFrameCache(bool enabled);
