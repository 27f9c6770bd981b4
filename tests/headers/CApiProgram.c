/* A C99 program of the C API: makes a picture, saves it into memory with colour, loads it back
 * and checks one sample. */
#include <pixmora/pixmora.h>

#include <stdio.h>
#include <string.h>

/* Runs the C API round trip as a chain in which each step needs the result of the one before to be
   PXM_OK, so the first failure skips the rest and keeps its code. The handles start as NULL
   because the release calls at the end run on every path. The exit status is 0 only when the
   samples came back right. */
int main(void) {
    pxm_picture* picture = NULL;
    pxm_picture* back = NULL;
    pxm_options* options = NULL;
    void* data = NULL;
    size_t size = 0;
    int result = pxm_picture_new(3, 2, 24, &picture);
    if (result == PXM_OK) {
        memset(pxm_picture_row_mut(picture, 1), 0x5A, pxm_picture_row_bytes(picture));
        result = pxm_options_new(&options);
    }
    if (result == PXM_OK) {
        result = pxm_options_set_color(options, 1);
    }
    if (result == PXM_OK) {
        result = pxm_save_memory(picture, options, &data, &size);
    }
    if (result == PXM_OK) {
        result = pxm_load_memory(data, size, NULL, &back);
    }
    /* At three bytes a pixel, index 4 is the second sample of the second pixel. Row 0 was never
       filled, so a nonzero value there would reveal swapped rows. */
    if (result == PXM_OK && (pxm_picture_row(back, 1)[4] != 0x5A || pxm_picture_row(back, 0)[4])) {
        fputs("wrong samples\n", stderr);
        result = PXM_ERR_FORMAT;
    }
    if (result != PXM_OK) {
        fprintf(stderr, "%s: %s\n", pxm_error_name(result), pxm_error_message(result));
    }
    pxm_free(data);
    pxm_options_free(options);
    pxm_picture_free(picture);
    pxm_picture_free(back);
    printf("pixmora %s: %s\n", pxm_version(), result == PXM_OK ? "ok" : "failed");
    return result == PXM_OK ? 0 : 1;
}
