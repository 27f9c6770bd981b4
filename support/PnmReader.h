#pragma once

#include "support/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs {

// What the header of a PNM file says.
struct PnmHeader {
    int type = 0; // the digit of the magic number
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t maxval = 1;
    uint32_t depth = 1; // samples per pixel
};

// Reads a PBM, PGM, PPM (plain or raw, P1 to P6) or PAM (P7) file, maxval up to 65535, in rows as
// a kernel bitmap of Bits() holds them: bilevel as 1 bit (1 = white, so that a palette of black
// then white shows it), grey as 8 bits, colour as 24 bits in R, G, B order, grey with alpha and
// four components as 32 bits; samples scaled to 0-255. Malformed or truncated input raises
// ResultError (RESULT_FORMAT, RESULT_FILE_READ) naming the row where the data ends.
class PnmReader {
public:
    // Reads the header from `in`, which must outlive the reader.
    explicit PnmReader(ByteReader& in);
    ~PnmReader();
    PnmReader(const PnmReader&) = delete;
    PnmReader& operator=(const PnmReader&) = delete;

    const PnmHeader& Header() const { return header_; }
    int32_t Bits() const;
    // The least number of bytes the image data can take: a file shorter than that is refused
    // before anything is allocated for it.
    uint64_t LeastRasterBytes() const;
    // The next `rows` rows into `dest`, `stride` bytes apart (each at least a packed row).
    void ReadRows(uint8_t* dest, size_t stride, uint64_t rows);

private:
    class Parts;
    ByteReader& in_;
    PnmHeader header_;
    std::unique_ptr<Parts> parts_;
};

} // namespace Pixmora::Kernel::Codecs
