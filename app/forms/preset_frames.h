#pragma once
// The four preset thumbnail frames: pictures drawn by the program and kept as PNG bytes, each
// with the rectangle inside which the thumbnail is drawn, and applying one to a view.
#include "model/lxdefs.h"
#include "mview/mview_types.h"

#include <cstdint>
#include <vector>

class TLXBitmap;
class TLXQtMView;

struct TLXPresetFrame {
  const char* Name;
  int Width, Height;
  TLXRect FrameRect;           // left, top, right, bottom; transparent inside
  std::vector<uint8_t> Png;    // the picture as a PNG file
};

constexpr int kLXPresetFrameCount = 4;
// Built on first use, freed at program end.
const std::vector<TLXPresetFrame>& LXPresetFrames();

// Adds (red - 255, green - 255, blue - 255) of the colour to every pixel, clamped: white leaves
// the picture as it is. Pictures in other formats than 24-bit RGB are converted first.
void LXTintBitmap(TLXBitmap& bmp, TColor color);

// Applies preset n (0-3) to the view with the colours of the selected and the unselected frame;
// any other n only removes the frames. False when the picture could not be made.
bool LXApplyPresetFrame(TLXQtMView& view, int n, TColor selectedColor, TColor unselectedColor);
// The "Normal" look: no frames, window-coloured backgrounds, selection 2 pixels wide, square
// thumbnails as wide as the client less the borders.
void LXResetPresetFrame(TLXQtMView& view);
