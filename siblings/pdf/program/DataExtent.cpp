#include "siblings/pdf/program/DataExtent.h"

#include "host/LargeBlock.h"
#include "siblings/pdf/program/Decline.h"
#include "siblings/pdf/raster/Ascii85Source.h"
#include "siblings/pdf/raster/AsciiHexSource.h"
#include "siblings/pdf/raster/FileSource.h"
#include "siblings/pdf/raster/FlateSource.h"
#include "siblings/pdf/raster/HexText.h"
#include "siblings/pdf/raster/ImageLayout.h"
#include "siblings/pdf/raster/InflatedSource.h"
#include "siblings/pdf/raster/KeptDecoding.h"
#include "siblings/pdf/raster/LzwSource.h"
#include "siblings/pdf/raster/MemorySource.h"
#include "siblings/pdf/raster/PacketSource.h"
#include "siblings/pdf/raster/RunLengthSource.h"
#include "support/StreamReader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

using Raster::FilterKind;
using Raster::ImagePlan;
using Raster::SourceKind;

// The data runs into the end of the stream: the interpreter paints the rows that arrived, and
// the program ends with the data.
struct CutShort {};

// Blocks of the stream read forward grow from the first size to the last, so that the short data
// of one band of a picture costs no more than it holds, and large data is read in few calls.
constexpr size_t kFirstBlock = 4 * 1024;
constexpr size_t kLastBlock = 256 * 1024;

// Reads the stream forward from a position through a block buffer.
class Bytes {
public:
    Bytes(StreamReader& reader, uint64_t position)
        : reader_(reader), position_(position),
          block_(std::make_unique_for_overwrite<uint8_t[]>(kLastBlock)) {}

    // The next byte, or -1 at the end.
    int Get() {
        if (at_ == size_) {
            size_ = reader_.ReadAt(position_, block_.get(), fill_);
            fill_ = std::min(fill_ * 2, kLastBlock);
            at_ = 0;
            if (size_ == 0) {
                return -1;
            }
        }
        ++position_;
        return block_[at_++];
    }
    // Up to `count` bytes straight into `out`.
    size_t Take(uint8_t* out, size_t count) {
        size_t done = 0;
        while (done < count) {
            const int c = Get();
            if (c < 0) {
                break;
            }
            out[done++] = static_cast<uint8_t>(c);
        }
        return done;
    }
    // The next byte; data cut short by the end of the stream ends the search there.
    int Need() {
        const int c = Get();
        if (c < 0) {
            throw CutShort{};
        }
        return c;
    }
    uint64_t Position() const { return position_; }

private:
    StreamReader& reader_;
    uint64_t position_;
    std::unique_ptr<uint8_t[]> block_;
    size_t fill_ = kFirstBlock;
    size_t at_ = 0;
    size_t size_ = 0;
};

bool IsHex(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The stream read a block at a time, for the scans that look at every byte of large data.
template <typename Scan> uint64_t ScanBlocks(StreamReader& reader, uint64_t start, Scan scan) {
    std::unique_ptr<uint8_t[]> block;
    uint64_t position = start;
    size_t fill = kFirstBlock;
    while (true) {
        // The file's bytes where the kernel holds them, else a copy.
        size_t got = 0;
        const uint8_t* data = reader.View(position, fill, got);
        if (data == nullptr) {
            if (block == nullptr) {
                block = std::make_unique_for_overwrite<uint8_t[]>(kLastBlock);
            }
            got = reader.ReadAt(position, block.get(), fill);
            data = block.get();
        }
        fill = std::min(fill * 2, kLastBlock);
        if (got == 0) {
            throw CutShort{};
        }
        // The scan answers how many bytes of the block belong to the data, or SIZE_MAX for all.
        const size_t used = scan(data, got);
        if (used != SIZE_MAX) {
            return position + used;
        }
        position += got;
    }
}

uint64_t AfterHexDigits(StreamReader& reader, uint64_t start, uint64_t digits) {
    uint64_t seen = 0;
    return ScanBlocks(reader, start, [&](const uint8_t* data, size_t size) -> size_t {
        if (digits == 0) {
            return 0;
        }
        // Counting a block whole is the fast case; the block where the count ends is walked.
        if (size <= digits - seen) {
            const size_t count = Raster::CountHexDigits(data, size);
            if (seen + count < digits) {
                seen += count;
                return SIZE_MAX;
            }
        }
        for (size_t i = 0; i < size; ++i) {
            seen += IsHex(data[i]) ? 1 : 0;
            if (seen == digits) {
                return i + 1;
            }
        }
        return SIZE_MAX;
    });
}

// Text that runs into the end of the stream.
constexpr uint64_t kRunsOut = UINT64_MAX;

// Where the run of ASCII85 digits ('!' to 'u') from `i` ends, or a little before: sixteen bytes
// at a time where the machine compares them so.
size_t Ascii85DigitsFrom(const uint8_t* data, size_t i, size_t size) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8('!' - 1);
    const __m128i above = _mm_set1_epi8('u' + 1);
    while (size - i >= 16) {
        // Bytes from 128 up are negative as signed bytes, and so below '!'.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digits));
        if (mask != 0xFFFF) {
            return i + static_cast<size_t>(__builtin_ctz(~mask));
        }
        i += 16;
    }
#endif
    (void)data;
    (void)size;
    return i;
}

