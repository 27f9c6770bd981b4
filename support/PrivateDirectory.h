#pragma once

#include <string>

namespace Pixmora::Kernel::Codecs {

// A directory of our own in the temporary directory (TemporaryFile::Directory), made by mkdtemp
// with mode 0700 and a unique name, so that no other user can put or read a file in it. A
// renderer's input copy and its output live there; the directory and every file in it are removed
// when the object goes, on every way out.
class PrivateDirectory {
public:
    PrivateDirectory();
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // Empty when the directory could not be made.
    const std::string& Path() const { return path_; }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace Pixmora::Kernel::Codecs
