/*
 * Takes libjpeg's standard error manager and swaps in a long jump for fatal errors and silence for
 * messages.
 */
#include "support/JpegErrors.h"

static void ExitByJump(j_common_ptr info) {
    struct PixmoraJpegErrors* errors = (struct PixmoraJpegErrors*)info->err;
    longjmp(errors->jump, 1);
}

static void Silent(j_common_ptr info) {
    (void)info;
}

struct jpeg_error_mgr* PixmoraJpegErrorsInstall(struct PixmoraJpegErrors* errors) {
    struct jpeg_error_mgr* manager = jpeg_std_error(&errors->manager);
    manager->error_exit = ExitByJump;
    manager->output_message = Silent;
    return manager;
}