// What a hexadecimal or ASCII85 filter's text holds from `start`: the bytes it decodes to and
// the position after its end mark (kRunsOut at the end of the stream); a byte the filter cannot
// take, anywhere before the mark, declines: the interpreter's filter reads ahead of the image
// and stops the program at it.
uint64_t AfterText(StreamReader& reader, uint64_t start, FilterKind kind, uint64_t& bytes) {
    static const auto kClass = [] {
        // 0 white space, 1 a digit, 2 `z`, 3 the end mark's first byte, 4 anything else
        std::array<uint8_t, 256> table{};
        table.fill(4);
        for (const int c : {0, int{'\t'}, int{'\n'}, int{'\f'}, int{'\r'}, int{' '}}) {
            table[static_cast<size_t>(c)] = 0;
        }
        return table;
    }();
    const bool hex = kind == FilterKind::AsciiHex;
    std::array<uint8_t, 256> classes = kClass;
    for (int c = 0; c < 256; ++c) {
        if (hex ? IsHex(c) : (c >= '!' && c <= 'u')) {
            classes[static_cast<size_t>(c)] = 1;
        }
    }
    classes[hex ? '>' : '~'] = 3;
    if (!hex) {
        classes['z'] = 2;
    }
    uint64_t digits = 0; // of the current run (hexadecimal) or group (ASCII85)
    uint64_t whole = 0;  // bytes of the groups already complete
    bool mark = false;   // the block before ended with `~`
    const auto total = [&] {
        return hex ? (digits + 1) / 2 : whole + (digits % 5 == 0 ? 0 : digits % 5 - 1);
    };
    uint64_t end = kRunsOut;
    try {
        end = ScanBlocks(reader, start, [&](const uint8_t* data, size_t size) -> size_t {
            for (size_t i = 0; i < size; ++i) {
                if (mark) {
                    if (data[i] != '>') {
                        Decline("damaged image data");
                    }
                    return i + 1;
                }
                // Digits come in long runs between line ends: counted a run at a time.
                size_t run = hex ? i : Ascii85DigitsFrom(data, i, size);
                while (run < size && classes[data[run]] == 1) {
                    ++run;
                }
                if (run > i) {
                    digits += run - i;
                    if (!hex) {
                        whole += digits / 5 * 4;
                        digits %= 5;
                    }
                    i = run - 1;
                    continue;
                }
                switch (classes[data[i]]) {
                case 0:
                    break;
                case 2:
                    if (digits != 0) {
                        Decline("damaged image data");
                    }
                    whole += 4;
                    break;
                case 3:
                    if (hex) {
                        return i + 1;
                    }
                    mark = true;
                    break;
                default:
                    Decline("damaged image data");
                }
            }
            return SIZE_MAX;
        });
    } catch (const CutShort&) {
    }
    if (!hex && digits % 5 == 1) {
        Decline("damaged image data"); // a last group of one digit
    }
    bytes = total();
    return end;
}

// Data whose end is found by counting (text alone, readhexstring's strings) is decoded here for
// the load only while the picture (all its bands) stays under this size: past it, the fresh
// memory the picture takes twice (here and in the bitmap) costs more than the second pass over
// the text it saves.
constexpr uint64_t kMostDecodedForCounting = uint64_t{16} << 20;

bool DecodeForCounting(uint64_t need) {
    return need <= kMostDecodedForCounting && Raster::KeptBytes() + need <= kMostDecodedForCounting;
}

