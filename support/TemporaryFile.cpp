#include "support/TemporaryFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace Pixmora::Kernel::Codecs {

TemporaryFile::TemporaryFile(std::string_view prefix) {
    std::string name = Directory();
    if (name.back() != '/') {
        name += '/';
    }
    name += prefix;
    name += "XXXXXX";
    if (name.size() + 1 > MAX_PATH_BYTES) {
        return;
    }
    // mkostemp creates the file with mode 0600 under a name nobody else has; close-on-exec keeps
    // the descriptor out of a child that another thread starts before it is closed.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The file is reopened by its name; the descriptor is not needed. The name was filled in
    // place, so keeping it allocates nothing that could fail with the file already there.
    ::close(fd);
    path_ = std::move(name);
}

TemporaryFile::~TemporaryFile() {
    Remove();
}

void TemporaryFile::Remove() {
    if (!path_.empty()) {
        // Whether the name was still there does not matter any more.
        ::unlink(path_.c_str());
        path_.clear();
    }
}

std::string TemporaryFile::Directory() {
    const char* dir = std::getenv("TMPDIR");
    return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/tmp");
}

} // namespace Pixmora::Kernel::Codecs
