// Fuzz target: the BMP reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtBMP)
