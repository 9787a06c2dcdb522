#pragma once
// A picture kept ready to draw: premultiplied B, G, R, A rows, top row first, made once from a
// bitmap of any pixel format (the wallpaper, frame pictures, custom check boxes, buttons).
#include "mview/canvas.h"
#include "model/bitmap.h"
#include <vector>

struct TLXLooksPicture {
  std::vector<uint8_t> Pixels;
  int Width = 0, Height = 0;
  bool HasAlpha = false;

  bool empty() const { return Pixels.empty(); }
  void Clear() { Pixels.clear(), Width = Height = 0; }
  // False (and the picture empty) for a missing or empty bitmap.
  bool Set(const TLXBitmap* bmp);
  TLXImageRef Ref() const {
    TLXImageRef r;
    r.Bits = Pixels.data();
    r.Width = Width;
    r.Height = Height;
    r.Stride = (int64_t)Width * 4;
    r.HasAlpha = HasAlpha;
    return r;
  }
};

// A built-in picture as last fitted, with the filter it was resampled with.
struct TLXPlaceholderPicture {
  TLXLooksPicture Picture;
  TResampleFilter Filter = rfFastLinear;
};
