#include "siblings/pdf/NativeRaster.h"

#include "host/Bitmap.h"
#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/common/RowDelivery.h"
#include "siblings/common/SiblingCodec.h"
#include "siblings/common/SiblingFormats.h"
#include "siblings/pdf/program/ProgramReader.h"

#include <algorithm>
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

} // namespace

const std::string& LastNativeDecline() {
    return lastDecline;
}

bool ReadNativeImage(StreamReader& reader, const PostScriptFacts& facts, NativeImage& image) {
    std::string reason;
    if (!Program::ReadImagePlan(reader, facts, image.bands, &reason)) {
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
    if (rows == 0 || rows > UINT32_MAX || rows * image.shape.width > maxPixels) {
        return Declines(image, "a picture past the pixel limit");
    }
    image.shape.height = static_cast<uint32_t>(rows);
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
        }
    }
    RowDelivery rows(dispatch);
    int32_t r = rows.Begin(shape.width, shape.height, shape.bits, palette);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    uint32_t first = 0;
    for (const auto& band : image.bands) {
        r = Raster::DecodeImage(band, reader, CodecSettings::MaxPixels(),
                                [&rows, first](uint32_t row, std::span<const uint8_t> bytes) {
                                    const size_t n = std::min(bytes.size(), rows.RowBytes());
                                    std::memcpy(rows.Row(), bytes.data(), n);
                                    return rows.Deliver(first + row);
                                });
        if (r != RESULT_SUCCESS) {
            return r;
        }
        first += band.height; // bands are upright: a band's rows are its delivered rows
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
