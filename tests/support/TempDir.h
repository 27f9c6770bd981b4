#pragma once

// The one temporary directory of the tests, benchmarks and fuzz replays: a fresh directory made
// with mkdtemp, removed with everything in it when the object goes.

#include <cstdint>
#include <string>
#include <vector>

namespace Pixmora::Tests {

class TempDir {
public:
    // Made under TMPDIR (else /tmp) as it was when the process started: tests point TMPDIR at
    // directories of their own, which come and go. Throws std::runtime_error when it cannot be
    // made, so that no test runs on a directory that is not there.
    explicit TempDir(const std::string& prefix = "pixmora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void Write(const std::string& name, const std::string& bytes) const;
    // The file's bytes; empty when there is no such file.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // The names in the directory, without "." and "..", sorted.
    std::vector<std::string> Names() const;
    size_t Entries() const { return Names().size(); }

private:
    std::string path_;
};

// Whole files by path.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Replaces the file; false when it cannot be written whole.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool PathExists(const std::string& path);
// -1 when there is no such file.
int64_t FileSizeOf(const std::string& path);

} // namespace Pixmora::Tests
