#pragma once

// Pictures: BitmapHandle (rows, depth, palette, storage order), the row-size helpers, and
// Pxm_NewBitmap, which makes a zeroed picture of a given size and depth to fill and save.
// A BitmapHandle is a plain object of its owner's: one thread at a time.
#include "host/Bitmap.h"
#include "host/KernelMethods.h"
#include "kernel/NewBitmap.h"
