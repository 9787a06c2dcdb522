// Fuzz target: the PCX reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtPCX)
