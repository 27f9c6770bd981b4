/*
 * Writes a bitmap as raw PBM, PGM, PPM or PAM and computes the resulting file size. WritePnm sends
 * the header through stdio, then one of the row writers follows: PBM and black-and-white PAM
 * convert each row and write it through stdio, while the other samples go through RowBatch, which
 * collects rows and passes them to writev. Both routes share PnmOutput, which flushes stdio before
 * it writes directly, so the bytes keep their order. Failed writes throw CliError.
 */
#include "cli/CliError.h"
#include "cli/PnmIo.h"
#include "host/Results.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// Offers two routes to one file: Write goes through stdio's buffer, Gather past it to the
// descriptor. It neither opens nor closes the file.
class PnmOutput {
public:
    PnmOutput(std::FILE* out, const std::string& name) : out_(out), name_(name) {}

    void Write(const void* bytes, size_t count) {
        if (count != 0 && std::fwrite(bytes, 1, count, out_) != count) {
            throw CliError(RESULT_FILE_WRITE, name_,
                           std::string("cannot write: ") + std::strerror(errno));
        }
    }
    void Write(const std::string& text) { Write(text.data(), text.size()); }

    // Writes the pieces in order straight to the file, after what stdio holds.
    void Gather(iovec* pieces, int count) {
        // The header may still sit in stdio's buffer; without the flush it would land after the
        // rows.
        if (std::fflush(out_) != 0) {
            Fail();
        }
        const int fd = ::fileno(out_);
        while (count > 0) {
            const ssize_t n = ::writev(fd, pieces, count);
            if (n < 0 && errno == EINTR) {
                // Interrupted before anything was written, so the same pieces are tried again.
                continue;
            }
            if (n <= 0) {
                Fail();
            }
            // Past the pieces written whole, into the one written in part.
            auto done = static_cast<size_t>(n);
            // writev may stop early. With three pieces of 100 bytes and 150 written, the first is
            // dropped and the second goes on at byte 50 with 50 left. The caller's array is
            // changed on the way, so it must be filled anew for the next call.
            while (count > 0 && done >= pieces->iov_len) {
                done -= pieces->iov_len;
                ++pieces;
                --count;
            }
            if (count > 0) {
                pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + done;
                pieces->iov_len -= done;
            }
        }
    }

private:
    [[noreturn]] void Fail() {
        throw CliError(RESULT_FILE_WRITE, name_,
                       std::string("cannot write: ") + std::strerror(errno));
    }

    std::FILE* out_;
    // A reference, so the caller's string must outlive this object.
    const std::string& name_;
};

// Rows on their way to the file, written a batch at a time with one writev: the bitmap's own
// rows where they already are the file's bytes, without a copy (stdio would copy each into its
// buffer), and rows that need converting in a block of the batch's own.
class RowBatch {
public:
    // A batch holds about 1 MiB, but from 1 to 64 rows: rows of 100000 bytes go 10 at a time, rows
    // of 3000 bytes 64 at a time. The inner max avoids dividing by zero for an empty row.
    RowBatch(PnmOutput& out, size_t rowBytes)
        : out_(out), rowBytes_(rowBytes),
          rows_(
              std::clamp<size_t>((size_t{1} << 20) / std::max<size_t>(rowBytes, 1), 1, kMostRows)),
          block_(rowBytes * rows_) {}
    // Writes nothing: rows added since the last Flush are lost unless the caller flushes.
    ~RowBatch() = default;
    // The pieces can point into block_, so a copy would refer to the memory of the original.
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    // Where the next row may be converted to.
    uint8_t* Slot() { return block_.data() + count_ * rowBytes_; }
    // The next row: the Slot() or the bitmap's stored row, which stays as it is until Flush.
    void Add(const uint8_t* row) {
        // iovec has no const pointer, but writev only reads from it.
        pieces_[count_++] = iovec{const_cast<uint8_t*>(row), rowBytes_};
        if (count_ == rows_) {
            Flush();
        }
    }
    void Flush() {
        // Empty rows must not reach Gather, where writev would return 0 and count as a failure.
        if (count_ > 0 && rowBytes_ > 0) {
            out_.Gather(pieces_.data(), static_cast<int>(count_));
        }
        count_ = 0;
    }

private:
    static constexpr size_t kMostRows = 64;
    PnmOutput& out_;
    size_t rowBytes_;
    // Declared before block_, whose initialiser uses it to size the memory.
    size_t rows_;
    std::vector<uint8_t> block_;
    std::array<iovec, kMostRows> pieces_{};
    size_t count_ = 0;
};

