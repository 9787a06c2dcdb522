// Fuzz target: the wireless bitmap reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtWBMP)
