#pragma once

#include "cli/FileKinds.h"

#include <optional>
#include <string>
#include <vector>

namespace PixmoraCli {

// One input of a batch and where it goes.
struct BatchItem {
    std::string input;
    std::string output;                 // empty when `problem` is set
    std::optional<std::string> problem; // why it cannot even be tried (an unreadable directory)
};

struct BatchPlan {
    std::vector<BatchItem> items; // in the order given; a directory's files sorted by name
    OutputKind kind = OutputKind::Png;
};

// Maps every input to DIR/<its name with the extension `to`>; an input that is a directory
// stands for the files in it (not those in its subdirectories, not hidden ones). UsageError when
// two inputs map to one output or an output would replace an input; the directory is not
// made here.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& directory,
                    const std::string& to);

// Makes `directory` and its missing parents; CliError (RESULT_FILE_CREATE) when it cannot.
void MakeOutputDirectory(const std::string& directory);

// "name.eps" to "name.png": the last extension replaced, or `to` added when there is none.
std::string OutputName(const std::string& input, const std::string& to);

} // namespace PixmoraCli