// The picture's bytes as a decoder that reads `need` of them gets them, for the load that
// follows; empty when not asked for.
class Keeper {
public:
    Keeper(uint64_t need, bool keep)
        : size_(keep && need <= kMost ? static_cast<size_t>(need) : 0) {}
    bool Wanted() const { return size_ > 0; }
    // Where the next decoded bytes go: the rest of the picture, or nothing once it is full.
    std::span<uint8_t> Rest() {
        if (bytes_ == nullptr && size_ > 0) {
            bytes_ = AllocateLargeBlock(size_);
            if (bytes_ == nullptr) {
                throw std::bad_alloc();
            }
        }
        return {bytes_.get() + filled_, size_ - filled_};
    }
    void Filled(size_t count) { filled_ += count; }
    // Damage a decoder would stop at: nothing is kept.
    void Forget() {
        bytes_.reset();
        size_ = 0;
    }
    // The picture decoded in one piece elsewhere (at most the bytes the image takes), kept
    // whether or not it was asked for: that work is done anyway.
    void Adopt(LargeBlock bytes, size_t count) {
        bytes_ = std::move(bytes);
        filled_ = count;
        size_ = count;
    }
    // Kept once the data is known sound as far as the decoder reads it.
    void Keep(StreamReader& reader, uint64_t offset, const Raster::ImageSource& source) {
        if (bytes_ != nullptr) {
            Raster::KeepDecoded(reader, offset, source, std::move(bytes_), filled_);
        }
    }

private:
    // Pictures larger than the shelf takes are decoded again by the load.
    static constexpr uint64_t kMost = uint64_t{64} << 20;
    size_t size_;
    LargeBlock bytes_;
    size_t filled_ = 0;
};

// A decode filter read (its output counted, and past `limit` declined) until it stops at its
// end-of-data mark: the bytes it used. The first bytes go to `keeper` as far as it wants them.
uint64_t Drain(Raster::ByteSource& filter, uint64_t limit, uint64_t& produced,
               Keeper* keeper = nullptr) {
    constexpr size_t kBlock = 64 * 1024;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
    produced = 0;
    while (filter.Status() == Raster::SourceStatus::Ok) {
        std::span<uint8_t> into = keeper != nullptr ? keeper->Rest() : std::span<uint8_t>{};
        if (into.empty()) {
            into = {block.get(), kBlock};
        }
        const size_t got = filter.Read(into);
        if (keeper != nullptr && into.data() != block.get()) {
            keeper->Filled(got);
        }
        produced += got;
        if (produced > limit) {
            Decline("more image data than the image holds");
        }
    }
    if (filter.Status() == Raster::SourceStatus::Damaged) {
        Decline("damaged image data");
    }
    return filter.InputUsed();
}

// The data through one decode filter of the decoder's own over `below`: the data ends after the
// bytes the filter used.
uint64_t ReadThrough(Raster::ByteSource& below, const Raster::FilterStep& step, uint64_t limit,
                     uint64_t& produced, Keeper* keeper = nullptr) {
    std::unique_ptr<Raster::ByteSource> filter;
    switch (step.kind) {
    case FilterKind::RunLength:
        filter = std::make_unique<Raster::RunLengthSource>(below, step.endMark);
        break;
    case FilterKind::Flate:
        filter = std::make_unique<Raster::FlateSource>(below);
        break;
    case FilterKind::Lzw:
        filter = std::make_unique<Raster::LzwSource>(below, step.earlyChange);
        break;
    default:
        Decline();
    }
    return Drain(*filter, limit, produced, keeper);
}

// The bytes of `below` that the filter `step` uses, read until it stops. Where it is the image's
// last filter, without a predictor, `whole` is the bytes the image takes from it: a Flate stream
// is then inflated in one piece where it can be (from `held`, where `below`'s bytes are in
// memory already), and `keeper` gets the picture's bytes.
uint64_t UsedBy(Raster::ByteSource& below, const Raster::FilterStep& step, uint64_t limit,
                uint64_t whole, uint64_t& produced, Keeper& keeper,
                std::span<const uint8_t> held = {}) {
    if (step.kind != FilterKind::Flate || whole == 0) {
        return ReadThrough(below, step, limit, produced, whole != 0 ? &keeper : nullptr);
    }
    Raster::InflatedSource inflating(below, whole, Raster::GatherLimit(whole), {}, held);
    size_t count = 0;
    if (auto bytes = inflating.TakeInflated(count)) {
        produced = count;
        keeper.Adopt(std::move(bytes), count);
        return inflating.InputUsed();
    }
    return Drain(inflating, limit, produced, &keeper);
}

