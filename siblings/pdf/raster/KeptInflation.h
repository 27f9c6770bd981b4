#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The image data that finding its end inflated whole, kept for the decoding of the same reading
// of the file that follows, so that the stream is inflated once. One picture is kept at a time
// (the newest, of at most 64 MiB), and only for a stream the kernel identifies as its reading of
// a file.

// Keeps `count` inflated bytes of the Flate stream that starts at `offset` of `reader`'s file.
void KeepInflation(StreamReader& reader, uint64_t offset, std::unique_ptr<uint8_t[]> bytes,
                   size_t count);

// The bytes kept for the stream at `offset` of the same reading as `reader`, at most `most` of
// them (their count in `count`), which are then no longer kept; null when there are none.
std::unique_ptr<uint8_t[]> TakeInflation(StreamReader& reader, uint64_t offset, size_t most,
                                         size_t& count);

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
