#pragma once
// The shared tool runner under the names the layer tests use.
#include "test_files.h"

using lxtest::RunTool;
using lxtest::ToolRun;
