#pragma once

#include <png.h>

namespace Pixmora::Kernel::Codecs {

// What a PNG reader or writer hands libpng for its errors. libpng reports errors by longjmp:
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

// The libpng structures of one read or one write, made with the handlers above and a context
// of their own, destroyed with them.
class PngState {
public:
    enum Direction { Reading, Writing };
    explicit PngState(Direction direction);
    ~PngState();
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;

    bool Ready() const { return context_.png != nullptr && context_.info != nullptr; }
    PngContext& Context() { return context_; }

private:
    Direction direction_;
    PngContext context_;
};

} // namespace Pixmora::Kernel::Codecs
