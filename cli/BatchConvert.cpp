/*
 * Converts a planned list of files on several threads and reports on them once the threads are
 * done. RunBatch plans the items, makes the directory and lets RunInParallel call ConvertOne for
 * an index at a time; a failure becomes an Outcome instead of an exception, so one bad file does
 * not stop the rest. The threads share the outcomes, one slot each item, and an atomic count for
 * the progress line. The exit status, the summary and the JSON lines are then built from the slots
 * in input order.
 */
#include "cli/BatchConvert.h"

#include "cli/BatchOptions.h"
#include "cli/BatchPlan.h"
#include "cli/CliError.h"
#include "cli/ConvertCommand.h"
#include "cli/ConvertReport.h"
#include "cli/Messages.h"
#include "cli/ParallelRun.h"
#include "cli/ProgressLine.h"
#include "cli/SignalWatch.h"
#include "host/Results.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// What became of one input. A slot that no thread reached keeps `finished` false and status 0,
// which is how the summary tells files not started from converted ones.
struct Outcome {
    bool finished = false;
    int status = 0;       // ExitStatusFor the file
    std::string message;  // why it failed, the file named first
    ConvertReport report; // for --json
};

// FailureMessage without the program's name, for a line of the summary.
std::string SummaryLine(std::string_view file, std::string_view what, int32_t result) {
    // Cuts by length, not by content: FailureMessage has to begin with the program's name and two
    // more characters, or the line loses part of its text.
    return FailureMessage(file, what, result).substr(std::strlen(PROGRAM_NAME) + 2);
}

Outcome ConvertOne(const BatchItem& item, OutputKind kind, const CommandLine& line) {
    Outcome outcome;
    outcome.finished = true;
    outcome.report.input = item.input;
    outcome.report.output = item.output;
    outcome.report.result = RESULT_SUCCESS;
    // The plan already found this input unusable, so it is reported like a failed conversion
    // without being opened here, and its time stays out of the measurement.
    if (item.problem) {
        outcome.report.result = RESULT_FILE_READ;
        outcome.report.message = *item.problem;
        outcome.status = 2;
        outcome.message = SummaryLine(item.input, *item.problem, RESULT_FILE_READ);
        return outcome;
    }
    const auto start = std::chrono::steady_clock::now();
    // The time spent, however the file ends.
    struct Clock {
        std::chrono::steady_clock::time_point start;
        double& seconds;
        ~Clock() {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    } clock{start, outcome.report.seconds};
    try {
        ConvertFile(item.input, item.output, kind, line, &outcome.report.codec);
    } catch (const CliError& e) {
        // A thrown error counts as a failure even where its result maps to exit status 0;
        // otherwise the summary would list the file as converted.
        const int status = ExitStatusFor(e.Result());
        outcome.status = status == 0 ? 2 : status;
        outcome.report.result = e.Result();
        outcome.report.message = e.what();
        outcome.message = SummaryLine(e.File(), e.what(), e.Result());
        if (e.File() != item.input) {
            // The output failed: each line of the summary begins with its input.
            outcome.message = DisplayName(item.input) + ": " + outcome.message;
        }
    } catch (const std::bad_alloc&) {
        // Has to stand before the std::exception handler, which would catch this too and report it
        // as RESULT_FORMAT.
        outcome.status = 2;
        outcome.report.result = RESULT_NO_MEMORY;
        outcome.report.message = "out of memory";
        outcome.message = SummaryLine(item.input, "out of memory", RESULT_NO_MEMORY);
    } catch (const std::exception& e) {
        // A codec or the kernel raised an error instead of answering with a result.
        outcome.status = 2;
        outcome.report.result = RESULT_FORMAT;
        outcome.report.message = e.what();
        outcome.message = DisplayName(item.input) + ": " + e.what();
    }
    return outcome;
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

int RunBatch(const CommandLine& line) {
    const std::string& directory = *line.outputDir;
    const BatchPlan plan = PlanBatch(line.files, directory, line.to.value_or("png"));
    MakeOutputDirectory(directory);

    const size_t total = plan.items.size();
    // Sized before the threads start and never resized, so each call can write its own element
    // without a lock while others write theirs.
    std::vector<Outcome> outcomes(total);
    std::atomic<size_t> finished{0};
    const bool showProgress = line.progress.value_or(isatty(STDERR_FILENO) != 0);
    ProgressLine progress(stderr, total);
    const auto start = std::chrono::steady_clock::now();

    SignalWatch signals;
    RunInParallel(
        total, line.jobs.value_or(DefaultJobs()),
        [&](size_t i) {
            outcomes[i] = ConvertOne(plan.items[i], plan.kind, line);
            // Counted after the outcome is stored, and for failed files too. The release pairs
            // with the acquire in the progress callback, so a count seen there covers outcomes
            // already written.
            finished.fetch_add(1, std::memory_order_release);
        },
        [&] { return signals.Received() != 0; },
        [&] {
            if (showProgress) {
                progress.Show(finished.load(std::memory_order_acquire));
            }
        },
        std::chrono::milliseconds(100), Ticks::Interval);
    progress.Clear();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int status = 0;
    size_t done = 0;
    size_t failed = 0;
    for (const Outcome& outcome : outcomes) {
        done += outcome.finished ? 1 : 0;
        failed += outcome.finished && outcome.status != 0 ? 1 : 0;
        // The worst status wins: files ending with 0, 1 and 2 make the batch end with 2. Files not
        // started add 0.
        status = std::max(status, outcome.status);
    }
    const std::string where = DisplayName(directory);
    std::string summary = std::string(PROGRAM_NAME) + ": ";
    // With 10 files, 4 finished and 1 of those failed, this says 3 converted, 1 failed and 6 not
    // started.
    if (const int signal = signals.Received(); signal != 0) {
        summary += std::string("interrupted by ") + SignalName(signal) + " after " +
                   std::to_string(done) + " of " + std::to_string(total) + " files (" +
                   std::to_string(done - failed) + " converted to " + where + ", " +
                   std::to_string(failed) + " failed, " + std::to_string(total - done) +
                   " not started)";
    } else {
        summary += std::to_string(done - failed) + " of " + std::to_string(total) +
                   " files converted to " + where + " in " + Seconds(elapsed);
        if (failed != 0) {
            summary += "; " + std::to_string(failed) + " failed";
        }
    }
    summary += failed != 0 ? ":\n" : "\n";
    for (const Outcome& outcome : outcomes) {
        if (outcome.finished && outcome.status != 0) {
            summary += "  " + outcome.message + "\n";
        }
    }
    // --json: one object a file on standard output, in the order of the inputs.
    if (line.json) {
        for (const Outcome& outcome : outcomes) {
            // After an interruption there can be fewer objects than inputs, so a reader should
            // match them by the input they name, not by position.
            if (outcome.finished) {
                std::fputs((ConvertJson(outcome.report) + "\n").c_str(), stdout);
            }
        }
        // Flushed here because a process ended by a signal does not write out its stdio buffers,
        // and DieOf may follow.
        std::fflush(stdout);
    }
    std::fputs(summary.c_str(), stderr);
    std::fflush(stderr);
    // Asked again, so that a signal arriving while the report was being written still decides how
    // the process ends.
    if (const int signal = signals.Received(); signal != 0) {
        SignalWatch::DieOf(signal);
    }
    return status;
}

} // namespace PixmoraCli