// The text of a hexadecimal or ASCII85 filter from the file at `start`, decoded.
std::unique_ptr<Raster::ByteSource> TextSource(Raster::ByteSource& file, FilterKind kind) {
    if (kind == FilterKind::AsciiHex) {
        return std::make_unique<Raster::AsciiHexSource>(file);
    }
    return std::make_unique<Raster::Ascii85Source>(file);
}

bool Unpredicted(const Raster::FilterStep& step) {
    return step.predictor == 1 || step.kind == FilterKind::RunLength;
}

// The strings a readhexstring procedure fills, `total` bytes in all, for a load that follows: the
// first `need` of them decoded on the way (as the decoder would, every byte not a digit
// skipped) and kept, the rest counted. The position after the last digit, as AfterHexDigits.
uint64_t AfterHexStringsKept(StreamReader& reader, uint64_t start, uint64_t total, uint64_t need,
                             const Raster::ImageSource& source) {
    Keeper keeper(std::min(need, total), DecodeForCounting(need));
    if (!keeper.Wanted()) {
        return AfterHexDigits(reader, start, 2 * total);
    }
    Raster::HexPending pending;
    const uint64_t decoded = ScanBlocks(reader, start, [&](const uint8_t* data, size_t size) {
        const std::span<uint8_t> rest = keeper.Rest();
        const Raster::HexStep step = Raster::DecodeHexText(data, size, rest.data(), rest.size(),
                                                           Raster::HexRule::String, pending);
        keeper.Filled(step.produced);
        if (step.produced < rest.size()) {
            return SIZE_MAX;
        }
        // Full: the decoding may have passed over what follows its last digit.
        size_t end = step.consumed;
        while (end > 0 && !IsHex(data[end - 1])) {
            --end;
        }
        return end;
    });
    const uint64_t end =
        total > need ? AfterHexDigits(reader, decoded, 2 * (total - need)) : decoded;
    keeper.Keep(reader, start, source);
    return end;
}

// pnmtops' run-length records in hexadecimal, up to the one that completes `total` bytes: the
// decoder's chain (hexadecimal strings, then RunLength) read that far, and the hexadecimal
// digits it used counted in the file.
uint64_t AfterHexRunLength(StreamReader& reader, uint64_t start, uint64_t total,
                           uint64_t stringBytes) {
    Raster::FileSource file(reader, start, false);
    Raster::AsciiHexSource hex(file, Raster::HexRule::String);
    std::vector<uint8_t> block(64 * 1024);
    size_t at = 0;
    size_t size = 0;
    uint64_t used = 0; // bytes of records read
    const auto next = [&]() -> int {
        if (at == size) {
            size = hex.Read(block);
            at = 0;
            if (size == 0) {
                // The writer's procedure takes the first byte of a record it did not get.
                Decline("run-length records cut short");
            }
        }
        ++used;
        return block[at++];
    };
    // Each record must fit in what is left of the string it fills (the procedure's getinterval
    // and put stop with a rangecheck past it); a length byte of 128 repeats 129 times.
    uint64_t produced = 0;
    uint64_t inString = 0;
    while (produced < total) {
        const int length = next();
        const uint64_t run = length < 128 ? uint64_t(length) + 1 : 257 - uint64_t(length);
        if (inString + run > stringBytes) {
            Decline("a run-length record past its string");
        }
        for (uint64_t i = 0; i < (length < 128 ? run : 1); ++i) {
            next();
        }
        produced += run;
        inString = (inString + run) % stringBytes;
    }
    return AfterHexDigits(reader, start, 2 * used);
}

// JPEG's segments and entropy-coded data up to the end-of-image marker.
uint64_t AfterJpeg(StreamReader& reader, uint64_t start) {
    Bytes in(reader, start);
    if (in.Get() != 0xFF || in.Get() != 0xD8) {
        Decline();
    }
    bool scanned = false; // a scan has begun
    while (true) {
        int c = in.Need();
        if (c != 0xFF) {
            continue; // entropy-coded data
        }
        do {
            c = in.Need();
        } while (c == 0xFF);
        if (c == 0xD9) {
            return in.Position();
        }
        if (c == 0 || (c >= 0xD0 && c <= 0xD7) || c == 0x01) {
            continue; // a stuffed byte or a restart marker
        }
        // A byte that names no marker, or a frame begun after the scans: the decoder stops
        // there and leaves the rest of the data to the program.
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (c < 0xC0 || (scanned && frame)) {
            Decline("damaged JPEG data");
        }
        scanned = scanned || c == 0xDA;
        const int high = in.Need();
        const int low = in.Need();
        const int length = high * 256 + low;
        if (length < 2) {
            Decline();
        }
        for (int i = 2; i < length; ++i) {
            in.Need();
        }
    }
}

