/*
 * Builds the stack of byte sources through which an image's data is decoded, each stage after the
 * first reading from the one pushed just before it. The constructor picks the way in: bytes
 * already in memory, output kept from an earlier decoding, or the file with decoders for its
 * filters and, for some kinds, one more stage on top. The caller reads from the top stage, after
 * asking PlacedInto how much already stands in its own buffer.
 */
#include "siblings/pdf/raster/SourceChain.h"

#include "siblings/pdf/raster/Ascii85Source.h"
#include "siblings/pdf/raster/AsciiHexSource.h"
#include "siblings/pdf/raster/DctSource.h"
#include "siblings/pdf/raster/FileSource.h"
#include "siblings/pdf/raster/FlateSource.h"
#include "siblings/pdf/raster/InflatedSource.h"
#include "siblings/pdf/raster/KeptDecoding.h"
#include "siblings/pdf/raster/LzwSource.h"
#include "siblings/pdf/raster/MemorySource.h"
#include "siblings/pdf/raster/PacketSource.h"
#include "siblings/pdf/raster/PredictorSource.h"
#include "siblings/pdf/raster/RunLengthSource.h"

#include <cstring>

namespace Pixmora::Kernel::Codecs::Siblings::Raster {

SourceChain::SourceChain(StreamReader& reader, const ImagePlan& plan, uint64_t maxPixels,
                         uint64_t wholeBytes, std::span<uint8_t> into) {
    // Every source of a checked plan reads the file the same way: the first one says how.
    const ImageSource& source = plan.sources[0];
    if (source.kind == SourceKind::Memory) {
        stages_.push_back(std::make_unique<MemorySource>(source.memory));
        return;
    }
    // Data decoded while its end was found, by the same chain of filters over the same bytes.
    const bool decodedBefore = source.kind == SourceKind::File ||
                               (source.kind == SourceKind::ReadHexString && source.filters.empty());
    if (wholeBytes > 0 && wholeBytes <= SIZE_MAX && plan.sources.size() == 1 && decodedBefore &&
        !plan.dataFollowsToken) {
        size_t count = 0;
        if (auto kept = TakeDecoded(reader, plan.dataOffset, source,
                                    static_cast<size_t>(wholeBytes), count)) {
            // With the bytes in the caller's buffer, the kept copy is freed and the stage pushed
            // below gets a count of 0, so Top() still has a stage to return but the same bytes are
            // not delivered twice.
            if (into.size() == wholeBytes) {
                std::memcpy(into.data(), kept.get(), count);
                placed_ = count;
                kept.reset();
                count = 0;
            }
            stages_.push_back(std::make_unique<MemorySource>(std::move(kept), count));
            return;
        }
    }
    stages_.push_back(std::make_unique<FileSource>(reader, plan.dataOffset, plan.dataFollowsToken));
    const bool whole = wholeBytes > 0 && plan.sources.size() == 1 &&
                       source.kind == SourceKind::File && !source.filters.empty() &&
                       source.filters.back().kind == FilterKind::Flate &&
                       source.filters.back().predictor == 1;
    for (const FilterStep& step : source.filters) {
        // This refers to the object the unique_ptr owns, so it stays valid when the vector grows
        // and moves its pointers.
        ByteSource& below = *stages_.back();
        // Compared by address, because a filter kind may occur twice: of two Flate steps, the
        // first becomes a FlateSource and only the last an InflatedSource.
        if (whole && &step == &source.filters.back()) {
            auto inflated =
                std::make_unique<InflatedSource>(below, wholeBytes, GatherLimit(wholeBytes), into);
            inflated_ = inflated.get();
            stages_.push_back(std::move(inflated));
            break;
        }
        switch (step.kind) {
        case FilterKind::AsciiHex:
            stages_.push_back(std::make_unique<AsciiHexSource>(below));
            break;
        case FilterKind::Ascii85:
            stages_.push_back(std::make_unique<Ascii85Source>(below));
            break;
        case FilterKind::RunLength:
            stages_.push_back(std::make_unique<RunLengthSource>(below, step.endMark));
            break;
        case FilterKind::Lzw:
            stages_.push_back(std::make_unique<LzwSource>(below, step.earlyChange));
            break;
        case FilterKind::Flate:
            stages_.push_back(std::make_unique<FlateSource>(below));
            break;
        case FilterKind::Dct:
            stages_.push_back(std::make_unique<DctSource>(below, maxPixels));
            break;
        }
        // The predictor works on the decoder's output, so it goes above it: Ascii85 followed by
        // Flate with predictor 12 gives file, Ascii85, Flate and predictor stages, four in all.
        if ((step.kind == FilterKind::Flate || step.kind == FilterKind::Lzw) &&
            step.predictor != 1) {
            ByteSource& coded = *stages_.back();
            stages_.push_back(std::make_unique<PredictorSource>(coded, step));
        }
    }
    if (source.kind == SourceKind::ReadHexString) {
        ByteSource& text = *stages_.back();
        stages_.push_back(std::make_unique<AsciiHexSource>(text, HexRule::String));
    } else if (source.kind == SourceKind::Packets) {
        ByteSource& text = *stages_.back();
        // Multiplied in 64 bits: 40000 x 40000 x 3 is 4,800,000,000, which 32 bits cannot hold.
        stages_.push_back(std::make_unique<PacketSource>(text, source.packets,
                                                         uint64_t{plan.width} * plan.height * 3));
    }
}

std::optional<size_t> SourceChain::PlacedInto() {
    if (placed_) {
        return placed_;
    }
    return inflated_ != nullptr ? inflated_->InflatedInto() : std::nullopt;
}

// The language leaves open the order in which a vector destroys its elements, so the stages are
// popped one by one.
SourceChain::~SourceChain() {
    // Each stage reads the one beneath: the top goes first.
    while (!stages_.empty()) {
        stages_.pop_back();
    }
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Raster
