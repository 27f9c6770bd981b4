/*
 * Wraps five stream operations in lambdas that log each call, may make it fail, and otherwise
 * forward it to an inner set. A call is recorded first, then checked against the known streams
 * where that applies, then tested for the armed fault, and only then handed on; Close differs,
 * releasing the stream before its fault is raised. The length of the recorded call list doubles as
 * the call number, so Arm and ClearCounts restart the numbering by emptying it. The map of open
 * streams outlives both, since the destructor closes what is left in it.
 */
#include "tests/support/CountingRedirects.h"

#include <utility>

namespace Pixmora::Tests {

using Kernel::KernelStream;
using Kernel::Codecs::ACCESS_READ;
using Kernel::Codecs::OPEN_MODE_OPEN;
using Kernel::Codecs::SEEK_FROM_CURRENT;
using Kernel::Codecs::SHARE_READ;

const char* OperationName(Operation operation) {
    switch (operation) {
    case Operation::Open:
        return "Open";
    case Operation::Read:
        return "Read";
    case Operation::Write:
        return "Write";
    case Operation::Seek:
        return "Seek";
    case Operation::Close:
        return "Close";
    }
    return "?";
}

bool CanFail(Operation operation, FaultKind kind) {
    return kind == FaultKind::Throw || operation == Operation::Open ||
           operation == Operation::Read || operation == Operation::Write;
}

namespace {

// Every operation is filled in because the counting lambdas call the inner ones without testing
// for an empty std::function, which would throw std::bad_function_call.
CountingRedirects::Set OpensNothing() {
    CountingRedirects::Set set;
    set.Open = [](const std::string&, int32_t, int32_t, int32_t) -> KernelStream* {
        return nullptr;
    };
    set.Read = [](KernelStream*, uint8_t*, int32_t) -> uint32_t { return 0; };
    set.Write = [](KernelStream*, const uint8_t*, int32_t) -> uint32_t { return 0; };
    set.Seek = [](KernelStream*, int64_t, int32_t) -> int64_t { return -1; };
    set.Close = [](KernelStream*) {};
    return set;
}

} // namespace

CountingRedirects::CountingRedirects() : CountingRedirects(OpensNothing()) {}

CountingRedirects::CountingRedirects(Set inner) : inner_(std::move(inner)) {
    set.Open = [this](const std::string& name, int32_t mode, int32_t access,
                      int32_t share) -> KernelStream* {
        ++counts_.open;
        OperationCall& call = Record(Operation::Open);
        call.name = name;
        call.mode = mode;
        call.access = access;
        call.share = share;
        if (log != nullptr) {
            log->push_back("open");
        }
        // Faults is asked first, so an armed Open is marked and can throw even while failOpen is
        // on. Either way the inner Open is not reached and no stream is tracked.
        if (Faults(Operation::Open) || failOpen) {
            return nullptr;
        }
        KernelStream* stream = inner_.Open(name, mode, access, share);
        if (stream != nullptr) {
            ++counts_.streamsOpened;
            ++counts_.opensByName[name];
            counts_.openStreams[stream] = name;
        }
        return stream;
    };
    set.Read = [this](KernelStream* stream, uint8_t* buffer, int32_t count) -> uint32_t {
        ++counts_.read;
        counts_.readCounts.push_back(count);
        Record(Operation::Read).count = count;
        if (!Known(stream, "Read of a stream the set did not give out")) {
            return 0;
        }
        if (Faults(Operation::Read)) {
            // Half the request still goes through: 7 bytes asked become 3, while a request of 1
            // gives 0 without reaching the inner Read.
            return count > 1 ? inner_.Read(stream, buffer, count / 2) : 0;
        }
        return inner_.Read(stream, buffer, count);
    };
    set.Write = [this](KernelStream* stream, const uint8_t* buffer, int32_t count) -> uint32_t {
        ++counts_.write;
        OperationCall& call = Record(Operation::Write);
        call.count = count;
        if (buffer != nullptr && count > 0) {
            call.bytes.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
        }
        // The index advances before the stream check, so a rejected or faulted write uses one up
        // too.
        const size_t index = static_cast<size_t>(writeIndex_++);
        if (!Known(stream, "Write to a stream the set did not give out")) {
            return 0;
        }
        if (Faults(Operation::Write)) {
            return count > 1 ? inner_.Write(stream, buffer, count / 2) : 0;
        }
        if (shortWrite && count > 0 && shortWrite(index, call.bytes)) {
            return inner_.Write(stream, buffer, count - 1);
        }
        return inner_.Write(stream, buffer, count);
    };
    set.Seek = [this](KernelStream* stream, int64_t offset, int32_t origin) -> int64_t {
        ++counts_.seek;
        counts_.seeks.push_back({offset, origin});
        Record(Operation::Seek);
        if (!Known(stream, "Seek of a stream the set did not give out")) {
            return -1;
        }
        // The result can be dropped: a Seek cannot refuse, so this either throws before the inner
        // Seek runs or does nothing.
        Faults(Operation::Seek);
        return inner_.Seek(stream, offset, origin);
    };
    set.Close = [this](KernelStream* stream) {
        ++counts_.close;
        Record(Operation::Close);
        if (log != nullptr) {
            log->push_back("close");
        }
        auto it = counts_.openStreams.find(stream);
        if (it == counts_.openStreams.end()) {
            ++counts_.strayClose; // not passed on: a second close would free the stream twice
            if (onMisuse) {
                onMisuse("Close of a stream the set did not give out or closed already");
            }
            return;
        }
        // The name is read before erase invalidates the iterator, and the entry goes before the
        // inner Close, so the destructor cannot close this stream again even if that call throws.
        ++counts_.closesByName[it->second];
        counts_.openStreams.erase(it);
        // A close that reports an error has still released the stream, as a file whose last
        // write failed is closed all the same.
        inner_.Close(stream);
        Faults(Operation::Close);
    };
    // Each lambda has its own closure type, and its type_info lasts as long as the program, so
    // these pointers stay good after a test replaces an operation in set.
    types_[0] = &set.Open.target_type();
    types_[1] = &set.Read.target_type();
    types_[2] = &set.Write.target_type();
    types_[3] = &set.Seek.target_type();
    types_[4] = &set.Close.target_type();
}

// Goes straight to the inner Close, so these releases are neither counted nor logged and cannot
// hit an armed fault.
CountingRedirects::~CountingRedirects() {
    for (auto& [stream, name] : counts_.openStreams) {
        inner_.Close(stream);
    }
}

// The reference points into a growing vector and holds only until the next Record.
OperationCall& CountingRedirects::Record(Operation operation) {
    OperationCall& call = counts_.calls.emplace_back();
    call.operation = operation;
    return call;
}

// Must follow Record for the same call, since the size of calls is then that call's 1-based
// number. After Arm(3, Refuse) the third call is tested; if it is a Seek, CanFail says no, nothing
// fails and fired_ stays false.
bool CountingRedirects::Faults(Operation operation) {
    if (armed_ == 0 || counts_.calls.size() != armed_ || !CanFail(operation, kind_)) {
        return false;
    }
    counts_.calls.back().faulted = true;
    fired_ = true;
    if (kind_ == FaultKind::Throw) {
        throw InjectedFault(std::string("injected fault in ") + OperationName(operation));
    }
    return true;
}

// A null stream passes even with knownStreamsOnly, which lets Probe call Read, Write and Seek
// without reporting a misuse.
bool CountingRedirects::Known(KernelStream* stream, const char* what) {
    if (!knownStreamsOnly || stream == nullptr || IsOpen(stream)) {
        return true;
    }
    if (onMisuse) {
        onMisuse(what);
    }
    return false;
}

void CountingRedirects::ClearCounts() {
    Counts cleared;
    cleared.openStreams = std::move(counts_.openStreams);
    counts_ = std::move(cleared);
    writeIndex_ = 0;
}

std::vector<OperationCall> CountingRedirects::OpenCalls() const {
    std::vector<OperationCall> opens;
    for (const OperationCall& call : counts_.calls) {
        if (call.operation == Operation::Open) {
            opens.push_back(call);
        }
    }
    return opens;
}

// These are the names asked for, including Opens that gave no stream, unlike opensByName.
std::vector<std::string> CountingRedirects::OpenedNames() const {
    std::vector<std::string> names;
    for (const OperationCall& call : OpenCalls()) {
        names.push_back(call.name);
    }
    return names;
}

std::vector<std::string> CountingRedirects::Writes() const {
    std::vector<std::string> writes;
    for (const OperationCall& call : counts_.calls) {
        if (call.operation == Operation::Write) {
            writes.push_back(call.bytes);
        }
    }
    return writes;
}

// Only the call list is emptied; the per-operation totals and the write index run on.
void CountingRedirects::Arm(size_t k, FaultKind kind) {
    counts_.calls.clear();
    armed_ = k;
    kind_ = kind;
    fired_ = false;
}

// Compares each counter with its value before the call; an operation that does not lead back to
// this object leaves it unchanged. Close is tried only when Open gave no stream, otherwise
// own.close stays false.
OwnOperations CountingRedirects::Probe(Set& target) {
    const Counts before = counts_;
    const int writeIndex = writeIndex_;
    OwnOperations own;
    KernelStream* opened =
        target.Open("/nonexistent/probe", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    own.open = counts_.open == before.open + 1;
    uint8_t byte = 0;
    target.Read(nullptr, &byte, 0);
    own.read = counts_.read == before.read + 1;
    target.Write(nullptr, &byte, 0);
    own.write = counts_.write == before.write + 1;
    target.Seek(nullptr, 0, SEEK_FROM_CURRENT);
    own.seek = counts_.seek == before.seek + 1;
    if (opened == nullptr) {
        // A stray close of no stream, which tells onMisuse nothing useful: it is put back below.
        const auto misuse = std::move(onMisuse);
        onMisuse = nullptr;
        target.Close(nullptr);
        onMisuse = misuse;
        own.close = counts_.close == before.close + 1;
    }
    counts_ = before;
    writeIndex_ = writeIndex;
    return own;
}

// All CountingRedirects share these closure types, so another object's operations match here as
// well; Probe tells them apart by its counters.
bool CountingRedirects::HoldsOwnOperations() const {
    return set.Open.target_type() == *types_[0] && set.Read.target_type() == *types_[1] &&
           set.Write.target_type() == *types_[2] && set.Seek.target_type() == *types_[3] &&
           set.Close.target_type() == *types_[4];
}

} // namespace Pixmora::Tests
