// Fuzz target: the Photoshop reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtPSD)
