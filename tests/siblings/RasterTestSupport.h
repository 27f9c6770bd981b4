#pragma once

// Helpers of the raster decoder's tests: a byte source over memory, reading a source to its end
// in pieces of a chosen size, the encoders that make the filters' test data (FilterData.h), and a
// plan's file put behind a stream reader.

#include "SiblingTestSupport.h"
#include "tests/support/FilterData.h"
#include "tests/support/TempDir.h"

#include "siblings/pdf/raster/ByteSource.h"
#include "siblings/pdf/raster/MemorySource.h"
#include "support/StreamReader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Pixmora::Kernel::Testing {

using namespace Codecs::Siblings::Raster;

// Everything a source produces, asked for `piece` bytes at a time; stops after `limit` bytes.
inline std::vector<uint8_t> ReadAll(ByteSource& source, size_t piece = 4096,
                                    size_t limit = size_t{1} << 26) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(piece);
    while (all.size() < limit) {
        const size_t n = source.Read(buffer);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        if (n < piece) {
            break;
        }
    }
    return all;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs and noise both, so that every filter sees its cases.
        bytes[i] = (i / 97) % 3 == 0 ? uint8_t(i / 97) : uint8_t(x >> 16);
    }
    return bytes;
}

using Pixmora::Tests::Ascii85Text;
using Pixmora::Tests::Deflated;
using Pixmora::Tests::HexText;
using Pixmora::Tests::LzwData;
using Pixmora::Tests::RunLengthData;

// A plan's file: `program` text, the image data after it. The offset of the data's first byte
// after the operator token is program.size() (the program ends with the operator's token).
struct PlanFile {
    explicit PlanFile(const std::vector<uint8_t>& bytes) : file(bytes, 0) {}
    WindowedFile file;
    Codecs::StreamReader Reader() { return Codecs::StreamReader(file.Redirects(), file.Stream()); }
};

// A table's case prints as its `what` in GoogleTest's names of a failing case. GoogleTest finds
// it through the case's namespace: a test file brings it in with `using Testing::PrintTo;`.
template <typename Case>
requires requires(const Case& c, std::ostream& os) {
    os << c.what;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace Pixmora::Kernel::Testing
