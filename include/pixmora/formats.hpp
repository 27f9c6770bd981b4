#pragma once

// The FILEINFO::Format codes: the EPS codec's (16 raster EPS, 63 and 64 a DOS EPS file's TIFF
// and WMF previews, 300 PostScript) and the stand-alone codecs' (1001 TIFF, 1002 WMF,
// 1003 PostScript).
#include "host/FormatCodes.h"
