// Fuzz target: the camera raw reader (LibRaw).
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtRAW)