// A packet procedure's packets, up to the one that completes `total` bytes. An index past the
// colour map stops the interpreter with an error: declined.
uint64_t AfterPackets(StreamReader& reader, uint64_t start, uint64_t total,
                      const Raster::PacketRule& rule) {
    Raster::PacketParser parser(rule);
    uint64_t produced = 0;
    return ScanBlocks(reader, start, [&](const uint8_t* data, size_t size) -> size_t {
        size_t at = 0;
        while (produced < total) {
            size_t consumed = 0;
            Raster::Packet packet;
            const auto r = parser.Next(data + at, size - at, consumed, packet);
            at += consumed;
            if (r == Raster::PacketParser::Result::NeedText) {
                return SIZE_MAX;
            }
            if (r == Raster::PacketParser::Result::BadIndex) {
                Decline();
            }
            produced += uint64_t{packet.pixels} * 3;
        }
        return at;
    });
}

// `end` when the stream holds every byte before it.
uint64_t WithinStream(StreamReader& reader, uint64_t end) {
    uint8_t last = 0;
    if (end > 0 && reader.ReadAt(end - 1, &last, 1) != 1) {
        throw CutShort{};
    }
    return end;
}

bool SameFilters(const Raster::ImageSource& a, const Raster::ImageSource& b) {
    if (a.filters.size() != b.filters.size()) {
        return false;
    }
    for (size_t i = 0; i < a.filters.size(); ++i) {
        if (a.filters[i].kind != b.filters[i].kind) {
            return false;
        }
    }
    return true;
}

int Components(const ImagePlan& plan) {
    return plan.mask ? 1 : Raster::ComponentsOf(plan.space);
}

// The end of data read through filters: where the outermost one ends, which is where the
// interpreter's file stands once the data is used up (its filters read to their end marks).
// `need` is the bytes the image takes from the outermost filter's chain. With `keep`, where that
// chain is the decoder's whole chain, its bytes are kept for the load.
uint64_t AfterFilters(const Raster::ImageSource& first, uint64_t start, StreamReader& reader,
                      uint64_t need, bool keep) {
    // What the outermost filter may produce at most for this image: the data itself through
    // the inner filters, which none expands by more than their worst case.
    const uint64_t limit = need * 2 + (1 << 20);
    const auto& outer = first.filters[0];
    const size_t count = first.filters.size();
    switch (outer.kind) {
    case FilterKind::AsciiHex:
    case FilterKind::Ascii85: {
        // Where the text holds more than the image takes, the interpreter's file stands
        // wherever its filter's reading ahead stopped inside the text, and the program goes on
        // from there: not followed.
        uint64_t bytes = 0;
        const uint64_t end = AfterText(reader, start, outer.kind, bytes);
        if (count == 1 && bytes > need) {
            Decline("more image data than the image takes");
        }
        Keeper keeper(need, keep && ((count == 1 && DecodeForCounting(need)) ||
                                     (count == 2 && Unpredicted(first.filters[1]))));
        // The text is decoded only for the load, or to check the filter under it.
        if (count == 1 ? keeper.Wanted() : first.filters[1].kind != FilterKind::Dct) {
            Raster::FileSource file(reader, start, false);
            const auto text = TextSource(file, outer.kind);
            if (count == 1) {
                keeper.Filled(text->Read(keeper.Rest()));
                if (text->Status() == Raster::SourceStatus::Damaged) {
                    keeper.Forget();
                }
            } else {
                // The same for the filter under the text: the text must end where that filter's
                // data does.
                const auto& inner = first.filters[1];
                const bool last = count == 2 && Unpredicted(inner);
                uint64_t produced = 0;
                if (UsedBy(*text, inner, limit, last ? need : 0, produced, keeper) < bytes ||
                    (last && produced > need)) {
                    Decline("more image data than the image takes");
                }
            }
        }
        keeper.Keep(reader, start, first);
        if (end == kRunsOut) {
            throw CutShort{};
        }
        return end;
    }
    case FilterKind::RunLength:
    case FilterKind::Flate:
    case FilterKind::Lzw: {
        uint64_t produced = 0;
        // The image's own bytes straight from one stream: all of them must be there.
        const bool whole = count == 1 && Unpredicted(outer);
        Raster::FileSource file(reader, start, false);
        Keeper keeper(need, whole && keep);
        // A stream straight from the file, inflated from where the kernel holds the file.
        std::span<const uint8_t> held;
        if (whole && outer.kind == FilterKind::Flate) {
            size_t got = 0;
            const uint64_t most = std::min<uint64_t>(Raster::GatherLimit(need), SIZE_MAX);
            if (const uint8_t* bytes = reader.View(start, static_cast<size_t>(most), got)) {
                held = {bytes, got};
            }
        }
        const uint64_t end =
            start + UsedBy(file, outer, limit, whole ? need : 0, produced, keeper, held);
        // LZW data cut short leaves the bytes of its last, partial code in the file, and the
        // program goes on with them.
        if (outer.kind == FilterKind::Lzw && count == 1 && produced < need) {
            Decline("LZW data cut short");
        }
        // More data than the image takes: the interpreter goes on reading the program wherever
        // its filter's reading ahead left the file, not after the data.
        if (whole && produced > need) {
            Decline("more image data than the image takes");
        }
        keeper.Keep(reader, start, first);
        return end;
    }
    case FilterKind::Dct:
        return AfterJpeg(reader, start);
    }
    Decline();
}

