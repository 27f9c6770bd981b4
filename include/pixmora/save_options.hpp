#pragma once

// The EPS writer's options (colour, compression, resolution, TIFF preview), which
// Pxm_SaveFile takes per call.
#include "host/SaveOptions.h"
