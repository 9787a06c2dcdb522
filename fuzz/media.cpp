// Fuzz target: the video reader (MPEG, MP4, Matroska), every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtMPEG)