uint64_t DataEnd(const ImagePlan& plan, uint64_t start, StreamReader& reader, bool keep);

} // namespace

uint64_t SourceBytes(const ImagePlan& plan) {
    const uint64_t samples = plan.sources.size() > 1 ? 1 : static_cast<uint64_t>(Components(plan));
    const uint64_t rowBits =
        static_cast<uint64_t>(plan.width) * samples * static_cast<uint64_t>(plan.bitsPerComponent);
    return (rowBits + 7) / 8 * plan.height;
}

uint64_t FindDataEnd(const ImagePlan& plan, uint64_t start, StreamReader& reader, bool keep) {
    try {
        return DataEnd(plan, start, reader, keep);
    } catch (const CutShort&) {
        // A packet procedure at the end of the file reads nothing and answers its last packet
        // again, over the rest of the picture: not the rows that arrived.
        if (plan.sources[0].kind == SourceKind::Packets) {
            Decline("packet data cut short");
        }
        return static_cast<uint64_t>(std::max<int64_t>(reader.End(), 0));
    }
}

namespace {

uint64_t DataEnd(const ImagePlan& plan, uint64_t start, StreamReader& reader, bool keep) {
    if (plan.sources.empty()) {
        Decline();
    }
    const uint64_t need = SourceBytes(plan);
    const auto& first = plan.sources[0];
    // Data the program reader computed by running the procedure: its reads moved the file on.
    if (first.kind == SourceKind::Memory) {
        return start;
    }
    if (first.kind == SourceKind::Packets) {
        if (plan.sources.size() != 1) {
            Decline();
        }
        return AfterPackets(reader, start, need, first.packets);
    }
    if (first.kind != SourceKind::File) {
        // The interpreter calls each procedure until its source has its bytes; a string of
        // the last call longer than what is left is read whole.
        uint64_t total = 0;
        for (const auto& s : plan.sources) {
            if (s.chunkBytes == 0 || !SameFilters(s, first)) {
                Decline();
            }
            const uint64_t calls = (need + s.chunkBytes - 1) / s.chunkBytes;
            total += calls * s.chunkBytes;
        }
        // pnmtops' run-length records in hexadecimal, read a string at a time.
        if (first.kind == SourceKind::ReadString && first.filters.size() == 2 &&
            first.filters[0].kind == FilterKind::AsciiHex &&
            first.filters[1].kind == FilterKind::RunLength) {
            return AfterHexRunLength(reader, start, total, first.chunkBytes);
        }
        // Strings read through a filter the procedure made once.
        if (!first.filters.empty()) {
            return AfterFilters(first, start, reader, total, false);
        }
        if (first.kind == SourceKind::ReadHexString) {
            if (keep && plan.sources.size() == 1) {
                return AfterHexStringsKept(reader, start, total, need, first);
            }
            return AfterHexDigits(reader, start, 2 * total);
        }
        return WithinStream(reader, start + total);
    }
    if (first.filters.empty()) {
        return WithinStream(reader, start + need);
    }
    // One source straight from the file: the decoder reads it through these filters alone.
    return AfterFilters(first, start, reader, need, keep && plan.sources.size() == 1);
}

} // namespace

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
