// Fuzz target: the J2K reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtJ2K)
