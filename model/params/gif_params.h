#pragma once
// I/O parameters of the GIF group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

// Disposal method of a frame (what happens to its rectangle before the next frame is drawn).
enum TLXGIFAction : int { ioGIF_None = 0, ioGIF_DontRemove = 1, ioGIF_DrawBackground = 2, ioGIF_RestorePrev = 3 };

struct TIOParamsGIF {
  std::string GIF_Version = "GIF89a";
  int GIF_ImageIndex = 0;
  int GIF_XPos = 0, GIF_YPos = 0;
  int GIF_DelayTime = 0;  // hundredths of a second
  bool GIF_FlagTranspColor = false;
  TRGB GIF_TranspColor{};
  bool GIF_Interlaced = false;
  int GIF_WinWidth = 0, GIF_WinHeight = 0;
  TRGB GIF_Background{};
  int GIF_Ratio = 0;
  std::vector<std::string> GIF_Comments;
  TLXGIFAction GIF_Action = ioGIF_DrawBackground;
  bool GIF_RAWLoad = false;
  int GIF_ImageCount = 0;
  // Repetitions stored in the looping block: 0 = endless, -1 = the file has no looping block.
  // Multi-frame writers take it from the first frame (-1 writes no block).
  int GIF_LoopCount = 0;
};
