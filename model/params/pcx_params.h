#pragma once
// I/O parameters of the PCX group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

enum TIOPCXCompression : int { ioPCX_UNCOMPRESSED = 0, ioPCX_RLE = 1 };

struct TIOParamsPCX {
  int PCX_Version = 5;
  TIOPCXCompression PCX_Compression = ioPCX_RLE;
};
