// Fuzz target: the AVI reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtAVI)
