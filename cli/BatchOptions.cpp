/*
 * Reads the options that batch conversion and thumbnails add to the command line, then checks that
 * they fit the command. Short names are first made long by LongOptionFor, since ParseBatchOption
 * compares long names only. CheckBatchOptions needs the finished CommandLine, because its rules
 * join options with the command and the files; it asks CommandToRun which command is really meant.
 * Wrong use ends in a UsageError.
 */
#include "cli/BatchOptions.h"

#include "cli/FileKinds.h"
#include "cli/ParallelRun.h"

#include <cstdlib>

namespace PixmoraCli {

namespace {

// A whole number from 1 to `most`.
unsigned long CountIn(const std::string& option, const std::string& text, unsigned long most) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul alone would skip leading blanks and take a sign, so the first character must be a
    // digit; the end test refuses "8x". A number too large comes back as ULONG_MAX and fails the
    // test against a smaller `most`.
    if (text.empty() || text[0] < '0' || text[0] > '9' || end != text.c_str() + text.size() ||
        value < 1 || value > most) {
        throw UsageError(option + " needs a whole number from 1 to " + std::to_string(most) +
                         ", not \"" + text + "\"");
    }
    return value;
}

} // namespace

std::string LongOptionFor(const std::string& word) {
    if (word == "-o") {
        return "--output-dir";
    }
    if (word == "-j") {
        return "--jobs";
    }
    if (word == "-s") {
        return "--thumbnail-size";
    }
    return word;
}

// Returns false for a name it does not know, with neither callback called and `line` unchanged, so
// the caller can still handle the word itself.
bool ParseBatchOption(const std::string& name, const std::function<std::string()>& value,
                      const std::function<void()>& noValue, CommandLine& line) {
    if (name == "--output-dir") {
        std::string dir = value();
        if (dir.empty()) {
            throw UsageError("-o needs a directory");
        }
        line.outputDir = std::move(dir);
    } else if (name == "--to") {
        std::string type = value();
        // The extension found in the made-up name must be the whole of `type`, so "a.png" is not
        // accepted as another way to say png.
        if (!OutputKindFor("x." + type) || type != ExtensionOf("x." + type)) {
            throw UsageError(
                "--to needs an output type: png, pbm, pgm, ppm, pnm, pam, tif, eps or pdf, "
                "not \"" +
                type + "\"");
        }
        line.to = std::move(type);
    } else if (name == "--jobs") {
        line.jobs = static_cast<unsigned>(CountIn(name, value(), MAX_JOBS));
    } else if (name == "--progress" || name == "--no-progress") {
        noValue();
        // Both switches set one field, so the later one wins; with neither, it stays empty and
        // RunBatch asks whether standard error is a terminal.
        line.progress = name == "--progress";
    } else if (name == "--thumbnail-size") {
        line.thumbnailSize = static_cast<int>(
            CountIn("-s", value(), static_cast<unsigned long>(MAX_THUMBNAIL_SIZE)));
    } else {
        return false;
    }
    return true;
}

void CheckBatchOptions(const CommandLine& line) {
    const std::string command = CommandToRun(line);
    if (line.outputDir && command != "batch") {
        throw UsageError("-o belongs to convert");
    }
    // One file to standard output names its type with --to.
    const bool toStream = command == "convert" && line.files.size() == 2 && line.files[1] == "-";
    if (command != "batch") {
        // `convert a.eps - --to png` passes, as "-" has no extension to show the type; `convert
        // a.eps b.png --to png` is refused.
        if (line.to && !toStream) {
            throw UsageError("--to belongs to convert -o DIR");
        }
        if (line.progress) {
            throw UsageError(*line.progress ? "--progress belongs to convert -o DIR"
                                            : "--no-progress belongs to convert -o DIR");
        }
    }
    if (line.jobs && command != "batch" && command != "info") {
        throw UsageError(command == "convert" ? "--jobs needs convert IN... -o DIR"
                                              : "--jobs belongs to info and convert -o DIR");
    }
    if (line.thumbnailSize && command != "thumbnail") {
        throw UsageError("-s belongs to thumbnail");
    }
    // The "png" assumed without --to must stay the same as RunBatch's default, or this check would
    // judge another type than the one written.
    if (command == "batch" && AsksEpsOptions(line) && line.to.value_or("png") != "eps") {
        throw UsageError("--color, --compress and --preview need --to eps");
    }
    if (command == "batch" && line.files.empty()) {
        throw UsageError("convert -o DIR needs at least one input file");
    }
    if (command == "thumbnail") {
        if (line.files.size() != 2) {
            throw UsageError("thumbnail needs an input and an output file");
        }
        if (line.json || line.sync) {
            throw UsageError(line.json ? "--json belongs to info" : "--sync belongs to convert");
        }
    }
}

std::string CommandToRun(const CommandLine& line) {
    if (line.command == "convert" && line.outputDir) {
        return "batch";
    }
    return line.command;
}

} // namespace PixmoraCli
