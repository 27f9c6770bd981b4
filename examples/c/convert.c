/* A C program of the installed library: loads IN (any file the codecs read) with PostScript
 * rendering turned off, and saves it to OUT as a colour EPS file with Flate compression.
 *
 *   cc -std=c99 -Wall -Werror -o convert convert.c $(pkg-config --cflags --libs pixmora)
 *   ./convert IN OUT.eps
 */
#include <pixmora/pixmora.h>

#include <stdio.h>

static int report(const char* what, const char* path, int result) {
    fprintf(stderr, "%s: cannot %s: %s (%s)\n", path, what, pxm_error_message(result),
            pxm_error_name(result));
    return result == PXM_ERR_NOT_RECOGNISED ? 1 : 2;
}

int main(int argc, char** argv) {
    pxm_options* options = NULL;
    pxm_picture* picture = NULL;
    int result;
    int status = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN OUT.eps\n", argv[0]);
        return 2;
    }
    result = pxm_options_new(&options);
    if (result != PXM_OK) {
        return report("start", argv[1], result);
    }
    /* For this program's calls only: the process default, which other code of the program may
     * rely on, stays as it is. */
    pxm_options_set_render(options, 0);
    pxm_options_set_color(options, 1);
    pxm_options_set_compression(options, PXM_COMPRESSION_FLATE);

    result = pxm_load_file(argv[1], options, &picture);
    if (result != PXM_OK) {
        status = report("load", argv[1], result);
    } else {
        printf("%s: %s, %d x %d, %d bits, library %s\n", argv[1], pxm_picture_codec(picture),
               pxm_picture_width(picture), pxm_picture_height(picture), pxm_picture_bits(picture),
               pxm_version());
        result = pxm_save_file(picture, argv[2], options);
        if (result != PXM_OK) {
            status = report("save", argv[2], result);
        }
    }
    pxm_picture_free(picture);
    pxm_options_free(options);
    return status;
}
