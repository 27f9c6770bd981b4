#pragma once

// Result codes (RESULT_SUCCESS is 1, RESULT_NOT_RECOGNISED 0, errors negative) and their names
// and messages (ResultName, ResultDescription: static strings, callable from any thread).
#include "host/Results.h"
#include "kernel/ResultNames.h"
