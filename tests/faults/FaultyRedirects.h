#pragma once

// A redirect set for fault injection: it passes every call on to an inner set, counts the calls
// of all five operations in one sequence, and makes the k-th of them fail. Open then gives no
// stream, Read and Write move half of what was asked (none of a single byte), and with
// FaultKind::Throw any of the five raises InjectedFault instead. It keeps track of the streams
// it gave out, so a run can tell whether each was closed exactly once.

#include "host/Redirects.h"

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Pixmora::Tests {

enum class Operation { Open, Read, Write, Seek, Close };
const char* OperationName(Operation operation);

enum class FaultKind {
    Refuse, // Open gives no stream, Read or Write comes short; Seek and Close have no such fault
    Throw,  // the operation raises InjectedFault; a throwing Close has released the stream
};

// True for the faults the redirect contract has: every operation can raise an error, only Open,
// Read and Write can refuse.
bool CanFail(Operation operation, FaultKind kind);

class InjectedFault : public std::runtime_error {
public:
    explicit InjectedFault(const std::string& what) : std::runtime_error(what) {}
};

// One call that reached the set.
struct OperationCall {
    Operation operation = Operation::Open;
    int32_t count = 0; // Read and Write: bytes asked for
    std::string bytes; // Write: the bytes written (the first 200)
    std::string name;  // Open: the name
    bool faulted = false;
};

class FaultyRedirects {
public:
    using Set = Kernel::Codecs::KernelCodecsRedirects;

    explicit FaultyRedirects(Set inner);
    ~FaultyRedirects();
    FaultyRedirects(const FaultyRedirects&) = delete;
    FaultyRedirects& operator=(const FaultyRedirects&) = delete;

    // The set under test.
    Set set;

    // From now on, count calls afresh and make call number `k` (1-based) fail with `kind`;
    // k = 0 fails nothing. Streams opened before stay known.
    void Arm(size_t k, FaultKind kind);

    const std::vector<OperationCall>& Calls() const { return calls_; }
    bool Fired() const { return fired_; }

    // Streams opened through the set and not yet closed.
    size_t OpenStreams() const { return open_.size(); }
    // Closes of a stream that the set did not give out or had closed already; not passed on.
    int StrayCloses() const { return strayCloses_; }
    // Whether the set holds its own five operations (a window or file redirections still
    // installed would hold operations of other types).
    bool HoldsOwnOperations() const;

private:
    OperationCall& Record(Operation operation, int32_t count = 0);
    bool Faults(Operation operation);
    [[noreturn]] void Throw(Operation operation);

    Set inner_;
    std::vector<OperationCall> calls_;
    size_t armed_ = 0;
    FaultKind kind_ = FaultKind::Refuse;
    bool fired_ = false;
    std::set<Kernel::KernelStream*> open_;
    int strayCloses_ = 0;
    const std::type_info* types_[5] = {};
};

} // namespace Pixmora::Tests
