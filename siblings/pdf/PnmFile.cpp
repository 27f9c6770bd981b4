/*
 * Checks that a PPM file has the shape the caller asked for, then passes it on one row at a time
 * through the delivery's own buffer.
 */
#include "siblings/pdf/PnmFile.h"

#include "host/Results.h"
#include "support/ByteReader.h"
#include "support/PnmReader.h"
#include "support/ResultError.h"

namespace Pixmora::Kernel::Codecs::Siblings {

int32_t DeliverPpm(const std::string& path, uint32_t width, uint32_t height, RowDelivery& rows) {
    // The renderer wrote the file: whatever is wrong with it is the renderer's failure.
    try {
        ByteReader in(path);
        PnmReader ppm(in);
        const PnmHeader& header = ppm.Header();
        if (header.type != 6 || header.maxval != 255 || header.width != width ||
            header.height != height) {
            return RESULT_RENDERER;
        }
        // Begin comes after the header check, so a mismatched file never starts a delivery.
        int32_t r = rows.Begin(width, height, 24, {});
        if (r != RESULT_SUCCESS) {
            return r;
        }
        for (uint32_t y = 0; y < height; ++y) {
            ppm.ReadRows(rows.Row(), rows.RowBytes(), 1);
            r = rows.Deliver(y);
            // A result from the delivery ends the loop and is returned as it stands, not turned
            // into the renderer's failure.
            if (r != RESULT_SUCCESS) {
                return r;
            }
        }
        return RESULT_SUCCESS;
    } catch (const ResultError&) {
        return RESULT_RENDERER;
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings
