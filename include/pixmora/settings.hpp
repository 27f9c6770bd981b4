#pragma once

// KernelSettings: the process-wide defaults (rendering on or off, its time limit, resolution and
// memory, MaxRenderers, MaxPixels, the codec directory). Thread-safe; a change applies to calls
// that start after it, on every thread, so set them once at start-up.
#include "kernel/KernelSettings.h"
