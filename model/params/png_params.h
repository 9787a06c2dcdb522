#pragma once
// I/O parameters of the PNG group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

enum TIOPNGFilter {
  ioPNG_FILTER_NONE = 0, ioPNG_FILTER_SUB = 1, ioPNG_FILTER_PAETH = 2, ioPNG_FILTER_UP = 3,
  ioPNG_FILTER_AVG = 4, ioPNG_FILTER_ALL = 5
};

struct TIOParamsPNG {
  bool PNG_Interlaced = false;
  TRGB PNG_Background{0, 0, 0};
  TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
  int PNG_Compression = 5;  // zlib level 0..9
  // Text chunks in file order (parallel lists), and the texts the chunk scan did not
  // recognise as metadata, each "keyword=value".
  std::vector<std::string> PNG_TextKeys, PNG_TextValues, PNG_Chunks;
};
