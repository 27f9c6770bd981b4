/*
 * Reads an uncompressed RGB TIFF through libtiff and hands its rows to the delivery. The file is
 * opened with its own options, which silence messages and cap single allocations, and its tags are
 * then compared with the one layout accepted. Only after that does the delivery begin, and each
 * scanline is read straight into its row buffer.
 */
#include "siblings/pdf/TiffFile.h"

#include "host/Results.h"

#include <tiffio.h>

#include <cstdarg>
#include <memory>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff's messages go nowhere: a file that is not the page answers RESULT_RENDERER.
int Silent(TIFF*, void*, const char*, const char*, va_list) {
    // Nonzero marks the message as handled, so libtiff's global handler is not called as well.
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// T must be the exact type libtiff stores for the tag, because the value is written through an
// untyped variable argument. An absent tag counts as a mismatch.
template <typename T> bool FieldIs(TIFF* tiff, ttag_t tag, T expected) {
    T value{};
    return TIFFGetField(tiff, tag, &value) == 1 && value == expected;
}

} // namespace

int32_t DeliverTiff(const std::string& path, uint32_t width, uint32_t height, RowDelivery& rows) {
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) {
        return RESULT_NO_MEMORY;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Silent, nullptr);
    // Nothing libtiff allocates for this file needs more than a few rows.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{64} << 20);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(path.c_str(), "r", options.get()));
    if (tiff == nullptr) {
        return RESULT_RENDERER;
    }
    TIFF* t = tiff.get();
    const uint64_t rowBytes = uint64_t{width} * 3;
    if (!FieldIs<uint32_t>(t, TIFFTAG_IMAGEWIDTH, width) ||
        !FieldIs<uint32_t>(t, TIFFTAG_IMAGELENGTH, height) ||
        !FieldIs<uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 8) ||
        !FieldIs<uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL, 3) ||
        !FieldIs<uint16_t>(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) ||
        !FieldIs<uint16_t>(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) || TIFFIsTiled(t) != 0 ||
        static_cast<uint64_t>(TIFFScanlineSize64(t)) != rowBytes) {
        return RESULT_RENDERER;
    }
    // Read with its default, so a file without this tag passes as contiguous.
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG) {
        return RESULT_RENDERER;
    }
    int32_t result = rows.Begin(width, height, 24, {});
    if (result != RESULT_SUCCESS) {
        return result;
    }
    // TIFFReadScanline takes no buffer size, so the row must hold a full scanline: 15 bytes for a
    // width of 5.
    if (rows.RowBytes() < rowBytes) {
        return RESULT_RENDERER;
    }
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(t, rows.Row(), y, 0) != 1) {
            return RESULT_RENDERER;
        }
        result = rows.Deliver(y);
        if (result != RESULT_SUCCESS) {
            return result;
        }
    }
    return result;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
