#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace PixmoraTest {

struct CommandResult {
    int status = -1; // the exit status; -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs the built pixmora-eps with `args` in `directory`. Its output goes to files outside that
// directory, so that the directory holds only what the command itself made. With a file size
// limit, writes past it fail (EFBIG) instead of stopping the command.
CommandResult RunCommand(const std::vector<std::string>& args, const std::string& directory,
                         std::optional<rlim_t> fileSizeLimit = std::nullopt);

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // The names in the directory, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

} // namespace PixmoraTest
