#pragma once

// JPEG streams made and read back by libjpeg itself, for the DCT filter's tests and benchmarks:
// what the decoder under test gives is held to libjpeg's own decoding of the same stream.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace Pixmora::Tests {

// libjpeg's encoding of `width` x `height` pixels of `components` samples in `space`.
inline std::vector<uint8_t> JpegOf(const std::vector<uint8_t>& pixels, int width, int height,
                                   int components, J_COLOR_SPACE space, int quality = 75,
                                   bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) {
        auto row = const_cast<JSAMPROW>(pixels.data() + size_t(y) * size_t(width * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// libjpeg's decoding of `jpeg`, each row handed to `row` in turn; its warnings (a cut stream)
// kept quiet.
inline void LibjpegRows(std::span<const uint8_t> jpeg,
                        const std::function<void(std::span<const uint8_t>)>& row) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    d.err = jpeg_std_error(&e);
    e.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<uint8_t> line(size_t(d.output_width) * size_t(d.output_components));
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = line.data();
        jpeg_read_scanlines(&d, &p, 1);
        row(line);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

// libjpeg's decoding of `jpeg`, every row after the other.
inline std::vector<uint8_t> LibjpegDecoded(std::span<const uint8_t> jpeg) {
    std::vector<uint8_t> out;
    LibjpegRows(jpeg, [&out](std::span<const uint8_t> row) {
        out.insert(out.end(), row.begin(), row.end());
    });
    return out;
}

} // namespace Pixmora::Tests
