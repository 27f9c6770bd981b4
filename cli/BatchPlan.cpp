/*
 * Works out, before anything is converted, which files a batch reads and where each result goes,
 * and makes the output directory. PlanBatch first expands the inputs into items, listing
 * directories through FilesIn, and only then names the outputs, so its collision checks see the
 * complete list. Two outputs clash when their paths are equal; an output clashes with an input
 * when device and inode numbers match, which also catches links and other spellings of a path. An
 * unreadable directory becomes an item carrying a problem, while a clash ends the whole plan with
 * UsageError.
 */
#include "cli/BatchPlan.h"

#include "cli/CliError.h"
#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "host/Results.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// Trailing slashes go first, so "a/b//" gives "b" and not an empty name. The loop keeps at least
// one character; "/" alone therefore ends as an empty name.
std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// `directory` must not be empty, because back() is called on it.
std::string Join(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The regular files in `directory`, sorted; CliError-like text in `problem` when it cannot be
// read.
std::vector<std::string> FilesIn(const std::string& directory, std::string& problem) {
    // Anything that is neither a regular file nor a link to one is passed over without a message.
    std::vector<std::string> files;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (dir == nullptr) {
        problem = std::string("cannot read the directory: ") + std::strerror(errno);
        return files;
    }
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it has
    // to be 0 before each call.
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string path = Join(directory, entry->d_name);
        // The entry's type saves a stat per file; a link, or a file system that does not say,
        // is looked at.
        bool regular = entry->d_type == DT_REG;
        // For a link d_type describes the link itself. stat follows it, so a link to a regular
        // file counts and a dangling one is left out.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) {
            files.push_back(std::move(path));
        }
        // The stat above may have set errno; left standing, it would look like a read error at the
        // end of the directory.
        errno = 0;
    }
    if (errno != 0) {
        problem = std::string("cannot read the directory: ") + std::strerror(errno);
    }
    // readdir promises no order; sorting makes the plan, and the clash reported first, the same on
    // each run.
    std::sort(files.begin(), files.end());
    return files;
}

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

} // namespace

// Only the last extension goes: "a.tar.gz" with "png" gives "a.tar.png". A dot in first place
// starts a hidden name and is kept: ".eps" gives ".eps.png".
std::string OutputName(const std::string& input, const std::string& to) {
    std::string name = BaseName(input);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        name.resize(dot);
    }
    return name + "." + to;
}

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& directory,
                    const std::string& to) {
    BatchPlan plan;
    // The lookup takes a file name, hence the "x." in front. Its result is dereferenced unchecked,
    // so `to` must be a type that OutputKindFor knows.
    plan.kind = *OutputKindFor("x." + to);
    for (const std::string& input : inputs) {
        struct stat st {};
        if (stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string problem;
            for (std::string& file : FilesIn(input, problem)) {
                plan.items.push_back(BatchItem{std::move(file), {}, std::nullopt});
            }
            // Files read before the error stay in the plan, followed by this item for the
            // directory itself.
            if (!problem.empty()) {
                plan.items.push_back(BatchItem{input, {}, problem});
            }
            continue;
        }
        // A missing or unreadable file fails when it is converted, with the others going on.
        plan.items.push_back(BatchItem{input, {}, std::nullopt});
    }

    // Into a directory that is not there yet, no output can be an input: no file is looked at.
    struct stat st {};
    const bool directoryExists = stat(directory.c_str(), &st) == 0;
    std::optional<std::set<FileId>> inputIds; // made when an output exists
    // Output names compared as the file system will see them: the same name twice is one file.
    std::map<std::string, const BatchItem*> byOutput;
    for (BatchItem& item : plan.items) {
        if (item.problem) {
            continue;
        }
        item.output = Join(directory, OutputName(item.input, to));
        // The map holds pointers into plan.items, which stay valid because the vector no longer
        // grows in this loop.
        const auto [it, inserted] = byOutput.emplace(item.output, &item);
        if (!inserted) {
            throw UsageError("\"" + DisplayName(it->second->input) + "\" and \"" +
                             DisplayName(item.input) + "\" would both be written to \"" +
                             DisplayName(item.output) + "\"");
        }
        const auto id = directoryExists ? IdOf(item.output) : std::nullopt;
        // The first output that already exists triggers one pass over all inputs, later ones
        // included; further outputs reuse the set.
        if (id && !inputIds) {
            inputIds.emplace();
            for (const BatchItem& input : plan.items) {
                if (const auto inputId = IdOf(input.input)) {
                    inputIds->insert(*inputId);
                }
            }
        }
        if (id && inputIds->count(*id) != 0) {
            throw UsageError("\"" + DisplayName(item.output) +
                             "\" is one of the inputs; choose another directory or type");
        }
    }
    return plan;
}

void MakeOutputDirectory(const std::string& directory) {
    struct stat st {};
    if (stat(directory.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            throw CliError(RESULT_FILE_CREATE, directory, "not a directory");
        }
        return;
    }
    // The search starts at 1 so that the root of an absolute path is not taken as a part. "a/b/c"
    // makes "a", "a/b" and, with npos, the whole path.
    for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        // EEXIST is no failure, since parents may be there already or another process may have
        // just made them. A plain file in the way is caught by a later mkdir or by the final stat.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            throw CliError(RESULT_FILE_CREATE, directory,
                           std::string("cannot make the output directory: ") +
                               std::strerror(errno));
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw CliError(RESULT_FILE_CREATE, directory, "cannot make the output directory");
    }
}

} // namespace PixmoraCli
