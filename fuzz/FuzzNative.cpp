// The PostScript codec's native path on any bytes: the program reader, then (when it takes the
// page) the raster decoder, as the "PDF" codec's fltLoad runs them. No renderer is started.
//
// Input: the file itself. The reader must end (its bounds), and a plan it gives must be one whose
// shape the decoder states before reading; the decoder must then deliver every row once, in
// order, each of the row size the shape gives, within the fuzzing pixel limit.

#include "fuzz/FuzzSupport.h"
#include "host/Records.h"
#include "host/Results.h"
#include "siblings/pdf/NativeRaster.h"
#include "siblings/pdf/page/DscComments.h"
#include "siblings/pdf/raster/ImageDecoder.h"
#include "support/StreamReader.h"

#include <vector>

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

int Pixmora::Fuzz::RunInput(const uint8_t* data, size_t size) {
    MemoryFileSystem files;
    files.Put("input.eps", std::vector<uint8_t>(data, data + size));
    Pixmora::Fuzz::CheckedRedirects redirects(files);
    KernelStream* stream = redirects.set.Open("input.eps", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    PIXMORA_FUZZ_CHECK(stream != nullptr);
    {
        StreamReader reader(redirects.set, stream);
        Siblings::PostScriptFacts facts;
        Siblings::NativeImage image;
        if (Siblings::ReadPostScriptFacts(reader, facts) == RESULT_SUCCESS &&
            Siblings::ReadNativeImage(reader, facts, image)) {
            // The page: the decoded bands with the white margins around them.
            const auto& shape = image.shape;
            const auto& m = image.margins;
            PIXMORA_FUZZ_CHECK(shape.width > 0 && shape.height > 0);
            PIXMORA_FUZZ_CHECK(uint64_t{shape.width} * shape.height <=
                               Pixmora::Fuzz::FUZZ_MAX_PIXELS);
            PIXMORA_FUZZ_CHECK(uint64_t{m.left} + m.right < shape.width &&
                               uint64_t{m.top} + m.bottom < shape.height);
            const size_t rowBytes =
                (size_t{shape.width - m.left - m.right} * static_cast<size_t>(shape.bits) + 7) / 8;
            uint32_t next = 0;
            bool whole = true;
            for (const auto& band : image.bands) {
                const uint32_t first = next;
                const int32_t r = Siblings::Raster::DecodeImage(
                    band, reader, Pixmora::Fuzz::FUZZ_MAX_PIXELS,
                    [&](uint32_t row, std::span<const uint8_t> bytes) {
                        PIXMORA_FUZZ_CHECK(first + row == next && bytes.size() == rowBytes);
                        ++next;
                        return RESULT_SUCCESS;
                    });
                PIXMORA_FUZZ_CHECK(r == RESULT_SUCCESS || r == RESULT_FORMAT ||
                                   r == RESULT_NO_MEMORY);
                if (r != RESULT_SUCCESS) {
                    whole = false;
                    break;
                }
                Siblings::Raster::DecodedShape bandShape;
                PIXMORA_FUZZ_CHECK(Siblings::Raster::ShapeOf(band, Pixmora::Fuzz::FUZZ_MAX_PIXELS,
                                                             bandShape) == RESULT_SUCCESS);
                PIXMORA_FUZZ_CHECK(next == first + bandShape.height);
            }
            PIXMORA_FUZZ_CHECK(!whole || next + m.top + m.bottom == shape.height);
        }
    }
    PIXMORA_FUZZ_CHECK(redirects.IsOpen(stream) && redirects.OpenStreams() == 1);
    redirects.set.Close(stream);
    return 0;
}
