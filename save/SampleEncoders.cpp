/*
 * Turns rows of samples into the image data of an EPS, as hexadecimal, run-length, Flate or JPEG
 * data. MakeSampleEncoder picks the encoder, and DecodeFilterText gives the PostScript filter that
 * undoes the same choice, so the two must change together. The caller passes the rows in order to
 * Row and then calls Finish once. Output ends in the shared OutputBuffer, whose Ok() must be
 * checked separately, because a short write does not show in the results of Row or Finish.
 */
#include "save/SampleEncoders.h"

#include "format/Ascii85Encode.h"
#include "format/HexEncode.h"
#include "format/RunLengthEncode.h"
#include "host/Results.h"
#include "save/JpegWriter.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace Pixmora::Kernel::Codecs {

namespace {

// Hexadecimal lines of 60 bytes; the rest of a row on a line of its own, as the default layout.
class HexEncoder final : public SampleEncoder {
public:
    explicit HexEncoder(OutputBuffer& out) : out_(out) {}
    int32_t Row(const uint8_t* row, size_t bytes) override {
        constexpr size_t LINE = 60;
        size_t x = 0;
        // A row of 130 bytes gives lines of 60, 60 and 10 bytes; one of 120 gives just two lines.
        // The test at the end lets an empty row still write its CR LF.
        do {
            const size_t take = bytes - x < LINE ? bytes - x : LINE;
            char* line = out_.Reserve(2 * LINE + 2);
            EpsEncodeHex(row + x, take, line);
            line[2 * take] = '\r';
            line[2 * take + 1] = '\n';
            out_.Commit(2 * take + 2);
            x += take;
        } while (x < bytes);
        return RESULT_SUCCESS;
    }
    int32_t Finish() override { return RESULT_SUCCESS; }

private:
    OutputBuffer& out_;
};

// Bytes to ASCII85 text in the output buffer, a piece at a time.
class Ascii85Stage {
public:
    explicit Ascii85Stage(OutputBuffer& out) : out_(out) {}
    // Input is cut into pieces because Reserve can give at most OUTPUT_BUFFER_SIZE, and the text
    // is longer than the bytes it stands for. The room asked for is the worst case of a whole
    // piece; Commit counts what was really produced.
    void Put(const uint8_t* bytes, size_t count) {
        constexpr size_t PIECE = 32 * 1024;
        while (count > 0) {
            const size_t take = count < PIECE ? count : PIECE;
            char* text = out_.Reserve(Ascii85Encoder::MaxOutput(PIECE));
            out_.Commit(encoder_.Encode(bytes, take, text));
            bytes += take;
            count -= take;
        }
    }
    void Finish() {
        char* text = out_.Reserve(Ascii85Encoder::FINISH_MAX);
        out_.Commit(encoder_.Finish(text));
    }

private:
    OutputBuffer& out_;
    Ascii85Encoder encoder_;
};

// Packs each row by itself into buffer_, sized for the worst case of rowBytes, and passes the
// result to the ASCII85 stage. A longer row is refused, since its packed form might not fit.
class RunLengthEncoder final : public SampleEncoder {
public:
    RunLengthEncoder(OutputBuffer& out, size_t rowBytes)
        : a85_(out), capacity_(EpsRunLengthMaxOutput(rowBytes)),
          buffer_(new (std::nothrow) uint8_t[capacity_]) {}
    bool Allocated() const { return buffer_ != nullptr; }
    int32_t Row(const uint8_t* row, size_t bytes) override {
        if (EpsRunLengthMaxOutput(bytes) > capacity_) {
            return RESULT_INVALID_PARAMETER;
        }
        a85_.Put(buffer_.get(), EpsRunLengthEncode(row, bytes, buffer_.get()));
        return RESULT_SUCCESS;
    }
    int32_t Finish() override {
        // The end mark belongs to the run-length data, so it goes through ASCII85 before that
        // stage is finished.
        const uint8_t end = EpsRunLengthEnd;
        a85_.Put(&end, 1);
        a85_.Finish();
        return RESULT_SUCCESS;
    }

private:
    Ascii85Stage a85_;
    size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
};

// zlib's memory through nothrow new, so that running out of it is a result, not an error.
voidpf FlateAlloc(voidpf, uInt items, uInt size) {
    // Widened before multiplying, so that the product is not cut to 32 bits where size_t is
    // larger.
    const size_t bytes = static_cast<size_t>(items) * size;
    return new (std::nothrow) unsigned char[bytes];
}
void FlateFree(voidpf, voidpf address) {
    delete[] static_cast<unsigned char*>(address);
}

// Filters each row as PNG does, then feeds it to one zlib stream that runs over the whole picture.
// bytesPerPixel_ is rounded up, so 3 colours of 8 bits give 3 and a single bit gives 1. Each row
// has one extra byte for the filter type, and previous_ starts as zeros because PNG treats the row
// above the first as zero.
class FlateEncoder final : public SampleEncoder {
public:
    FlateEncoder(OutputBuffer& out, const SampleRows& rows)
        : a85_(out), bytesPerPixel_((rows.colors * rows.bitsPerSample + 7) / 8),
          rowCapacity_(rows.rowBytes + 1), row_(new (std::nothrow) uint8_t[rowCapacity_]),
          previous_(new (std::nothrow) uint8_t[rowCapacity_]()),
          deflated_(new (std::nothrow) uint8_t[DEFLATED_SIZE]) {
        stream_.zalloc = FlateAlloc;
        stream_.zfree = FlateFree;
        stream_.opaque = nullptr;
        // zlib counts its input in uInt: a row longer than that is more than it can be given.
        if (rowCapacity_ <= UINT32_MAX && row_ != nullptr && previous_ != nullptr &&
            deflated_ != nullptr) {
            initialised_ = deflateInit(&stream_, rows.flateLevel) == Z_OK;
        }
    }
    ~FlateEncoder() override {
        if (initialised_) {
            deflateEnd(&stream_);
        }
    }
    // zlib's state keeps a pointer back to stream_, so a copy would not work, and both objects
    // would end the same stream.
    FlateEncoder(const FlateEncoder&) = delete;
    FlateEncoder& operator=(const FlateEncoder&) = delete;
    bool Allocated() const { return initialised_; }

