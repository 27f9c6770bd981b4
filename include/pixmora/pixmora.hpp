#pragma once

// Everything an application of the Pixmora kernel uses, in C++20. Link libPixmora.Kernel
// (pkg-config pixmora, or CMake's Pixmora::Kernel).
#include "pixmora/api.hpp"
#include "pixmora/bitmap.hpp"
#include "pixmora/call_options.hpp"
#include "pixmora/fileinfo.hpp"
#include "pixmora/formats.hpp"
#include "pixmora/memory.hpp"
#include "pixmora/results.hpp"
#include "pixmora/save_options.hpp"
#include "pixmora/settings.hpp"
#include "pixmora/version.h"
