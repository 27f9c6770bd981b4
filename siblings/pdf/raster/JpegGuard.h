#pragma once

/* libjpeg's decompressor under a setjmp of its own (support/JpegErrors.h). Each answers 1 on
   success, 0 on an error. */

#include "support/JpegErrors.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PixmoraJpeg {
    struct jpeg_decompress_struct info;
    struct PixmoraJpegErrors errors;
    int created;
};

/* Sets up the decompressor; the source manager is set by the caller afterwards. */
int PixmoraJpegCreate(struct PixmoraJpeg* jpeg);
int PixmoraJpegReadHeader(struct PixmoraJpeg* jpeg);
int PixmoraJpegStart(struct PixmoraJpeg* jpeg);
/* One scanline into row; *rows gets the count read (0 or 1). */
int PixmoraJpegReadRow(struct PixmoraJpeg* jpeg, JSAMPROW row, unsigned* rows);
void PixmoraJpegDestroy(struct PixmoraJpeg* jpeg);

#ifdef __cplusplus
}
#endif
