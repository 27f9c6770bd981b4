#include "siblings/wmf/WmfRender.h"

#include "host/CodecSettings.h"
#include "host/Results.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

// libwmf's own gd image type (its gd device draws with a private copy of gd).
#include <gd.h>

#include <cmath>
#include <cstdlib>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

int32_t ResultOf(wmf_error_t error) {
    switch (error) {
    case wmf_E_None:
        return RESULT_SUCCESS;
    case wmf_E_InsMem:
        return RESULT_NO_MEMORY;
    default:
        return RESULT_FORMAT;
    }
}

// The gd device hands its image over in wmf_gd_image mode and never frees it, and libwmf does not
// export gdImageDestroy: release it here as that function would. Its brush and tile images
// belong to the device, which frees them.
struct GdImageDeleter {
    void operator()(gdImage* image) const {
        if (image == nullptr) {
            return;
        }
        if (image->pixels != nullptr) {
            for (int i = 0; i < image->sy; ++i) {
                std::free(image->pixels[i]);
            }
            std::free(image->pixels);
        }
        if (image->tpixels != nullptr) {
            std::free(image->_tpixels);
            std::free(image->tpixels);
        }
        std::free(image->polyInts);
        std::free(image->style);
        if (image->clip != nullptr) {
            std::free(image->clip->list);
            std::free(image->clip);
        }
        std::free(image);
    }
};
using GdImagePtr = std::unique_ptr<gdImage, GdImageDeleter>;

} // namespace

void WmfDocument::ApiDeleter::operator()(_wmfAPI* api) const {
    wmf_api_destroy(api);
}

WmfDocument::WmfDocument(StreamReader& reader) : reader_(reader) {}

WmfDocument::~WmfDocument() = default;

int32_t WmfDocument::Open(double dpi) {
    int32_t r = ReadWmfHeader(reader_, header_);
    if (r != RESULT_SUCCESS) {
        return r;
    }
    input_ = std::make_unique<WmfInput>(reader_, header_.sizeBytes);

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    // No message of libwmf's reaches stdout or stderr; failures become result codes.
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    const wmf_error_t created = wmf_api_create(&api, flags, &options);
    api_.reset(api);
    if (created != wmf_E_None || api == nullptr) {
        return created == wmf_E_InsMem ? RESULT_NO_MEMORY : RESULT_FORMAT;
    }
    r = ResultOf(wmf_bbuf_input(api, WmfInput::Read, WmfInput::Seek, WmfInput::Tell, input_.get()));
    if (r != RESULT_SUCCESS) {
        return r;
    }
    wmfD_Rect bbox{};
    const wmf_error_t scanned = wmf_scan(api, 0, &bbox);
    input_->Rethrow();
    if (scanned != wmf_E_None) {
        return ResultOf(scanned);
    }
    bbox_[0] = bbox.TL.x;
    bbox_[1] = bbox.TL.y;
    bbox_[2] = bbox.BR.x;
    bbox_[3] = bbox.BR.y;
    if (!(bbox.BR.x > bbox.TL.x) || !(bbox.BR.y > bbox.TL.y)) {
        return RESULT_FORMAT; // nothing drawn, or a box that is not finite
    }
    float unitsWide = 0;
    float unitsHigh = 0;
    if (wmf_size(api, &unitsWide, &unitsHigh) != wmf_E_None || !std::isfinite(unitsWide) ||
        !std::isfinite(unitsHigh) || unitsWide <= 0 || unitsHigh <= 0) {
        return RESULT_FORMAT;
    }
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_display_size(api, &width, &height, dpi, dpi) != wmf_E_None) {
        return RESULT_FORMAT;
    }
    // At least one pixel: a figure smaller than a pixel still shows as one.
    width_ = width == 0 ? 1 : width;
    height_ = height == 0 ? 1 : height;
    if (width_ > INT32_MAX || height_ > INT32_MAX) {
        return RESULT_FORMAT;
    }
    return RESULT_SUCCESS;
}

int32_t WmfDocument::Render(RowDelivery& rows) {
    wmfAPI* api = api_.get();
    if (api == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    const uint64_t pixels = static_cast<uint64_t>(width_) * height_;
    if (pixels > CodecSettings::MaxPixels()) {
        return RESULT_NO_MEMORY;
    }
    int32_t r = rows.Begin(width_, height_, 24, {});
    if (r != RESULT_SUCCESS) {
        return r;
    }
    wmf_gd_t* device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    device->width = width_;
    device->height = height_;
    wmfD_Rect bbox{};
    bbox.TL.x = bbox_[0];
    bbox.TL.y = bbox_[1];
    bbox.BR.x = bbox_[2];
    bbox.BR.y = bbox_[3];
    device->bbox = bbox;

    const wmf_error_t played = wmf_play(api, 0, &bbox);
    // Once the device has handed the image over it is ours, whatever the play answered.
    GdImagePtr image(static_cast<gdImage*>(device->gd_image));
    device->gd_image = nullptr;
    input_->Rethrow();
    if (played != wmf_E_None) {
        return ResultOf(played);
    }
    if (image == nullptr || image->sx != static_cast<int>(width_) ||
        image->sy != static_cast<int>(height_)) {
        return RESULT_FORMAT;
    }
    const int* argb = wmf_gd_image_pixels(image.get());
    if (argb == nullptr) {
        return RESULT_FORMAT;
    }
    for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* out = rows.Row();
        const int* in = argb + static_cast<size_t>(y) * width_;
        for (uint32_t x = 0; x < width_; ++x) {
            out[3 * x] = static_cast<uint8_t>(gdTrueColorGetRed(in[x]));
            out[3 * x + 1] = static_cast<uint8_t>(gdTrueColorGetGreen(in[x]));
            out[3 * x + 2] = static_cast<uint8_t>(gdTrueColorGetBlue(in[x]));
        }
        r = rows.Deliver(y);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }
    return RESULT_SUCCESS;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
