/*
 * Makes a uniquely named directory under the test temp root, hands out paths inside it and deletes
 * it together with the object. The stored path stays empty when creation fails, and destruction
 * then does nothing, so a test can check the path before it relies on it. Two free functions look
 * up a path on disk through stat.
 */
#pragma once

// A fresh directory for one test, removed with what it holds when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Pixmora::Tests {

class ScratchDirectory {
public:
    ScratchDirectory() {
        // mkdtemp replaces the six X characters in place, so the pattern must be writable; path_
        // takes it only on success.
        std::string pattern = Base() + "pixmora-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDirectory() {
        if (path_.empty()) {
            return;
        }
        // rmdir removes only an empty directory, so the entries are unlinked first.
        for (const std::string& name : Names()) {
            ::unlink((path_ + "/" + name).c_str());
        }
        ::rmdir(path_.c_str());
    }
    // The destructor of a copy would delete the directory while the other object still uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // The names in the directory, without "." and "..".
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            ::closedir(dir);
        }
        return names;
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

private:
    // Taken once: tests point TMPDIR at scratch directories of their own, which come and go.
    static const std::string& Base() {
        static const std::string base = [] {
            std::string dir = ::testing::TempDir();
            if (dir.empty() || dir.back() != '/') {
                dir += '/';
            }
            return dir;
        }();
        return base;
    }

    std::string path_;
};

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A failed stat gives -1, which keeps a missing file apart from an empty one, whose size is 0.
inline int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

} // namespace Pixmora::Tests