    int32_t Row(const uint8_t* row, size_t bytes) override {
        if (bytes + 1 > rowCapacity_) {
            return RESULT_INVALID_PARAMETER;
        }
        Filter(row, bytes);
        // Z_NO_FLUSH lets zlib hold data back, so a row may produce no output yet. All input is
        // taken before the return, which frees row_ for the next row.
        return Deflate(row_.get(), bytes + 1, Z_NO_FLUSH);
    }
    int32_t Finish() override {
        const int32_t r = Deflate(nullptr, 0, Z_FINISH);
        a85_.Finish();
        return r;
    }

private:
    static constexpr size_t DEFLATED_SIZE = 48 * 1024; // not zlib's 64 KiB, for the tests

    // The PNG filter of the row, its type byte first; the row is kept for the next one's "up".
    void Filter(const uint8_t* row, size_t bytes) {
        uint8_t* out = row_.get();
        out[0] = EPS_FLATE_ROW_FILTER;
        if (EPS_FLATE_ROW_FILTER == 2) {
            const uint8_t* up = previous_.get();
            for (size_t i = 0; i < bytes; ++i) {
                // Differences wrap modulo 256: 3 below 5 is stored as 254, and the decoder gets 5
                // + 254 = 259, which is 3 again.
                out[i + 1] = static_cast<uint8_t>(row[i] - up[i]);
            }
            std::memcpy(previous_.get(), row, bytes);
        } else if (EPS_FLATE_ROW_FILTER == 1) {
            for (size_t i = 0; i < bytes; ++i) {
                const uint8_t left = i >= bytesPerPixel_ ? row[i - bytesPerPixel_] : 0;
                out[i + 1] = static_cast<uint8_t>(row[i] - left);
            }
        } else {
            std::memcpy(out + 1, row, bytes);
        }
    }

    // Runs zlib until it has taken all input and, for Z_FINISH, until it reports the end of the
    // stream. A completely filled output buffer may mean that more is waiting, so the loop goes
    // round again. If nothing was waiting, zlib answers Z_BUF_ERROR with no input left, which is
    // harmless and ends the loop; only with input left over is it a failure.
    int32_t Deflate(const uint8_t* bytes, size_t count, int flush) {
        stream_.next_in = const_cast<Bytef*>(bytes);
        stream_.avail_in = static_cast<uInt>(count);
        for (;;) {
            stream_.next_out = deflated_.get();
            stream_.avail_out = DEFLATED_SIZE;
            const int r = deflate(&stream_, flush);
            if (r == Z_STREAM_ERROR ||
                (r == Z_BUF_ERROR && stream_.avail_out == DEFLATED_SIZE && stream_.avail_in > 0)) {
                return RESULT_NO_MEMORY;
            }
            a85_.Put(deflated_.get(), DEFLATED_SIZE - stream_.avail_out);
            if (flush == Z_FINISH ? r == Z_STREAM_END
                                  : (stream_.avail_in == 0 && stream_.avail_out > 0)) {
                return RESULT_SUCCESS;
            }
        }
    }

