// Fuzz target: the JP2 reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtJP2)
