#pragma once

// The one counting and failing redirect set of the tests and fuzz targets. It passes every call
// on to an inner set (or, made without one, opens nothing), records each call in one sequence
// and counts them by operation, keeps track of the streams it gave out, and fails what it is
// told to: the k-th call (Arm), every Open (failOpen), chosen writes (shortWrite). Whether a set
// under test still holds its operations is told by behaviour (Probe) or by type
// (HoldsOwnOperations).

#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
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
    std::string name; // Open: the name and codes
    int32_t mode = 0;
    int32_t access = 0;
    int32_t share = 0;
    int32_t count = 0; // Read and Write: bytes asked for
    std::string bytes; // Write: the bytes asked to be written
    bool faulted = false;
};

struct SeekCall {
    int64_t offset = 0;
    int32_t origin = 0;
    bool operator==(const SeekCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const SeekCall& s) {
    return os << "{offset " << s.offset << ", origin " << s.origin << "}";
}

// Which of a set's five operations are still a CountingRedirects' own.
struct OwnOperations {
    bool open = false, read = false, write = false, seek = false, close = false;
    bool operator==(const OwnOperations&) const = default;
    static OwnOperations All() { return {true, true, true, true, true}; }
    static OwnOperations None() { return {}; }
};

inline std::ostream& operator<<(std::ostream& os, const OwnOperations& o) {
    return os << "{open " << o.open << ", read " << o.read << ", write " << o.write << ", seek "
              << o.seek << ", close " << o.close << "}";
}

class CountingRedirects {
public:
    using Set = Kernel::Codecs::KernelCodecsRedirects;
    using Stream = Kernel::KernelStream;

    struct Counts {
        int open = 0, read = 0, write = 0, seek = 0, close = 0;
        int streamsOpened = 0; // Opens that gave a stream
        int strayClose = 0;    // Close of a stream that this set did not open or already closed
        std::map<std::string, int> opensByName, closesByName;
        std::map<Stream*, std::string> openStreams;
        std::vector<int32_t> readCounts;  // the count asked of each Read
        std::vector<SeekCall> seeks;      // as passed on
        std::vector<OperationCall> calls; // all five operations in order, since the last Arm
    };

    explicit CountingRedirects(Set inner);
    // Over a set that opens nothing: Open gives no stream, Read and Write move nothing, Seek
    // answers -1.
    CountingRedirects();
    // Streams a test left open are released through the inner set.
    ~CountingRedirects();
    CountingRedirects(const CountingRedirects&) = delete;
    CountingRedirects& operator=(const CountingRedirects&) = delete;

    // The set under test; it starts with the counting operations, which stay valid while this
    // object lives.
    Set set;

    // Open gives no stream.
    bool failOpen = false;
    // Asked of every Write with its 0-based index among the writes and its bytes; true makes it
    // move one byte fewer than asked.
    std::function<bool(size_t index, std::string_view bytes)> shortWrite;
    // When set, "open" and "close" go here as they happen, beside what other fakes log.
    std::vector<std::string>* log = nullptr;
    // When set, told of a misuse (a Close of a stream the set did not give out or closed
    // already, and, with knownStreamsOnly, any operation on such a stream); the call is not
    // passed on either way when the stream is unknown to the set.
    std::function<void(const char* what)> onMisuse;
    // Read, Write and Seek on a stream this set did not give out are misuse too (the default
    // passes them on, for streams a test opened itself).
    bool knownStreamsOnly = false;

    Counts& counts() { return counts_; }
    const Counts& counts() const { return counts_; }
    // Forgets the counters and the calls; the streams it gave out stay known.
    void ClearCounts();

    const std::vector<OperationCall>& Calls() const { return counts_.calls; }
    std::vector<OperationCall> OpenCalls() const;
    std::vector<std::string> OpenedNames() const;
    // What each Write was asked to write.
    std::vector<std::string> Writes() const;

    // From now on, count calls afresh and make call number `k` (1-based) fail with `kind`;
    // k = 0 fails nothing. Streams opened before stay known.
    void Arm(size_t k, FaultKind kind);
    bool Fired() const { return fired_; }

    size_t OpenStreams() const { return counts_.openStreams.size(); }
    bool IsOpen(Stream* stream) const { return counts_.openStreams.count(stream) != 0; }
    int StrayCloses() const { return counts_.strayClose; }

    // Which of `target`'s five operations are still this set's: each is called once, on no
    // stream, and the counters are put back as they were.
    OwnOperations Probe(Set& target);
    OwnOperations Probe() { return Probe(set); }
    // Whether `set` holds this object's five operations (a window or file redirections still
    // installed would hold operations of other types).
    bool HoldsOwnOperations() const;

private:
    OperationCall& Record(Operation operation);
    // Whether the call just recorded is the armed one; throws for FaultKind::Throw.
    bool Faults(Operation operation);
    // False, after telling onMisuse, for a stream the set does not know when it must.
    bool Known(Stream* stream, const char* what);

    Set inner_;
    Counts counts_;
    size_t armed_ = 0;
    FaultKind kind_ = FaultKind::Refuse;
    bool fired_ = false;
    int writeIndex_ = 0;
    const std::type_info* types_[5] = {};
};

namespace Detail {
struct OwnedMemoryFiles {
    Kernel::MemoryFileSystem files;
};
} // namespace Detail

// In-memory files behind a counting set, for routines that read, write and close through it.
// In-memory files behind a counting set, for routines that read, write and close through it. The
// files come first, so they outlive the set's last Close.
class CountingMemoryFiles : private Detail::OwnedMemoryFiles, public CountingRedirects {
public:
    // With `log`, Open and Close are logged there (CountingRedirects::log).
    explicit CountingMemoryFiles(std::vector<std::string>* log = nullptr)
        : CountingRedirects(Kernel::MemoryRedirects(files)) {
        this->log = log;
    }

    using Detail::OwnedMemoryFiles::files;

    void Put(const std::string& name, const std::string& text) {
        files.Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A stream on `name` that the test owns, for routines that are handed one.
    std::unique_ptr<Kernel::KernelStream> OpenOwned(const std::string& name) {
        return files.Open(name, Kernel::Codecs::OPEN_MODE_OPEN, Kernel::Codecs::ACCESS_READ);
    }
    // The file's bytes; empty when there is no such file.
    std::string Contents(const std::string& name) const {
        const auto bytes = files.Get(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    bool Exists(const std::string& name) const { return files.Get(name) != nullptr; }
};

} // namespace Pixmora::Tests
