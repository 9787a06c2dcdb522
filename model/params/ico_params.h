#pragma once
// I/O parameters of the icon and cursor group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <array>
#include <string>
#include <vector>

enum TIOICOFormat : int { lxifICO = 0, lxifPNG = 1 };

struct TIOICOSize { int Width = 0, Height = 0; };

constexpr int LX_ICO_MAXSIZES = 32;

struct TIOParamsICO {
  int ICO_ImageIndex = 0;
  TRGB ICO_Background{255, 255, 255};
  TIOICOFormat ICO_Format = lxifICO;
  std::array<TIOICOSize, LX_ICO_MAXSIZES> ICO_Sizes{};
  std::array<int, LX_ICO_MAXSIZES> ICO_BitCount{8};
  int CUR_ImageIndex = 0;
  int CUR_XHotSpot = 0, CUR_YHotSpot = 0;
  TRGB CUR_Background{255, 255, 255};
};
