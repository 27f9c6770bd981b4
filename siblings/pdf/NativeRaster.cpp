#include "siblings/pdf/NativeRaster.h"

#include "host/Bitmap.h"
#include "host/CodecSettings.h"
#include "host/KernelMethods.h"
#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingCodec.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/pdf/ImagePlacement.h"
#include "siblings/pdf/program/ProgramReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

using Raster::FilterKind;

namespace {

thread_local std::string lastDecline;

bool Declines(NativeImage& image, std::string reason) {
    image.declineReason = std::move(reason);
    lastDecline = image.declineReason;
    return false;
}

// Copies the `pixels` of a decoded row into the page's row `left` pixels in, over the white
// already there.
void PlaceRow(std::span<const uint8_t> bytes, uint32_t left, uint32_t pixels, int bits,
              RowDelivery& rows) {
    uint8_t* out = rows.Row();
    if (bits != 1) {
        const size_t at = size_t{left} * static_cast<size_t>(bits / 8);
        const size_t n = std::min(bytes.size(), rows.RowBytes() - std::min(at, rows.RowBytes()));
        std::memcpy(out + at, bytes.data(), n);
        return;
    }
    // 1 bit, most significant first: the row's bits shifted to the margin's bit position.
    const size_t total = rows.RowBytes() * 8;
    for (size_t i = 0; i < pixels && i < bytes.size() * 8 && left + i < total; ++i) {
        const size_t to = left + i;
        const bool set = (bytes[i / 8] >> (7 - i % 8)) & 1;
        const auto bit = static_cast<uint8_t>(0x80 >> (to % 8));
        out[to / 8] = set ? (out[to / 8] | bit) : (out[to / 8] & ~bit);
    }
}

// The bitmap's pixels, when the picture can be decoded straight into them: the kernel's own
// callback only stores each row where it lies, and the rows are packed, top row first.
std::span<uint8_t> PictureInPlace(LOADDISPATCH& dispatch) {
    BitmapHandle* bitmap = dispatch.pBitmap;
    if (bitmap == nullptr || !KernelMethods::Pxm_StoresRowsOnly(dispatch.pfnCallback) ||
        !bitmap->HoldsItsRows() || bitmap->ViewPerspective != VIEW_TOP_LEFT ||
        static_cast<uint64_t>(bitmap->BytesPerLine) !=
            PackedRowBytes(bitmap->Width, bitmap->BitsPerPixel)) {
        return {};
    }
    return std::span<uint8_t>(bitmap->Data.data(),
                              static_cast<size_t>(bitmap->BytesPerLine) * bitmap->Height);
}

} // namespace

const std::string& LastNativeDecline() {
    return lastDecline;
}

bool ReadNativeImage(StreamReader& reader, const PostScriptFacts& facts, NativeImage& image) {
    // The program reader's time is the file's render time limit, from now (until the call
    // carries a deadline of its own for the whole file).
    Program::EvaluatorLimits limits;
    const double seconds = CodecSettings::RenderTimeLimitSeconds();
    if (seconds > 0 && seconds < 1e6) {
        limits.deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    }
    limits.mostDpi = MostPictureDpi();
    limits.keepData = CodecSettings::LoadFollows();
    std::string reason;
    if (!Program::ReadImagePlan(reader, facts, image.bands, limits, &reason, &image.margins)) {
        return Declines(image, std::move(reason));
    }
    // A plan the decoder cannot take (or a picture past the limit at its own resolution) is
    // the renderer's, which draws the page at its resolution.
    const uint64_t maxPixels = CodecSettings::MaxPixels();
    uint64_t rows = 0;
    for (const auto& band : image.bands) {
        Raster::DecodedShape shape;
        if (Raster::ShapeOf(band, maxPixels, shape) != RESULT_SUCCESS) {
            return Declines(image, "an image the decoder does not take");
        }
        if (rows == 0) {
            image.shape = shape;
        } else if (shape.width != image.shape.width || shape.bits != image.shape.bits ||
                   shape.palette != image.shape.palette) {
            return Declines(image, "bands of different shapes");
        }
        rows += shape.height;
    }
    const auto& m = image.margins;
    // White around the picture needs a white palette entry, or room for one.
    if (m.Any() && !Raster::ShowsWhite(image.shape)) {
        return Declines(image, "a full palette without white around the image");
    }
    const uint64_t width = uint64_t{image.shape.width} + m.left + m.right;
    const uint64_t height = rows + m.top + m.bottom;
    if (rows == 0 || height > UINT32_MAX || width > UINT32_MAX || height * width > maxPixels) {
        return Declines(image, "a picture past the pixel limit");
    }
    // Data that ends before the first row paints nothing: not a picture to make from the file.
    if (!Raster::RowsArrive(image.bands.front(), reader, maxPixels)) {
        return Declines(image, "the data holds less than one row");
    }
    // An image one sample wide, or turned a quarter, is drawn by the renderer in columns: data
    // that ends early shows none or an unforeseen part of what arrived.
    for (const auto& band : image.bands) {
        if ((band.width == 1 || band.placement.rotation % 180 != 0) &&
            !Raster::RowsArrive(band, reader, maxPixels, band.height)) {
            return Declines(image, "data cut short in an image drawn by columns");
        }
    }
    image.shape.width = static_cast<uint32_t>(width);
    image.shape.height = static_cast<uint32_t>(height);
    lastDecline.clear();
    return true;
}

