#include "siblings/pdf/raster/DctSource.h"

#include "siblings/pdf/raster/JpegGuard.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

namespace {

// What libjpeg is handed when the data ends early: an end-of-image marker, as its own file
// source does, so that it finishes with what it has.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

} // namespace

// libjpeg's source manager with the source it serves; `pub` first, so that libjpeg's pointer to
// it is one to the whole.
struct JpegSourceManager {
    jpeg_source_mgr pub{};
    DctSource* self = nullptr;
};

namespace {

DctSource& SelfOf(j_decompress_ptr info) {
    return *reinterpret_cast<JpegSourceManager*>(info->src)->self;
}

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) noexcept {
    SelfOf(info).FillInput();
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) noexcept {
    SelfOf(info).SkipInput(count);
}

void TermSource(j_decompress_ptr) {}

} // namespace

DctSource::DctSource(ByteSource& below, uint64_t maxPixels)
    : input_(below), maxPixels_(maxPixels), jpeg_(new (std::nothrow) PixmoraJpeg{}),
      manager_(std::make_unique<JpegSourceManager>()) {
    if (jpeg_ == nullptr || PixmoraJpegCreate(jpeg_.get()) == 0) {
        Stop(SourceStatus::Damaged);
        return;
    }
    manager_->self = this;
    manager_->pub.init_source = InitSource;
    manager_->pub.fill_input_buffer = FillInputBuffer;
    manager_->pub.skip_input_data = SkipInputData;
    manager_->pub.resync_to_restart = jpeg_resync_to_restart;
    manager_->pub.term_source = TermSource;
    jpeg_->info.src = &manager_->pub;
}

DctSource::~DctSource() {
    if (jpeg_ != nullptr) {
        PixmoraJpegDestroy(jpeg_.get());
    }
}

bool DctSource::FillInput() {
    // libjpeg asks only once the block is used up, and its entropy decoder does not bring the
    // manager's count up to date first: the whole block is gone, whatever the count says.
    jpeg_source_mgr& pub = manager_->pub;
    if (lent_) {
        input_.Consume(input_.Available());
        lent_ = false;
    }
    pub.bytes_in_buffer = 0;
    if (!input_.Refill()) {
        truncated_ = true;
        pub.next_input_byte = kEndOfImage;
        pub.bytes_in_buffer = 2;
        return false;
    }
    pub.next_input_byte = input_.Data();
    pub.bytes_in_buffer = input_.Available();
    lent_ = true;
    return true;
}

void DctSource::SkipInput(long count) {
    jpeg_source_mgr& pub = manager_->pub;
    while (count > 0) {
        if (pub.bytes_in_buffer == 0) {
            FillInput();
            if (truncated_) {
                return;
            }
        }
        const size_t n = std::min(static_cast<size_t>(count), pub.bytes_in_buffer);
        pub.next_input_byte += n;
        pub.bytes_in_buffer -= n;
        count -= static_cast<long>(n);
    }
}

bool DctSource::Begin() {
    begun_ = true;
    jpeg_decompress_struct& info = jpeg_->info;
    if (PixmoraJpegReadHeader(jpeg_.get()) == 0 || truncated_) {
        return false;
    }
    const uint64_t pixels = uint64_t{info.image_width} * info.image_height;
    if (pixels == 0 || pixels > maxPixels_) {
        return false;
    }
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        info.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // As the interpreter does, the samples come out as stored, Adobe marker or not: the
        // writers that store CMYK inverted give the image a Decode array of [1 0 ...] instead.
        info.out_color_space = JCS_CMYK;
        break;
    default:
        return false;
    }
    if (PixmoraJpegStart(jpeg_.get()) == 0) {
        return false;
    }
    row_.resize(size_t{info.output_width} * static_cast<size_t>(info.output_components));
    return true;
}

size_t DctSource::Read(std::span<uint8_t> out) {
    if (!begun_ && !Stopped() && !Begin()) {
        Stop(truncated_ ? SourceStatus::End : SourceStatus::Damaged);
    }
    return PieceSource::Read(out);
}

bool DctSource::NextPiece() {
    const jpeg_decompress_struct& info = jpeg_->info;
    unsigned rows = 0;
    if (info.output_scanline >= info.output_height) {
        Stop(SourceStatus::End);
        return false;
    }
    if (PixmoraJpegReadRow(jpeg_.get(), row_.data(), &rows) == 0) {
        Stop(SourceStatus::Damaged);
        return false;
    }
    if (rows == 0) {
        Stop(SourceStatus::End);
        return false;
    }
    Hold(row_.data(), row_.size());
    return true;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
