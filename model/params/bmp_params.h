#pragma once
// I/O parameters of the BMP group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

struct TIOParamsBMP {
};
