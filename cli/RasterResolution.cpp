#include "cli/RasterResolution.h"

#include "host/FormatCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

constexpr size_t HEAD_BYTES = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The box after `comment` at a line's start in `head`: four numbers, upper right above lower left.
bool BoxAfter(std::string_view head, std::string_view comment, double box[4]) {
    for (size_t at = 0; at < head.size();) {
        const size_t end = head.find_first_of("\r\n", at);
        const std::string_view line =
            head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.substr(0, comment.size()) == comment) {
            // Bounded copy, so that strtod stops within it.
            char text[128] = {};
            const std::string_view values = line.substr(comment.size());
            std::memcpy(text, values.data(), std::min(values.size(), sizeof text - 1));
            char* p = text;
            for (int i = 0; i < 4; ++i) {
                char* next = nullptr;
                box[i] = std::strtod(p, &next);
                if (next == p) {
                    return false;
                }
                p = next;
            }
            return box[2] > box[0] && box[3] > box[1];
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return false;
}

} // namespace

bool WantsRasterResolution(const FILEINFO& info) {
    return info.Format == Codecs::EPS_FORMAT_RASTER && info.XResolution <= 0 && info.Width > 0 &&
           info.Height > 0;
}

void AddRasterResolution(const std::string& path, FILEINFO& info) {
    if (!WantsRasterResolution(info)) {
        return;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return;
    }
    std::vector<char> head(HEAD_BYTES);
    const size_t got = std::fread(head.data(), 1, head.size(), file.get());
    AddRasterResolutionOf(std::string_view(head.data(), got), info);
}

void AddRasterResolutionOf(std::string_view bytes, FILEINFO& info) {
    if (!WantsRasterResolution(info)) {
        return;
    }
    const std::string_view text = bytes.substr(0, HEAD_BYTES);
    double box[4] = {};
    if (BoxAfter(text, "%%HiResBoundingBox:", box) || BoxAfter(text, "%%BoundingBox:", box)) {
        info.XResolution = info.Width * 72.0 / (box[2] - box[0]);
        info.YResolution = info.Height * 72.0 / (box[3] - box[1]);
    }
}

} // namespace PixmoraCli
