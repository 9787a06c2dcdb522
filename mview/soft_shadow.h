#pragma once
// The soft shadow under a picture: its outline, offset, blurred by three box passes and laid
// under it. Pixels are premultiplied B, G, R, A.
#include "model/bitmap.h"
#include <cstdint>
#include <functional>

struct TLXShadowLook {
  int OffsetX = 3, OffsetY = 3;  // device pixels
  int Radius = 3;                // device pixels, at least 1
  TColor Color = 0;              // plain 0x00BBGGRR
  int Intensity = 100;           // percent
};

// A W x H picture whose content is the cw x ch part at (ox, oy); row(y) gives row y (W * 4
// bytes). The shadow is drawn everywhere within W x H, under what is already there.
void LXDrawSoftShadow(int W, int H, int ox, int oy, int cw, int ch, const TLXShadowLook& look,
                      const std::function<uint8_t*(int y)>& row);

// A copy of pic grown by s on both axes, pic centred in it and the shadow under it: an
// lx24RGB bitmap with an alpha channel. False when there is no memory or no picture.
bool LXShadowedCopy(TLXBitmap& pic, int s, const TLXShadowLook& look, TLXBitmap& out);
