#pragma once
// I/O parameters of the JPEG group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

struct TIOParamsJPEG {
};
