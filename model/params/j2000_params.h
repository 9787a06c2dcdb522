#pragma once
// I/O parameters of the J2000 group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

struct TIOParamsJ2000 {
};
