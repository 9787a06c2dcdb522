// Fuzz target: the Windows Media video reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtWMV)
