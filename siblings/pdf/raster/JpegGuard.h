#pragma once

/* libjpeg reports a fatal error by calling error_exit, which must not return. These C functions
   call libjpeg under a setjmp of their own and error_exit jumps back to it, so that the jump
   crosses only libjpeg's C frames, never a C++ one. Each answers 1 on success, 0 on an error. */

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PixmoraJpeg {
    struct jpeg_decompress_struct info;
    struct jpeg_error_mgr errors;
    jmp_buf jump;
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
