/*
 * Keeps libpng's error text, cut to fit the context's buffer, before jumping back to the caller's
 * setjmp.
 */
#include "cli/PngContext.h"

#include <cstdio>

namespace PixmoraCli {

extern "C" void OnPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

} // namespace PixmoraCli
