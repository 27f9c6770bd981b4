#pragma once

// FILEINFO, what describing a file tells (format code, size, depth, pages), and the load flags
// (LOAD_OPTION_USE_PREVIEW).
#include "host/FileInfo.h"
