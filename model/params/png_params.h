#pragma once
// I/O parameters of the PNG group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

struct TIOParamsPNG {
};
