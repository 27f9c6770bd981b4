#pragma once

// Runs a routine once without faults to learn the operations it calls through its redirect set,
// then once more for every one of those operations and every fault that operation can have
// (CountingRedirects). After every run: the result is the one the design gives for that fault (a
// raised fault comes out unchanged), every stream the set gave out was closed exactly once,
// the set holds its own operations again, and the temporary directory is empty. Buffers are
// LeakSanitizer's to count, at the end of the process.

#include "tests/support/CountingRedirects.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Pixmora::Tests {

class FaultMatrix {
public:
    using Set = Kernel::Codecs::KernelCodecsRedirects;
    // Builds everything for one run afresh on `redirects`, calls `arm()` right before the routine
    // and returns the routine's result. An InjectedFault may leave it.
    using Run =
        std::function<int32_t(CountingRedirects& redirects, const std::function<void()>& arm)>;
    // The result the design gives when call `index` of the run without faults comes short (or,
    // for Open, gives no stream).
    using Expected = std::function<int32_t(const std::vector<OperationCall>& calls, size_t index)>;

    // `name` labels the summary; `inner` makes the set the faulty one passes calls to;
    // `temporaryDirectory` is the directory that must be empty after each run (empty: none);
    // `ownStreams` counts the streams the run itself keeps open through the call.
    FaultMatrix(std::string name, std::function<Set()> inner, std::string temporaryDirectory,
                size_t ownStreams = 0);

    // The run without faults must give `expectedWithoutFault`.
    void RunAll(const Run& run, const Expected& expected, int32_t expectedWithoutFault);

    struct Summary {
        size_t operations = 0; // calls of the run without faults
        size_t runs = 0;       // runs with one fault each
        std::map<Operation, size_t> refused, thrown;
        size_t unclosedStreams = 0, strayCloses = 0, leftOverRedirects = 0, temporaryFiles = 0;
    };
    const Summary& Result() const { return summary_; }
    // One line for the log: operations, runs, faults by operation, and what was left behind.
    std::string Describe() const;

private:
    void CheckAfterRun(CountingRedirects& redirects, const std::string& label);

    std::string name_;
    std::function<Set()> inner_;
    std::string temporaryDirectory_;
    size_t ownStreams_;
    Summary summary_;
};

} // namespace Pixmora::Tests
