#pragma once

#include "host/LargeBlock.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

// The image data that finding its end decoded, kept for the decoding of the same reading of the
// file that follows, so that the data is decoded once. A few pictures are kept (the newest, of
// at most 64 MiB in all), and only for a stream the kernel identifies as its reading of a file.
// Each is keyed by the data's first byte and the way it is read (`source`: its kind and
// filters), so that only the same chain of decoders over the same bytes takes it.

// Keeps `count` decoded bytes of the data that `source` reads from `offset` of `reader`'s file.
void KeepDecoded(StreamReader& reader, uint64_t offset, const ImageSource& source, LargeBlock bytes,
                 size_t count);

// The bytes kept now, of every reading (the bands of a picture being described among them).
size_t KeptBytes();

// The bytes kept for the data `source` reads from `offset` of the same reading as `reader`, at
// most `most` of them (their count in `count`), which are then no longer kept; null when there
// are none.
LargeBlock TakeDecoded(StreamReader& reader, uint64_t offset, const ImageSource& source,
                       size_t most, size_t& count);

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
