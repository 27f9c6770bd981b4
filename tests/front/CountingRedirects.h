#pragma once

#include "host/Redirects.h"

#include <string>
#include <vector>

namespace PixmoraTest {

// A redirect set that opens nothing and counts every call, so that a test sees whether, and
// what, a routine tried to open.
struct CountingRedirects {
    int opens = 0;
    int reads = 0;
    int writes = 0;
    int seeks = 0;
    int closes = 0;
    std::vector<std::string> openedNames;

    int Calls() const { return opens + reads + writes + seeks + closes; }

    Pixmora::Kernel::Codecs::KernelCodecsRedirects Make() {
        using Pixmora::Kernel::KernelStream;
        Pixmora::Kernel::Codecs::KernelCodecsRedirects set;
        set.Open = [this](const std::string& name, int32_t, int32_t, int32_t) -> KernelStream* {
            ++opens;
            openedNames.push_back(name);
            return nullptr;
        };
        set.Read = [this](KernelStream*, uint8_t*, int32_t) -> uint32_t {
            ++reads;
            return 0;
        };
        set.Write = [this](KernelStream*, const uint8_t*, int32_t) -> uint32_t {
            ++writes;
            return 0;
        };
        set.Seek = [this](KernelStream*, int64_t, int32_t) -> int64_t {
            ++seeks;
            return -1;
        };
        set.Close = [this](KernelStream*) { ++closes; };
        return set;
    }
};

} // namespace PixmoraTest
