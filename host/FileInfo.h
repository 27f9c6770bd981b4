#pragma once

#include "host/KernelObject.h"

#include <cstdint>
#include <string>

namespace Pixmora::Kernel {

// What a codec's fltInfo tells about a file.
class PXM_API FILEINFO : public KernelRecord {
public:
    ~FILEINFO() override;
    int32_t Format = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    int32_t SizeMem = 0;
    int32_t TotalPages = 0;
    std::string Compression;
};

// LOADFILEOPTION::Flags bit: load a DOS EPS file through its preview, not its PostScript.
inline constexpr uint32_t LOAD_OPTION_USE_PREVIEW = 0x20000;

class PXM_API LOADFILEOPTION : public KernelRecord {
public:
    ~LOADFILEOPTION() override;
    uint32_t Flags = 0;
};

} // namespace Pixmora::Kernel
