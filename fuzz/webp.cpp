// Fuzz target: the WebP reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtWEBP)
