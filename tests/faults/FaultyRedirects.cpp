/*
 * Wraps each operation of the inner set in a lambda that first records the call and then asks
 * Faults whether this is the one to break. That order matters, because Faults takes the length of
 * calls_ as the number of the current call. Open and Close also keep open_ up to date, which is
 * how leaks and stray closes are noticed. The lambdas hold `this`, so `set` must not be used after
 * the object is gone.
 */
#include "tests/faults/FaultyRedirects.h"

#include <algorithm>

namespace Pixmora::Tests {

using Kernel::KernelStream;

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

// Faults asks this too, so arming Refuse on a Seek or Close leaves the call to succeed and Fired()
// false.
bool CanFail(Operation operation, FaultKind kind) {
    return kind == FaultKind::Throw || operation == Operation::Open ||
           operation == Operation::Read || operation == Operation::Write;
}

FaultyRedirects::FaultyRedirects(Set inner) : inner_(std::move(inner)) {
    set.Open = [this](const std::string& name, int32_t mode, int32_t access,
                      int32_t share) -> KernelStream* {
        OperationCall& call = Record(Operation::Open);
        call.name = name;
        if (Faults(Operation::Open)) {
            return nullptr;
        }
        KernelStream* stream = inner_.Open(name, mode, access, share);
        if (stream != nullptr) {
            open_.insert(stream);
        }
        return stream;
    };
    set.Read = [this](KernelStream* stream, uint8_t* buffer, int32_t count) -> uint32_t {
        Record(Operation::Read, count);
        if (Faults(Operation::Read)) {
            // Half is really transferred: a count of 7 moves 3 bytes. A count of 1 or less returns
            // 0 without reaching the inner set.
            return count > 1 ? inner_.Read(stream, buffer, count / 2) : 0;
        }
        return inner_.Read(stream, buffer, count);
    };
    set.Write = [this](KernelStream* stream, const uint8_t* buffer, int32_t count) -> uint32_t {
        OperationCall& call = Record(Operation::Write, count);
        // Taken before the fault check, so `bytes` shows what was asked for even if half or
        // nothing goes on. A null buffer or a count of 0 leaves it empty.
        if (buffer != nullptr && count > 0) {
            call.bytes.assign(reinterpret_cast<const char*>(buffer),
                              static_cast<size_t>(std::min(count, 200)));
        }
        if (Faults(Operation::Write)) {
            return count > 1 ? inner_.Write(stream, buffer, count / 2) : 0;
        }
        return inner_.Write(stream, buffer, count);
    };
    set.Seek = [this](KernelStream* stream, int64_t offset, int32_t origin) {
        Record(Operation::Seek);
        // The result is ignored because Seek cannot refuse; the call is here to raise, which
        // happens before the stream's position moves.
        Faults(Operation::Seek);
        return inner_.Seek(stream, offset, origin);
    };
    set.Close = [this](KernelStream* stream) {
        Record(Operation::Close);
        // A null stream ends up here as well, since Open does not insert one. The call is recorded
        // but returns before Faults, so it cannot raise.
        if (open_.erase(stream) != 1) {
            ++strayCloses_; // passing it on would free the stream twice
            return;
        }
        // A close that reports an error has still released the stream, as a file whose last
        // write failed is closed all the same.
        inner_.Close(stream);
        Faults(Operation::Close);
    };
    // Every lambda has a type of its own, so these five types identify the operations installed
    // here.
    types_[0] = &set.Open.target_type();
    types_[1] = &set.Read.target_type();
    types_[2] = &set.Write.target_type();
    types_[3] = &set.Seek.target_type();
    types_[4] = &set.Close.target_type();
}

FaultyRedirects::~FaultyRedirects() {
    // Goes straight to the inner set, so these closes are neither recorded nor faulted. Whatever
    // the inner set works on must still exist.
    for (KernelStream* stream : open_) {
        inner_.Close(stream);
    }
}

// The reference holds only until the next Record, which may move the vector's elements.
OperationCall& FaultyRedirects::Record(Operation operation, int32_t count) {
    OperationCall& call = calls_.emplace_back();
    call.operation = operation;
    call.count = count;
    return call;
}

// strayCloses_ is kept too, so a stray close made before arming still counts.
void FaultyRedirects::Arm(size_t k, FaultKind kind) {
    calls_.clear();
    armed_ = k;
    kind_ = kind;
    fired_ = false;
}

// Equality makes the fault fire once at most: after Arm(3, ...) the third recorded call matches,
// and the fourth already makes the size 4.
bool FaultyRedirects::Faults(Operation operation) {
    if (armed_ == 0 || calls_.size() != armed_ || !CanFail(operation, kind_)) {
        return false;
    }
    // Both marks are set before Throw, which does not return, so a raised fault is recorded as
    // well.
    calls_.back().faulted = true;
    fired_ = true;
    if (kind_ == FaultKind::Throw) {
        Throw(operation);
    }
    return true;
}

void FaultyRedirects::Throw(Operation operation) {
    throw InjectedFault(std::string("injected fault in ") + OperationName(operation));
}

// Compares types, not targets; an emptied operation reports void and so does not match.
bool FaultyRedirects::HoldsOwnOperations() const {
    return set.Open.target_type() == *types_[0] && set.Read.target_type() == *types_[1] &&
           set.Write.target_type() == *types_[2] && set.Seek.target_type() == *types_[3] &&
           set.Close.target_type() == *types_[4];
}

} // namespace Pixmora::Tests
