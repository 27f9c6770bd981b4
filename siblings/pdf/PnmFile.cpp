#include "siblings/pdf/PnmFile.h"

#include "host/Results.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The next header number, after white space and '#' comments; false when there is none or it
// passes `limit`.
bool HeaderNumber(std::FILE* file, uint32_t limit, uint32_t& value) {
    int c = std::fgetc(file);
    while (c == '#' || (c != EOF && std::isspace(c))) {
        if (c == '#') {
            while (c != EOF && c != '\n' && c != '\r') {
                c = std::fgetc(file);
            }
        }
        c = std::fgetc(file);
    }
    if (c == EOF || !std::isdigit(c)) {
        return false;
    }
    uint64_t number = 0;
    while (c != EOF && std::isdigit(c)) {
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > limit) {
            return false;
        }
        c = std::fgetc(file);
    }
    // One white-space character ends the number (and, after the last one, the header).
    if (c == EOF || !std::isspace(c)) {
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

} // namespace

int32_t DeliverPpm(const std::string& path, uint32_t width, uint32_t height, RowDelivery& rows) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        return RESULT_RENDERER;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t maxValue = 0;
    if (std::fgetc(file.get()) != 'P' || std::fgetc(file.get()) != '6' ||
        !HeaderNumber(file.get(), UINT32_MAX, w) || !HeaderNumber(file.get(), UINT32_MAX, h) ||
        !HeaderNumber(file.get(), 65535, maxValue) || w != width || h != height ||
        maxValue != 255) {
        return RESULT_RENDERER;
    }
    int32_t r = rows.Begin(width, height, 24, {});
    if (r != RESULT_SUCCESS) {
        return r;
    }
    for (uint32_t y = 0; y < height; ++y) {
        if (std::fread(rows.Row(), 1, rows.RowBytes(), file.get()) != rows.RowBytes()) {
            return RESULT_RENDERER;
        }
        r = rows.Deliver(y);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
