// Fuzz target: the ICO reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtICO)