// Packs grey levels into PBM bits: 1 (black) below 128.
void PackThreshold(const uint8_t* grey, int32_t width, uint8_t* out) {
    const auto bytes = static_cast<size_t>((width + 7) / 8);
    // The loop only sets bits, so those of the previous row have to go first; this also leaves the
    // padding at zero.
    std::memset(out, 0, bytes);
    for (int32_t x = 0; x < width; ++x) {
        if (grey[x] < 128) {
            // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
            out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
}

void WritePbm(PnmOutput& out, const BitmapRows& rows) {
    const int32_t width = rows.Width();
    const auto bytes = static_cast<size_t>((width + 7) / 8);
    std::vector<uint8_t> packed(bytes);
    std::vector<uint8_t> grey;
    // A black-and-white bitmap is already packed: only its sense and the padding change.
    const bool direct = rows.Kind() == PixelKind::Bilevel;
    // PBM's 1 is black, so rows in which 1 is white are inverted.
    const uint8_t flip = direct && rows.OneIsWhite() ? 0xFF : 0x00;
    // Keeps the used bits of the last byte: a width of 10 leaves two, giving 0xC0. Without it,
    // inverted padding would reach the file as ones.
    const uint8_t lastMask = width % 8 == 0 ? 0xFF : static_cast<uint8_t>(0xFF00u >> (width % 8));
    if (!direct) {
        grey.resize(static_cast<size_t>(width));
    }
    for (int32_t y = 0; y < rows.Height(); ++y) {
        if (direct) {
            const uint8_t* stored = rows.Stored(y);
            for (size_t i = 0; i < bytes; ++i) {
                packed[i] = static_cast<uint8_t>(stored[i] ^ flip);
            }
            if (bytes != 0) {
                packed[bytes - 1] &= lastMask;
            }
        } else {
            rows.Grey(y, grey.data());
            PackThreshold(grey.data(), width, packed.data());
        }
        out.Write(packed.data(), bytes);
    }
}

void WriteSamples(PnmOutput& out, const BitmapRows& rows, int channels) {
    RowBatch batch(out, static_cast<size_t>(rows.Width()) * static_cast<size_t>(channels));
    for (int32_t y = 0; y < rows.Height(); ++y) {
        // Fetched anew for each row, since Add moves the batch on. The row calls return either
        // this slot, filled, or the bitmap's own row, and Add takes both.
        uint8_t* slot = batch.Slot();
        switch (channels) {
        case 1:
            batch.Add(rows.GreyRow(y, slot));
            break;
        case 3:
            batch.Add(rows.RgbRow(y, slot));
            break;
        default:
            batch.Add(rows.RgbaRow(y, slot));
        }
    }
    // Sends the last, partly filled batch.
    batch.Flush();
}

std::string Size(const BitmapRows& rows) {
    return std::to_string(rows.Width()) + " " + std::to_string(rows.Height()) + "\n";
}

struct PamTuple {
    int depth;
    int maxval;
    const char* type;
};

// The header, the row size and the row writer all take depth and maxval from here, so they agree
// on the layout.
PamTuple PamTupleOf(const BitmapRows& rows) {
    switch (rows.Kind()) {
    case PixelKind::Bilevel:
        return PamTuple{1, 1, "BLACKANDWHITE"};
    case PixelKind::Grey:
        return PamTuple{1, 255, "GRAYSCALE"};
    case PixelKind::FourComponent:
        return PamTuple{4, 255, "RGB_ALPHA"};
    case PixelKind::Colour:
        break;
    }
    return PamTuple{3, 255, "RGB"};
}

void WritePam(PnmOutput& out, const BitmapRows& rows) {
    const PamTuple tuple = PamTupleOf(rows);
    if (tuple.maxval == 1) {
        // PAM's black and white: one byte a sample, 0 black and 1 white.
        std::vector<uint8_t> row(static_cast<size_t>(rows.Width()));
        for (int32_t y = 0; y < rows.Height(); ++y) {
            rows.Grey(y, row.data());
            for (uint8_t& v : row) {
                // PAM's sense is the reverse of PBM's: light levels, from 128 up, become 1.
                v = v >= 128 ? 1 : 0;
            }
            out.Write(row.data(), row.size());
        }
        return;
    }
    WriteSamples(out, rows, tuple.depth);
}

std::string Header(const BitmapRows& rows, PnmType type) {
    switch (type) {
    case PnmType::Pbm:
        return "P4\n" + Size(rows);
    case PnmType::Pgm:
        return "P5\n" + Size(rows) + "255\n";
    case PnmType::Ppm:
        return "P6\n" + Size(rows) + "255\n";
    case PnmType::Pam:
        break;
    }
    const PamTuple tuple = PamTupleOf(rows);
    return "P7\nWIDTH " + std::to_string(rows.Width()) + "\nHEIGHT " +
           std::to_string(rows.Height()) + "\nDEPTH " + std::to_string(tuple.depth) + "\nMAXVAL " +
           std::to_string(tuple.maxval) + "\nTUPLTYPE " + tuple.type + "\nENDHDR\n";
}

// The bytes of one row after the header.
uint64_t RowBytes(const BitmapRows& rows, PnmType type) {
    // Must match what the row writers produce, because PnmFileSize relies on it. Widened first, so
    // that width * 3 cannot overflow 32 bits.
    const auto width = static_cast<uint64_t>(rows.Width());
    switch (type) {
    case PnmType::Pbm:
        return (width + 7) / 8;
    case PnmType::Pgm:
        return width;
    case PnmType::Ppm:
        return width * 3;
    case PnmType::Pam:
        break;
    }
    return width * static_cast<uint64_t>(PamTupleOf(rows).depth);
}

} // namespace

PnmType NaturalPnmType(const BitmapRows& rows) {
    switch (rows.Kind()) {
    case PixelKind::Bilevel:
        return PnmType::Pbm;
    case PixelKind::Grey:
        return PnmType::Pgm;
    case PixelKind::Colour:
        return PnmType::Ppm;
    case PixelKind::FourComponent:
        break;
    }
    return PnmType::Pam;
}

// Builds the real header to measure it. A 640 x 480 PPM has 15 header bytes and 921600 of samples,
// 921615 in all. A negative height counts as no rows.
uint64_t PnmFileSize(const BitmapRows& rows, PnmType type) {
    return Header(rows, type).size() +
           RowBytes(rows, type) * static_cast<uint64_t>(std::max(rows.Height(), 0));
}

void WritePnm(std::FILE* file, const BitmapRows& rows, PnmType type, const std::string& name) {
    PnmOutput out(file, name);
    out.Write(Header(rows, type));
    switch (type) {
    case PnmType::Pbm:
        WritePbm(out, rows);
        break;
    case PnmType::Pgm:
        WriteSamples(out, rows, 1);
        break;
    case PnmType::Ppm:
        WriteSamples(out, rows, 3);
        break;
    case PnmType::Pam:
        WritePam(out, rows);
        break;
    }
}

} // namespace PixmoraCli
