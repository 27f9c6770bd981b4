#include "kernel/CodecOrder.h"

#include "kernel/Api.h"

namespace Pixmora::Kernel {

namespace {

bool Begins(std::span<const uint8_t> first, std::initializer_list<uint8_t> magic) {
    if (first.size() < magic.size()) {
        return false;
    }
    size_t i = 0;
    for (const uint8_t byte : magic) {
        if (first[i++] != byte) {
            return false;
        }
    }
    return true;
}

// Classic and big TIFF, either byte order.
bool IsTiff(std::span<const uint8_t> f) {
    return Begins(f, {'I', 'I', 42, 0}) || Begins(f, {'M', 'M', 0, 42}) ||
           Begins(f, {'I', 'I', 43, 0}) || Begins(f, {'M', 'M', 0, 43});
}

// A placeable metafile, or a metafile header (type 1 or 2, 9 header words, version 1 or 3).
bool IsMetafile(std::span<const uint8_t> f) {
    if (Begins(f, {0xD7, 0xCD, 0xC6, 0x9A})) {
        return true;
    }
    return f.size() >= 6 && (f[0] == 1 || f[0] == 2) && f[1] == 0 && f[2] == 9 && f[3] == 0 &&
           f[4] == 0 && (f[5] == 1 || f[5] == 3);
}

} // namespace

std::vector<std::string> KernelCodecOrder() {
    return {"EPS", "TIF", "WMF", "PDF"};
}

std::vector<std::string> CodecsFor(std::span<const uint8_t> first) {
    // Neither TIFF nor metafiles can begin with "%" or 0xC5: PostScript's codecs alone.
    if (Begins(first, {'%', '!'}) || Begins(first, {0xC5, 0xD0, 0xD3, 0xC6})) {
        return {"EPS", "PDF"};
    }
    // The EPS codec needs "%!PS" or its DOS magic, the PDF codec "%!" or "%%!".
    if (IsTiff(first)) {
        return {"TIF"};
    }
    if (IsMetafile(first)) {
        return {"WMF"};
    }
    return KernelCodecOrder();
}

} // namespace Pixmora::Kernel
