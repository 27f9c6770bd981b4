/*
 * Creates and destroys the libpng structures of one read or one write, with an error handler that
 * keeps libpng's message in the context and jumps.
 */
#include "support/PngState.h"

#include <cstdio>

namespace Pixmora::Kernel::Codecs {

extern "C" void OnPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    // A message longer than 255 bytes is cut, and still ends with a zero.
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

PngState::PngState(Direction direction) : direction_(direction) {
    context_.png =
        direction == Reading
            ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &context_, OnPngError, OnPngWarning)
            : png_create_write_struct(PNG_LIBPNG_VER_STRING, &context_, OnPngError, OnPngWarning);
    // When the info structure cannot be made, png stays set and info null: Ready() answers false
    // and the destructor still frees png.
    if (context_.png != nullptr) {
        context_.info = png_create_info_struct(context_.png);
    }
}

PngState::~PngState() {
    if (context_.png == nullptr) {
        return;
    }
    png_infopp info = context_.info != nullptr ? &context_.info : nullptr;
    if (direction_ == Reading) {
        png_destroy_read_struct(&context_.png, info, nullptr);
    } else {
        png_destroy_write_struct(&context_.png, info);
    }
}

} // namespace Pixmora::Kernel::Codecs
