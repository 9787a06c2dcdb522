// Fuzz target: the PNG reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtPNG)
