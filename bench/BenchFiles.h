#pragma once

#include "host/Redirects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixmoraBench {

// A file name in a directory of the benchmarks' own (under TMPDIR, else /tmp), made on first
// use and removed with everything in it when the process ends.
std::string ScratchFile(const std::string& name);

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Redirects whose Open hands out a memory stream over `bytes` for any name: emptied first for a
// create, so that a save reuses memory that earlier runs already touched and the benchmark
// measures writing rather than the growth of fresh memory; read-only for an open.
Pixmora::Kernel::Codecs::KernelCodecsRedirects
SingleBufferRedirects(std::shared_ptr<std::vector<uint8_t>> bytes);

// Counts what goes through a redirect set's Read.
struct ReadCounter {
    uint64_t calls = 0;
    uint64_t bytes = 0;
    // Wraps the set's Read; the counter must outlive the set's use.
    void Wrap(Pixmora::Kernel::Codecs::KernelCodecsRedirects& redirects);
};

} // namespace PixmoraBench
