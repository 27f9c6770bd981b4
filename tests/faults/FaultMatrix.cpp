/*
 * Turns one run without faults into a list of places to break. RunAll keeps the calls of that
 * first run, then repeats the run on a new redirect set for each call and each fault kind it can
 * have. RunOnce turns an injected exception into plain data, so both kinds of fault are judged in
 * one place. CheckAfterRun adds what each run left behind to summary_, which Describe prints, so
 * Describe has something to tell only after RunAll.
 */
#include "tests/faults/FaultMatrix.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sstream>

namespace Pixmora::Tests {

namespace {

// readdir also yields "." and "..", which an empty directory has too, so they are left out. A
// subdirectory counts as one entry and is not descended into. A directory that cannot be opened
// gives 0, the same as an empty one.
size_t EntriesIn(const std::string& directory) {
    size_t entries = 0;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            entries += name != "." && name != ".." ? 1 : 0;
        }
        ::closedir(dir);
    }
    return entries;
}

struct Outcome {
    bool threw = false;
    std::string what;
    int32_t result = 0;
};

// Catches InjectedFault alone; any other exception passes through to the caller. After a caught
// fault `result` keeps its 0, so look at `threw` first.
Outcome RunOnce(const FaultMatrix::Run& run, CountingRedirects& redirects, size_t k,
                FaultKind kind) {
    Outcome outcome;
    try {
        outcome.result = run(redirects, [&redirects, k, kind] { redirects.Arm(k, kind); });
    } catch (const InjectedFault& fault) {
        outcome.threw = true;
        outcome.what = fault.what();
    }
    return outcome;
}

} // namespace

FaultMatrix::FaultMatrix(std::string name, std::function<Set()> inner,
                         std::string temporaryDirectory, size_t ownStreams)
    : name_(std::move(name)), inner_(std::move(inner)),
      temporaryDirectory_(std::move(temporaryDirectory)), ownStreams_(ownStreams) {}

void FaultMatrix::CheckAfterRun(CountingRedirects& redirects, const std::string& label) {
    // The min keeps the unsigned subtraction from wrapping: with ownStreams_ 1 and nothing open it
    // is 0 - 0, with three open it is 3 - 1 = 2. The equality check below still reports too few
    // open streams.
    const size_t unclosed =
        redirects.OpenStreams() - std::min(redirects.OpenStreams(), ownStreams_);
    // EXPECT rather than ASSERT, so a failed check does not keep the later ones or the totals from
    // being done.
    EXPECT_EQ(redirects.OpenStreams(), ownStreams_) << label << ": streams left open";
    EXPECT_EQ(redirects.StrayCloses(), 0) << label << ": a stream closed twice";
    EXPECT_TRUE(redirects.HoldsOwnOperations()) << label << ": a replacement left installed";
    summary_.unclosedStreams += unclosed;
    summary_.strayCloses += static_cast<size_t>(redirects.StrayCloses());
    summary_.leftOverRedirects += redirects.HoldsOwnOperations() ? 0 : 1;
    if (!temporaryDirectory_.empty()) {
        const size_t left = EntriesIn(temporaryDirectory_);
        EXPECT_EQ(left, 0u) << label << ": a temporary file left behind";
        summary_.temporaryFiles += left;
    }
}

// A failed ASSERT returns from here and drops the runs that remain. `expected` is asked about
// refused calls only; a raised fault is judged by its message.
void FaultMatrix::RunAll(const Run& run, const Expected& expected, int32_t expectedWithoutFault) {
    std::vector<OperationCall> baseline;
    {
        CountingRedirects redirects(inner_());
        const Outcome clean = RunOnce(run, redirects, 0, FaultKind::Refuse);
        ASSERT_FALSE(clean.threw) << name_ << ": " << clean.what;
        ASSERT_EQ(clean.result, expectedWithoutFault) << name_ << ": the run without faults";
        CheckAfterRun(redirects, name_ + " without faults");
        baseline = redirects.Calls();
    }
    summary_.operations = baseline.size();
    // With no calls the loop below would do nothing and the matrix would pass without having
    // tested a fault.
    ASSERT_GT(baseline.size(), 0u) << name_ << ": nothing went through the redirect set";

    for (size_t index = 0; index < baseline.size(); ++index) {
        const Operation operation = baseline[index].operation;
        for (const FaultKind kind : {FaultKind::Refuse, FaultKind::Throw}) {
            // For a baseline of Open, Read, Seek and Close this leaves 2 + 2 + 1 + 1 = 6 runs.
            if (!CanFail(operation, kind)) {
                continue;
            }
            std::ostringstream label;
            label << name_ << ", call " << index + 1 << " (" << OperationName(operation)
                  << (kind == FaultKind::Throw ? " raises" : " fails") << ")";
            CountingRedirects redirects(inner_());
            // Calls are numbered from 1 here, because 0 means no fault, as in the first run.
            const Outcome outcome = RunOnce(run, redirects, index + 1, kind);
            ++summary_.runs;
            ++(kind == FaultKind::Throw ? summary_.thrown : summary_.refused)[operation];

            // The same calls as without faults up to the failing one.
            ASSERT_TRUE(redirects.Fired()) << label.str() << ": the run took another road";
            // Has to follow the ASSERT: a run that ended before the armed call may have no entry
            // at `index`.
            EXPECT_EQ(redirects.Calls()[index].operation, operation) << label.str();
            if (kind == FaultKind::Throw) {
                EXPECT_TRUE(outcome.threw) << label.str() << ": the error did not come out";
                EXPECT_EQ(outcome.what,
                          std::string("injected fault in ") + OperationName(operation))
                    << label.str();
            } else {
                EXPECT_FALSE(outcome.threw) << label.str() << ": " << outcome.what;
                // Gets the baseline, not this run's calls, since a refused call may cut the run
                // short and `expected` may need what comes later.
                EXPECT_EQ(outcome.result, expected(baseline, index)) << label.str();
            }
            CheckAfterRun(redirects, label.str());
        }
    }
}

std::string FaultMatrix::Describe() const {
    std::ostringstream out;
    out << name_ << ": " << summary_.operations << " operations, " << summary_.runs << " runs (";
    bool first = true;
    for (const Operation operation :
         {Operation::Open, Operation::Read, Operation::Write, Operation::Seek, Operation::Close}) {
        // An operation that was not faulted in this way has no key, and at() would throw on it,
        // hence the count() first. Seek, for one, shows as "0 failed" beside its raised count.
        const auto refused = summary_.refused.count(operation) ? summary_.refused.at(operation) : 0;
        const auto thrown = summary_.thrown.count(operation) ? summary_.thrown.at(operation) : 0;
        if (refused + thrown == 0) {
            continue;
        }
        out << (first ? "" : ", ") << OperationName(operation) << " " << refused << " failed/"
            << thrown << " raised";
        first = false;
    }
    out << "); unclosed streams " << summary_.unclosedStreams << ", double closes "
        << summary_.strayCloses << ", left-over redirects " << summary_.leftOverRedirects
        << ", temporary files " << summary_.temporaryFiles;
    return out.str();
}

} // namespace Pixmora::Tests
