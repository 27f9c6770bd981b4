/*
 * Fills in a missing resolution for a raster EPS by dividing its pixel size by the size of its
 * page box in points. The path version reads the head of the file and hands it to the in-memory
 * version, and both first check that the resolution is wanted.
 */
#include "cli/RasterResolution.h"

#include "container/BoundingBoxComments.h"
#include "host/FormatCodes.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;
namespace Container = Pixmora::Kernel::Codecs::Container;

namespace {

constexpr size_t HEAD_BYTES = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool WantsRasterResolution(const FILEINFO& info) {
    return info.Format == Codecs::EPS_FORMAT_RASTER && info.XResolution <= 0 && info.Width > 0 &&
           info.Height > 0;
}

} // namespace

void AddRasterResolution(const std::string& path, FILEINFO& info) {
    // Checked before opening, so files that need nothing cost no read.
    if (!WantsRasterResolution(info)) {
        return;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return;
    }
    std::vector<char> head(HEAD_BYTES);
    // A file shorter than the buffer gives a short read; the view covers only the bytes that
    // arrived.
    const size_t got = std::fread(head.data(), 1, head.size(), file.get());
    AddRasterResolutionOf(std::string_view(head.data(), got), info);
}

void AddRasterResolutionOf(std::string_view bytes, FILEINFO& info) {
    if (!WantsRasterResolution(info)) {
        return;
    }
    const std::string_view text = bytes.substr(0, HEAD_BYTES);
    const std::optional<Container::PointBox> box = Container::ReadPictureBox(text);
    if (box) {
        // A point is 1/72 inch: 600 pixels over a box 144 points wide give 600 * 72 / 144 = 300
        // dpi.
        info.XResolution = info.Width * 72.0 / box->Width();
        info.YResolution = info.Height * 72.0 / box->Height();
    }
}

} // namespace PixmoraCli
