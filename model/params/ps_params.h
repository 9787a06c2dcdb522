#pragma once
// I/O parameters of the PS group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

struct TIOParamsPS {
};
