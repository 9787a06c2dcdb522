// Fuzz target: the Targa reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtTGA)
