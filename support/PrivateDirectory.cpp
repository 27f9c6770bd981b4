#include "support/PrivateDirectory.h"

#include "support/TemporaryFile.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Pixmora::Kernel::Codecs {

PrivateDirectory::PrivateDirectory() {
    std::string base = TemporaryFile::Directory();
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string pattern = base + "/pxmpsXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) {
        path_ = name.data();
    }
}

PrivateDirectory::~PrivateDirectory() {
    if (path_.empty()) {
        return;
    }
    // Only files are made in here, none of them hidden from readdir; remove whatever is there.
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    try {
        std::vector<std::string> names;
        if (std::unique_ptr<DIR, DirCloser> dir(::opendir(path_.c_str())); dir != nullptr) {
            while (const dirent* entry = ::readdir(dir.get())) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    names.emplace_back(entry->d_name);
                }
            }
        }
        for (const std::string& name : names) {
            ::unlink((path_ + "/" + name).c_str());
        }
    } catch (...) {
        // Out of memory while cleaning up: rmdir below fails and the directory stays.
    }
    ::rmdir(path_.c_str());
}

} // namespace Pixmora::Kernel::Codecs
