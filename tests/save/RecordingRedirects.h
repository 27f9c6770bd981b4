#pragma once

#include "host/Redirects.h"
#include "kernel/Streams.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace PixmoraTest {

// A redirect set over in-memory files that logs "open", "close" and every write, and can make a
// chosen write move one byte fewer than asked or make Open fail.
class RecordingRedirects {
public:
    explicit RecordingRedirects(std::vector<std::string>& log) : log_(log) {}

    bool failOpen = false;
    // Called with the 0-based index of the write and its bytes; true makes it short.
    std::function<bool(size_t index, std::string_view bytes)> shortWrite;

    int opens = 0;
    int closes = 0;
    std::string openedName;
    int32_t openMode = 0;
    int32_t openAccess = 0;
    int32_t openShare = 0;
    std::vector<std::string> writes; // what each write was asked to write

    Pixmora::Kernel::Codecs::KernelCodecsRedirects Make();
    // The file's bytes; empty when there is no such file.
    std::string Contents(const std::string& name) const;
    bool Exists(const std::string& name) const { return files_.Get(name) != nullptr; }

private:
    std::vector<std::string>& log_;
    Pixmora::Kernel::MemoryFileSystem files_;
};

} // namespace PixmoraTest
