#pragma once

/* libjpeg reports a fatal error by calling error_exit, which must not return. These errors jump
   back to a setjmp the caller's C function made just before it called libjpeg, so that the jump
   crosses only libjpeg's C frames, never a C++ one. Warnings (corrupt data libjpeg gets past)
   are not printed. */

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PixmoraJpegErrors {
    struct jpeg_error_mgr manager; /* first: libjpeg's err pointer is the whole record's */
    jmp_buf jump;
};

/* The error manager to put in a compressor's or decompressor's `err`, before it is created.
   Every function that calls libjpeg then does `if (setjmp(errors->jump) != 0) { failed }`
   first. */
struct jpeg_error_mgr* PixmoraJpegErrorsInstall(struct PixmoraJpegErrors* errors);

#ifdef __cplusplus
}
#endif
