// Fuzz target: the CUR reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtCUR)
