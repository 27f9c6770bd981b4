#pragma once

#include <png.h>

namespace PixmoraCli {

// What the PNG reader and writer hand libpng for its errors. libpng reports errors by longjmp:
// only small functions that hold nothing with a destructor call setjmp, so a jump from inside
// libpng skips only libpng's own frames.
struct PngContext {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {}; // libpng's last error message
};

// Error and warning handlers for png_create_*_struct, with a PngContext as the error pointer:
// the error is kept in the context's message and ends in png_longjmp; warnings are dropped.
extern "C" void OnPngError(png_structp png, png_const_charp message);
extern "C" void OnPngWarning(png_structp png, png_const_charp message);

} // namespace PixmoraCli