    Ascii85Stage a85_;
    size_t bytesPerPixel_;
    size_t rowCapacity_;
    std::unique_ptr<uint8_t[]> row_;
    std::unique_ptr<uint8_t[]> previous_;
    std::unique_ptr<uint8_t[]> deflated_;
    z_stream stream_{};
    bool initialised_ = false;
};

// JPEG by libjpeg: grey, RGB or CMYK samples of 8 bits (1-bit rows widened to 0 and 255).
class DctEncoder final : public SampleEncoder {
public:
    DctEncoder(OutputBuffer& out, const SampleRows& rows)
        : out_(out), a85_(out), binary_(rows.binary), widen_(rows.bitsPerSample == 1),
          columns_(rows.columns),
          wide_(widen_ ? new (std::nothrow) uint8_t[rows.columns + 1] : nullptr),
          writer_(new (std::nothrow) PixmoraJpegWriter{}) {
        // Returning here leaves started_ false, so Made discards the object. The writer was zeroed
        // when allocated, so the destructor's Destroy finds created at 0 and does nothing.
        if (writer_ == nullptr || (widen_ && wide_ == nullptr) || rows.columns == 0 ||
            rows.rows == 0 || rows.columns > EPS_DCT_SIDE_MAX || rows.rows > EPS_DCT_SIDE_MAX) {
            return;
        }
        writer_->put = [](void* context, const unsigned char* bytes, size_t count) {
            auto* self = static_cast<DctEncoder*>(context);
            if (self->binary_) {
                self->out_.Put(bytes, count);
            } else {
                self->a85_.Put(bytes, count);
            }
        };
        // The callback gets this object's address, so the encoder must stay in place; that is why
        // copying is deleted.
        writer_->context = this;
        started_ = PixmoraJpegWriterCreate(writer_.get()) != 0 &&
                   PixmoraJpegWriterStart(writer_.get(), rows.columns, rows.rows,
                                          static_cast<int>(rows.colors), rows.quality) != 0;
    }
    ~DctEncoder() override {
        if (writer_ != nullptr) {
            PixmoraJpegWriterDestroy(writer_.get());
        }
    }
    DctEncoder(const DctEncoder&) = delete;
    DctEncoder& operator=(const DctEncoder&) = delete;
    bool Allocated() const { return started_; }

    int32_t Row(const uint8_t* row, size_t) override {
        if (widen_) {
            for (uint32_t x = 0; x < columns_; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                wide_[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            }
            row = wide_.get();
        }
        return PixmoraJpegWriterRow(writer_.get(), row) != 0 ? RESULT_SUCCESS : RESULT_NO_MEMORY;
    }
    int32_t Finish() override {
        // libjpeg raises an error here if fewer rows arrived than were announced at the start, so
        // Row must have run rows.rows times.
        if (PixmoraJpegWriterFinish(writer_.get()) == 0) {
            return RESULT_NO_MEMORY;
        }
        if (!binary_) {
            a85_.Finish();
        }
        return RESULT_SUCCESS;
    }

private:
    OutputBuffer& out_;
    Ascii85Stage a85_;
    bool binary_;
    bool widen_;
    uint32_t columns_;
    std::unique_ptr<uint8_t[]> wide_;
    std::unique_ptr<PixmoraJpegWriter> writer_; // large (its buffer): on the heap
    bool started_ = false;
};

// Folds a failed allocation of the object and a failed setup inside it into one null result, so
// callers of MakeSampleEncoder have a single case to test.
template <typename Encoder, typename... Args> std::unique_ptr<SampleEncoder> Made(Args&&... args) {
    std::unique_ptr<Encoder> made(new (std::nothrow) Encoder(std::forward<Args>(args)...));
    if (made == nullptr || !made->Allocated()) {
        return nullptr;
    }
    return made;
}

} // namespace

std::unique_ptr<SampleEncoder> MakeSampleEncoder(EpsCompression compression, const SampleRows& rows,
                                                 OutputBuffer& out) {
    switch (compression) {
    case EpsCompression::RunLength:
        return Made<RunLengthEncoder>(out, rows.rowBytes);
    case EpsCompression::Flate:
        return Made<FlateEncoder>(out, rows);
    case EpsCompression::Dct:
        return Made<DctEncoder>(out, rows);
    default: {
        std::unique_ptr<SampleEncoder> hex(new (std::nothrow) HexEncoder(out));
        return hex;
    }
    }
}

// Names only the inner filter, without the ASCII85 layer; hexadecimal data needs none and gives an
// empty string. Flate needs the same SampleRows as the encoder, since the decoder works out the
// row length from it: 100 columns of 3 colours at 8 bits make 300 bytes after each type byte.
// Predictors from 10 up mean PNG filters, so row filter 2 gives 12. JPEG data describes itself,
// hence the empty dictionary.
std::string DecodeFilterText(EpsCompression compression, const SampleRows& rows) {
    switch (compression) {
    case EpsCompression::RunLength:
        return "/RunLengthDecode filter";
    case EpsCompression::Flate:
        return "<< /Predictor " + std::to_string(10 + EPS_FLATE_ROW_FILTER) + " /Colors " +
               std::to_string(rows.colors) + " /BitsPerComponent " +
               std::to_string(rows.bitsPerSample) + " /Columns " + std::to_string(rows.columns) +
               " >> /FlateDecode filter";
    case EpsCompression::Dct:
        return "<< >> /DCTDecode filter";
    default:
        return {};
    }
}

} // namespace Pixmora::Kernel::Codecs
