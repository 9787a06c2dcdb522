/*
 * Maps pixel formats to printable names and system colour codes to fixed RGB values, with a
 * fallback for unknown input.
 */
#include "lxdefs.h"

const char* LXPixelFormatName(TLXPixelFormat f) {
  static const char* names[LX_PIXELFORMAT_COUNT] = {"lxNull", "lx1g", "lx8p", "lx8g", "lx16g", "lx24RGB",
                                                    "lx32f", "lxCMYK", "lx48RGB", "lxCIELab", "lx32RGB"};
  return (f >= 0 && f < LX_PIXELFORMAT_COUNT) ? names[f] : "?";
}

TColor LXResolveColor(TColor c) {
  // Only a high byte of exactly 0x80 selects the table. Other values just lose that byte, so
  // clNone (0x1FFFFFFF) comes out as white.
  if ((c & 0xFF000000u) != 0x80000000u) return c & 0x00FFFFFFu;
  switch (c & 0xFF) {
    case 5: return 0xFFFFFF;   // clWindow
    case 8: return 0x000000;   // clWindowText
    case 15: return 0xF0F0F0;  // clBtnFace
    case 13: return 0xD77800;  // clHighlight
    case 14: return 0xFFFFFF;  // clHighlightText
    case 16: return 0xA0A0A0;  // clBtnShadow
    case 18: return 0x000000;  // clBtnText
    case 20: return 0xFFFFFF;  // clBtnHighlight
    default: return 0xC0C0C0;
  }
}
