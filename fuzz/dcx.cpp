// Fuzz target: the DCX reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtDCX)
