/*
 * Gives the benchmarks scratch paths, whole-file writes, and stream redirects that run over one
 * shared buffer or count their reads. Both redirect helpers replace a single entry of a set and
 * leave its other entries as they were.
 */
#include "bench/BenchFiles.h"

#include "kernel/Streams.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace PixmoraBench {

using namespace Pixmora::Kernel;

std::string ScratchFile(const std::string& name) {
    static Pixmora::Tests::TempDir directory("pixmora-bench");
    return directory.File(name);
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!Pixmora::Tests::WriteFileBytes(path, bytes)) {
        throw std::runtime_error("cannot write " + path);
    }
}

Codecs::KernelCodecsRedirects SingleBufferRedirects(std::shared_ptr<std::vector<uint8_t>> bytes) {
    // The stream operations are the kernel's own; only Open differs.
    static MemoryFileSystem unused;
    Codecs::KernelCodecsRedirects set = MemoryRedirects(unused);
    // The lambda holds its own shared_ptr, so the buffer lives as long as the set's Open does.
    set.Open = [bytes](const std::string&, int32_t mode, int32_t access, int32_t) -> KernelStream* {
        if (mode == Codecs::OPEN_MODE_CREATE) {
            bytes->clear(); // keeps its capacity
        }
        return new MemoryStream(bytes, access == Codecs::ACCESS_READ_WRITE);
    };
    return set;
}

void ReadCounter::Wrap(Codecs::KernelCodecsRedirects& redirects) {
    // The old Read is copied before the entry is replaced; calling redirects.Read from inside the
    // wrapper would recurse.
    Codecs::Interfaces::KernelInterfaceRead read = redirects.Read;
    redirects.Read = [this, read](KernelStream* stream, uint8_t* buffer, int32_t count) {
        ++calls;
        const uint32_t moved = read(stream, buffer, count);
        // Adds what the stream delivered, which can be less than `count`.
        bytes += moved;
        return moved;
    };
}

} // namespace PixmoraBench
