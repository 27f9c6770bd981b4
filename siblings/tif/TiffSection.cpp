#include "siblings/tif/TiffSection.h"

#include "host/CodecSettings.h"
#include "host/Results.h"
#include "siblings/tif/TiffExtent.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// libtiff's largest single allocation: a strip or tile buffer of the largest image the kernel
// accepts, at up to 8 bytes a pixel, and never less than 64 MiB.
uint64_t LibtiffAllocationLimit() {
    const uint64_t pixels = CodecSettings::MaxPixels();
    const uint64_t bytes = pixels > UINT64_MAX / 8 ? UINT64_MAX : pixels * 8;
    return std::max<uint64_t>(bytes, uint64_t{64} << 20);
}

} // namespace

int32_t OpenTiffStream(StreamReader& reader, OpenedTiff& opened) {
    const int64_t end = reader.End();
    if (end < 0) {
        return RESULT_FILE_READ;
    }
    const TiffExtent extent = MeasureTiff(reader, static_cast<uint64_t>(end));
    if (!extent.isTiff) {
        return RESULT_NOT_RECOGNISED;
    }
    if (extent.truncated) {
        // Image data past the end of everything the stream holds: a cut or damaged file, which
        // libtiff would decode in part without a word.
        return RESULT_FORMAT;
    }
    if (extent.length > SIZE_MAX) {
        return RESULT_NO_MEMORY;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(extent.length));
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    } catch (const std::length_error&) {
        return RESULT_NO_MEMORY;
    }
    bytes.resize(reader.ReadAt(0, bytes.data(), bytes.size()));

    opened.bytes = std::make_unique<MemoryTiff>(std::move(bytes));
    opened.tiff = opened.bytes->Open(LibtiffAllocationLimit());
    if (opened.tiff == nullptr) {
        return RESULT_FORMAT;
    }
    return DescribeTiff(opened.tiff.get(), opened.picture);
}

} // namespace Pixmora::Kernel::Codecs::Siblings
