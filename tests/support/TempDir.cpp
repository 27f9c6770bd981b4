/*
 * Creates a scratch directory and works on the files in it. Members that take a file name turn it
 * into a path and hand it to the free functions, which accept paths anywhere. The parent directory
 * is read from the environment once and shared by all objects.
 */
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace Pixmora::Tests {

namespace {

const std::string& Base() {
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the pattern would start at the root
        // directory.
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    }();
    return base;
}

// Taken before main, so before any test has moved TMPDIR.
[[maybe_unused]] const std::string& baseAtStart = Base();

} // namespace

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp replaces the X characters in place, so this string must be writable and afterwards
    // holds the real path.
    std::string pattern = Base() + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory under " + Base());
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    WriteFileBytes(File(name), bytes);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(File(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const {
    const std::vector<uint8_t> bytes = ReadFileBytes(File(name));
    return std::string(bytes.begin(), bytes.end());
}

bool TempDir::Exists(const std::string& name) const {
    return PathExists(File(name));
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    std::error_code error;
    // A directory that cannot be opened gives an empty list; an error midway ends the loop with
    // the names found so far.
    for (auto it = std::filesystem::directory_iterator(path_, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that fails to open yields no characters, just like an empty one; PathExists tells
    // them apart.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a dangling link counts as absent; directories count as
    // present.
    return ::stat(path.c_str(), &st) == 0;
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

} // namespace Pixmora::Tests
