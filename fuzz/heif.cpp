// Fuzz target: the HEIF reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtHEIF)
