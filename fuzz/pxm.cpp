// Fuzz target: the portable pixmap reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtPXM)
