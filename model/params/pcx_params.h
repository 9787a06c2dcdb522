#pragma once
// I/O parameters of the PCX group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

struct TIOParamsPCX {
};
