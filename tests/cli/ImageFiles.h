#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PixmoraTest {

// The bytes of a string literal, zero bytes included.
template <size_t N> std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

inline std::string Pnm(const std::string& magic, int width, int height, int maxval,
                       const std::vector<uint8_t>& samples) {
    std::string text = magic + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    if (maxval > 0) {
        text += std::to_string(maxval) + "\n";
    }
    text.append(samples.begin(), samples.end());
    return text;
}

inline std::string Pgm(int width, int height, const std::vector<uint8_t>& samples) {
    return Pnm("P5", width, height, 255, samples);
}

// A PAM file of one row of RGBA pixels, four bytes each.
inline std::string RgbaPam(const std::string& samples) {
    return "P7\nWIDTH " + std::to_string(samples.size() / 4) +
           "\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + samples;
}

// A grey picture whose samples differ from row to row and column to column.
inline std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            samples.push_back(static_cast<uint8_t>(x * 7 + y * 31 + (x * y) % 5));
        }
    }
    return samples;
}

// The samples of a PGM or PPM with maxval 255 that the command wrote (a header of three lines).
inline std::vector<uint8_t> PnmSamples(const std::string& file) {
    size_t pos = 0;
    for (int lines = 0; lines < 3 && pos != std::string::npos; ++lines) {
        pos = file.find('\n', pos);
        if (pos != std::string::npos) {
            ++pos;
        }
    }
    if (pos == std::string::npos) {
        return {};
    }
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end());
}

struct PngPicture {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;            // as the file's header says
    int colourType = 0;          // as the file's header says
    std::vector<uint8_t> pixels; // in the format asked for
};

// Reads a PNG file with libpng, its pixels converted to `format` (PNG_FORMAT_GRAY, _RGB, _RGBA).
inline PngPicture ReadPngFile(const std::string& bytes, uint32_t format) {
    PngPicture picture;
    if (bytes.size() < 33) {
        return picture;
    }
    // IHDR follows the signature: length, type, width, height, depth, colour type.
    picture.bitDepth = static_cast<unsigned char>(bytes[24]);
    picture.colourType = static_cast<unsigned char>(bytes[25]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return picture;
    }
    image.format = format;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    picture.ok = true;
    return picture;
}

} // namespace PixmoraTest