std::string CompressionOf(const Raster::ImagePlan& plan) {
    if (plan.sources.empty()) {
        return "None";
    }
    bool ascii85 = false;
    const char* compression = nullptr;
    for (const auto& step : plan.sources[0].filters) {
        switch (step.kind) {
        case FilterKind::Flate:
            compression = "Flate";
            break;
        case FilterKind::Dct:
            compression = "DCT";
            break;
        case FilterKind::RunLength:
            compression = "RunLength";
            break;
        case FilterKind::Lzw:
            compression = "LZW";
            break;
        case FilterKind::Ascii85:
            ascii85 = true;
            break;
        case FilterKind::AsciiHex:
            break;
        }
    }
    if (plan.sources[0].kind == Raster::SourceKind::Packets && plan.sources[0].packets.runLength) {
        compression = "RunLength"; // a writer's own run-length packets
    }
    return compression != nullptr ? compression : ascii85 ? "ASCII85" : "None";
}

void DescribeNativeImage(const NativeImage& image, const PostScriptFacts& facts, FILEINFO& info) {
    DescribePicture(info, SIBLING_FORMAT_POSTSCRIPT, image.shape.width, image.shape.height,
                    image.shape.bits, facts.pages > 0 ? facts.pages : 1,
                    CompressionOf(image.bands.front()));
    // The picture's resolution: as its placement paints it, else its pixels over the box it
    // fills, in points (a box of whole points is up to a point larger than the picture).
    const Raster::Placement& placed = image.bands.front().placement;
    if (placed.xResolution > 0 && placed.yResolution > 0) {
        info.XResolution = placed.xResolution;
        info.YResolution = placed.yResolution;
    } else if (facts.hasBox && facts.urx > facts.llx && facts.ury > facts.lly) {
        info.XResolution = image.shape.width * 72.0 / (facts.urx - facts.llx);
        info.YResolution = image.shape.height * 72.0 / (facts.ury - facts.lly);
    }
    const Raster::ImagePlan& plan = image.bands.front();
    switch (plan.mask ? Raster::ColorSpace::Gray : plan.space) {
    case Raster::ColorSpace::Gray:
        info.ColorSpace = COLOR_SPACE_GRAY;
        break;
    case Raster::ColorSpace::Rgb:
        info.ColorSpace = COLOR_SPACE_RGB;
        break;
    case Raster::ColorSpace::Cmyk:
        info.ColorSpace = COLOR_SPACE_CMYK;
        break;
    case Raster::ColorSpace::Indexed:
        info.ColorSpace = COLOR_SPACE_INDEXED;
        break;
    }
}

int32_t LoadNativeImage(const NativeImage& image, StreamReader& reader, LOADDISPATCH& dispatch) {
    const auto& shape = image.shape;
    std::vector<RgbQuad> palette;
    if (shape.bits == 1) {
        palette = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
    } else if (shape.bits == 8) {
        if (shape.palette.empty()) {
            for (int i = 0; i < 256; ++i) {
                const auto v = static_cast<uint8_t>(i);
                palette.push_back(RgbQuad{v, v, v, 0});
            }
        } else {
            for (size_t i = 0; i + 2 < shape.palette.size(); i += 3) {
                palette.push_back(
                    RgbQuad{shape.palette[i + 2], shape.palette[i + 1], shape.palette[i], 0});
            }
            if (shape.unpainted == palette.size()) {
                palette.push_back(RgbQuad{255, 255, 255, 0}); // the page's white
            }
        }
    }
    RowDelivery rows(dispatch);
    int32_t r = rows.Begin(shape.width, shape.height, shape.bits, palette);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    const auto& m = image.margins;
    const auto whiteRow = [&rows, &shape]() {
        std::memset(rows.Row(), shape.unpainted, rows.RowBytes());
    };
    for (uint32_t y = 0; y < m.top; ++y) {
        whiteRow();
        if ((r = rows.Deliver(y)) != RESULT_SUCCESS) {
            return r;
        }
    }
    const uint32_t pixels = shape.width - m.left - m.right;
    const std::span<uint8_t> place =
        image.bands.size() == 1 && !m.Any() ? PictureInPlace(dispatch) : std::span<uint8_t>{};
    uint32_t first = m.top;
    for (const auto& band : image.bands) {
        r = Raster::DecodeImage(
            band, reader, CodecSettings::MaxPixels(),
            [&](uint32_t row, std::span<const uint8_t> bytes) {
                if (!m.Any()) {
                    return rows.Deliver(first + row, bytes);
                }
                whiteRow();
                PlaceRow(bytes, m.left, pixels, shape.bits, rows);
                return rows.Deliver(first + row);
            },
            place);
        if (r != RESULT_SUCCESS) {
            return r;
        }
        // Bands are upright (a band's rows are its delivered rows); one image may be turned.
        first += band.placement.rotation % 180 != 0 ? band.width : band.height;
    }
    for (uint32_t y = first; y < shape.height; ++y) {
        whiteRow();
        if ((r = rows.Deliver(y)) != RESULT_SUCCESS) {
            return r;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
