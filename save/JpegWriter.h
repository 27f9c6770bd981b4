#pragma once

/* libjpeg's compressor under a setjmp of its own (support/JpegErrors.h). Each call answers 1 on
   success, 0 on an error (after which only PixmoraJpegWriterDestroy may be called). The compressed
   bytes go to `put`, a piece at a time; it must not raise an error. */

#include "support/JpegErrors.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PIXMORA_JPEG_WRITER_BUFFER = 16384 };

struct PixmoraJpegWriter {
    struct jpeg_compress_struct info;
    struct PixmoraJpegErrors errors;
    struct jpeg_destination_mgr destination;
    int created;
    void (*put)(void* context, const unsigned char* bytes, size_t count);
    void* context;
    unsigned char buffer[PIXMORA_JPEG_WRITER_BUFFER];
};

int PixmoraJpegWriterCreate(struct PixmoraJpegWriter* writer);
/* Grey (1 component), RGB (3, stored as YCbCr) or CMYK (4, stored as YCCK with the Adobe
   marker); quality 1 to 100. */
int PixmoraJpegWriterStart(struct PixmoraJpegWriter* writer, unsigned width, unsigned height,
                           int components, int quality);
int PixmoraJpegWriterRow(struct PixmoraJpegWriter* writer, const unsigned char* row);
int PixmoraJpegWriterFinish(struct PixmoraJpegWriter* writer);
void PixmoraJpegWriterDestroy(struct PixmoraJpegWriter* writer);

#ifdef __cplusplus
}
#endif
