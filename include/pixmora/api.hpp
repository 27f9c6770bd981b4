#pragma once

// The convenience API: describe, load and save files (Pxm_FileInfo, Pxm_LoadFile, Pxm_SaveFile),
// from paths or through a redirect set, and the codecs they try (KernelCodecOrder). Each call's
// thread safety and ownership is documented with it.
#include "kernel/Api.h"
