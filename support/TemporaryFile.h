#pragma once

#include <string>
#include <string_view>

namespace Pixmora::Kernel::Codecs {

// A new, empty file with a unique name in the temporary directory (TMPDIR when it is set and
// not empty, else /tmp), created with mode 0600 so that no other user can read it or slip a
// file in under its name. The name is removed when the object goes, on every way out.
class TemporaryFile {
public:
    // The longest path, its terminating zero included, that a temporary file may have.
    static constexpr size_t MAX_PATH_BYTES = 4096;

    // Creates "<dir>/<prefix>XXXXXX". Created() tells whether it worked: the directory may be
    // missing or not writable, or the path may not fit MAX_PATH_BYTES.
    explicit TemporaryFile(std::string_view prefix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return !path_.empty(); }
    // The full path; empty when nothing was created.
    const std::string& Path() const { return path_; }
    // Removes the name now; later calls and the destructor do nothing.
    void Remove();

    // TMPDIR when it is set and not empty, else "/tmp".
    static std::string Directory();

private:
    std::string path_;
};

} // namespace Pixmora::Kernel::Codecs
