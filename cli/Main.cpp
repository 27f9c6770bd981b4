// pixmora-eps: describes image files and converts between EPS, PNG, PNM and what the kernel's
// codecs read, on the kernel's convenience API.

#include "cli/BatchConvert.h"
#include "cli/BatchOptions.h"
#include "cli/BboxCommand.h"
#include "cli/CliError.h"
#include "cli/CommandLine.h"
#include "cli/ConvertCommand.h"
#include "cli/InfoCommand.h"
#include "cli/Messages.h"
#include "cli/PreviewCommand.h"
#include "cli/SectionsCommand.h"
#include "cli/ThumbnailCommand.h"
#include "host/Results.h"

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <new>

using namespace PixmoraCli;

namespace {

// The command reads a file, or a batch of them, and exits. Buffers of a few megabytes (the file's
// bytes, the decoded picture, the bitmap, the rows on their way out) come from the heap and are
// handed out again there, rather than each mapped afresh and unmapped after it, which costs a
// page fault for every page of every buffer; larger ones are still mapped, and the heap is given
// back once a large part of it is free.
void KeepBuffersOnTheHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace

int main(int argc, char** argv) {
    KeepBuffersOnTheHeap();
    CommandLine line;
    try {
        line = ParseCommandLine(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n%s\n", PROGRAM_NAME, e.what(), UsageLine());
        return 2;
    }
    if (line.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    try {
        ApplyColourProfiles(line);
        const std::string command = CommandToRun(line);
        if (command == "batch") {
            return RunBatch(line);
        }
        if (command == "thumbnail") {
            return RunThumbnail(line);
        }
        if (command == "sections") {
            return RunSections(line);
        }
        if (command == "bbox") {
            return RunBbox(line);
        }
        if (command == "preview") {
            return RunPreview(line);
        }
        return line.command == "info" ? RunInfo(line) : RunConvert(line);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n%s\n", PROGRAM_NAME, e.what(), UsageLine());
    } catch (const CliError& e) {
        std::fprintf(stderr, "%s\n", FailureMessage(e.File(), e.what(), e.Result()).c_str());
        return ExitStatusFor(e.Result()) == 0 ? 2 : ExitStatusFor(e.Result());
    } catch (const std::bad_alloc&) {
        std::fprintf(
            stderr, "%s\n",
            FailureMessage("", "out of memory", Pixmora::Kernel::RESULT_NO_MEMORY).c_str());
    } catch (const std::exception& e) {
        // A codec or the kernel raised an error instead of answering with a result.
        std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, e.what());
    }
    return 2;
}
