// Fuzz target: the GIF reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtGIF)
