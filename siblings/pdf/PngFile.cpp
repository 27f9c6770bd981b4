#include "siblings/pdf/PngFile.h"

#include "host/Results.h"
#include "support/PngState.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The header; false when it is unreadable or not the 8-bit, non-interlaced picture asked for.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file, uint32_t width, uint32_t height,
                bool alpha) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    // The page is at most what the kernel allows; libpng's own default bound is smaller.
    png_set_user_limits(png, width, height);
    png_read_info(png, info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    return w == width && h == height && depth == 8 && interlace == PNG_INTERLACE_NONE &&
           colourType == (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB) &&
           png_get_rowbytes(png, info) == uint64_t{width} * (alpha ? 4 : 3);
}

// The rows, one at a time into the delivery's buffer. False on a libpng error; `result` holds
// the delivery's result when it ended the load.
bool ReadRows(png_structp png, uint32_t height, RowDelivery& rows, int32_t& result) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, rows.Row(), nullptr);
        result = rows.Deliver(y);
        if (result != RESULT_SUCCESS) {
            return true;
        }
    }
    png_read_end(png, nullptr);
    return true;
}

} // namespace

int32_t DeliverPng(const std::string& path, uint32_t width, uint32_t height, bool alpha,
                   RowDelivery& rows) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        return RESULT_RENDERER;
    }
    PngState state(PngState::Reading);
    if (!state.Ready()) {
        return RESULT_NO_MEMORY;
    }
    PngContext& png = state.Context();
    if (!ReadHeader(png.png, png.info, file.get(), width, height, alpha)) {
        return RESULT_RENDERER;
    }
    int32_t result = rows.Begin(width, height, alpha ? 32 : 24, {});
    if (result != RESULT_SUCCESS) {
        return result;
    }
    if (!ReadRows(png.png, height, rows, result)) {
        return RESULT_RENDERER;
    }
    return result;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
