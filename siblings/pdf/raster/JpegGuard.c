/*
 * Wraps the libjpeg calls that can raise an error in functions that arm setjmp afresh, because a
 * jump buffer is dead once the function that set it returns; an error lands back there and becomes
 * 0.
 */
#include "siblings/pdf/raster/JpegGuard.h"

int PixmoraJpegCreate(struct PixmoraJpeg* jpeg) {
    jpeg->info.err = PixmoraJpegErrorsInstall(&jpeg->errors);
    if (setjmp(jpeg->errors.jump) != 0) {
        return 0;
    }
    jpeg_create_decompress(&jpeg->info);
    jpeg->info.client_data = jpeg;
    /* Set only once creation has succeeded and not cleared on failure, so the caller passes it in
       as 0 for PixmoraJpegDestroy to skip. */
    jpeg->created = 1;
    return 1;
}

int PixmoraJpegReadHeader(struct PixmoraJpeg* jpeg) {
    if (setjmp(jpeg->errors.jump) != 0) {
        return 0;
    }
    return jpeg_read_header(&jpeg->info, TRUE) == JPEG_HEADER_OK;
}

int PixmoraJpegStart(struct PixmoraJpeg* jpeg) {
    if (setjmp(jpeg->errors.jump) != 0) {
        return 0;
    }
    return jpeg_start_decompress(&jpeg->info) ? 1 : 0;
}

int PixmoraJpegReadRow(struct PixmoraJpeg* jpeg, JSAMPROW row, unsigned* rows) {
    JSAMPROW rowList[1];
    rowList[0] = row;
    *rows = 0;
    if (setjmp(jpeg->errors.jump) != 0) {
        return 0;
    }
    *rows = jpeg_read_scanlines(&jpeg->info, rowList, 1);
    return 1;
}

void PixmoraJpegDestroy(struct PixmoraJpeg* jpeg) {
    if (jpeg->created) {
        /* jpeg_destroy only frees memory and cannot fail. */
        jpeg_destroy_decompress(&jpeg->info);
        jpeg->created = 0;
    }
}
