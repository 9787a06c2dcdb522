// Fuzz target: the DICOM reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtDICOM)
