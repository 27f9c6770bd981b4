#include "siblings/pdf/program/DataProcedures.h"

#include "siblings/pdf/program/Machine.h"
#include "support/StreamReader.h"

#include <algorithm>
#include <utility>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

using Raster::ImageSource;
using Raster::SourceKind;

// The most data a procedure may compute for one picture (held in memory until it is decoded),
// and the work it may add to the program's budget for each byte of it (a writer's procedure
// charges a few dozen units for a pixel's packet) and for each byte of the file after the image
// operator, where its data is: a small program gets little however large a picture it claims.
constexpr uint64_t kMaxComputedBytes = 16 << 20;
constexpr uint64_t kWorkPerByte = 32;
constexpr uint64_t kWorkPerFileByte = 64;
// A call examined to see what it reads: a procedure that reads a string takes a few dozen units.
constexpr uint64_t kProbeWork = 100000;

// The work budget capped while it lives.
class WorkCap {
public:
    WorkCap(Machine& m, uint64_t units) : m_(m), budget_(m.CapWork(units)) {}
    ~WorkCap() { m_.UncapWork(budget_); }
    WorkCap(const WorkCap&) = delete;
    WorkCap& operator=(const WorkCap&) = delete;

private:
    Machine& m_;
    uint64_t budget_;
};

ImageSource ProbeSource(Machine& m, const Object& source, int depth, SourceReads& stream) {
    ImageSource s;
    // Runs the procedure, reads recorded rather than made: each call must read one string from
    // the same file and leave exactly that string. The first call may set itself up (make its
    // filter once, and say so in a flag); a second call must then change nothing, so that every
    // call after it reads the next string the same way. What the first call defined stays, as
    // it does for the interpreter.
    PictureState& p = m.picture;
    ProbeRead reads[2];
    for (int call = 0; call < 2; ++call) {
        const size_t height = m.stack.size();
        p.probing = true;
        p.probeMayDefine = call == 0;
        p.probeReads.clear();
        const int loops = std::exchange(m.loops, 0); // no `exit` out of the procedure
        {
            const WorkCap cap(m, kProbeWork);
            m.RunProcedure(source, depth + 1);
        }
        m.loops = loops;
        p.probing = false;
        p.probeMayDefine = false;
        if (m.stack.size() != height + 1 || p.probeReads.size() != 1) {
            Decline("a data procedure that does not read one string");
        }
        const Object result = m.Pop();
        const Object& read = p.probeReads[0].string;
        if (result.type != Type::String || result.bytes != read.bytes ||
            result.offset != read.offset || result.length != read.length || read.length == 0) {
            Decline("a data procedure that does not read one string");
        }
        reads[call] = p.probeReads[0];
    }
    const ProbeRead& read = reads[1];
    // A filter made anew at every call would start over at the file's position each time: only
    // one made once, or the file itself, is a stream the decoder can follow.
    const bool filtered = !read.file->filters.empty();
    if (reads[0].hex != read.hex || reads[0].string.length != read.string.length ||
        (filtered ? reads[0].file != read.file : !reads[0].file->filters.empty())) {
        Decline("a data procedure whose calls read differently");
    }
    s.kind = read.hex ? SourceKind::ReadHexString : SourceKind::ReadString;
    s.chunkBytes = static_cast<uint32_t>(read.string.length);
    s.filters = read.file->filters;
    stream.filter = filtered ? read.file : nullptr;
    stream.fills = read.string.bytes;
    return s;
}

// The state a probe may leave behind, put back when the procedure is not one it can follow.
struct Snapshot {
    explicit Snapshot(const Machine& m)
        : stack(m.stack), dicts(m.dicts), gs(m.gs), graphics(m.graphics), loops(m.loops) {}
    void Restore(Machine& m) const {
        PictureState& p = m.picture;
        p.probing = false;
        p.probeMayDefine = false;
        for (auto it = p.probeDefinitions.rbegin(); it != p.probeDefinitions.rend(); ++it) {
            if (it->before) {
                (*it->dict)[it->key] = *it->before;
            } else {
                it->dict->erase(it->key);
            }
        }
        p.probeDefinitions.clear();
        p.probeDefined.clear();
        m.stack = stack;
        m.dicts = dicts;
        m.gs = gs;
        m.graphics = graphics;
        m.loops = loops;
    }
    Objects stack;
    std::vector<std::shared_ptr<Dict>> dicts;
    Graphics gs;
    std::vector<Graphics> graphics;
    int loops;
};

// Calls the procedure until it has answered `need` bytes, as the interpreter calls it, and keeps
// what it answered. The last answer may be longer than what is left: the rest is not used.
ImageSource RunSource(Machine& m, const Object& source, int depth, uint64_t need) {
    if (need == 0 || need > kMaxComputedBytes) {
        Decline("a computed picture too large to run");
    }
    const int64_t end = m.reader.End();
    const uint64_t position = m.text.Position();
    const uint64_t rest = end > 0 && static_cast<uint64_t>(end) > position
                              ? static_cast<uint64_t>(end) - position
                              : 0;
    m.AllowWork(std::min(need * kWorkPerByte, rest * kWorkPerFileByte));
    auto data = std::make_shared<std::vector<uint8_t>>();
    data->reserve(static_cast<size_t>(need));
    PictureState& p = m.picture;
    p.running = true;
    const int loops = std::exchange(m.loops, 0); // no `exit` out of the procedure
    while (data->size() < need) {
        m.Step();
        const size_t height = m.stack.size();
        m.RunProcedure(source, depth + 1);
        if (m.stack.size() != height + 1 || m.stack.back().type != Type::String) {
            Decline("a data procedure that does not answer a string");
        }
        const Object answer = m.Pop();
        if (answer.length == 0) {
            Decline("a data procedure that ends the data early"); // the rest stays unpainted
        }
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(answer.length, need - data->size()));
        m.WorkOnBytes(take);
        data->insert(data->end(), answer.Data(), answer.Data() + take);
    }
    m.loops = loops;
    p.running = false;
    ImageSource s;
    s.kind = SourceKind::Memory;
    s.chunkBytes = 1;
    s.memory = std::move(data);
    return s;
}

} // namespace

ImageSource DataProcedureSource(Machine& m, const Object& procedure, int depth, uint64_t need,
                                bool single, SourceReads& stream) {
    // The state kept aside is copied: charged as the work it is.
    m.Work(m.stack.size() + m.dicts.size() + m.graphics.size());
    const Snapshot before(m);
    m.picture.probeDefinitions.clear();
    m.picture.probeDefined.clear();
    try {
        ImageSource s = ProbeSource(m, procedure, depth, stream);
        m.picture.probeDefinitions.clear();
        m.picture.probeDefined.clear();
        return s;
    } catch (const Declined&) {
        before.Restore(m);
        // Reads after the first band's data are not followed, so only a first band is run.
        if (!single || m.picture.painted) {
            throw;
        }
    }
    stream = SourceReads{};
    return RunSource(m, procedure, depth, need);
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
