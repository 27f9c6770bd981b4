#pragma once

#include "host/KernelObject.h"

#include <cstdint>
#include <vector>

namespace Pixmora::Kernel {

struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0; // alpha
};

inline constexpr int32_t VIEW_TOP_LEFT = 1;    // storage row 0 is the top row
inline constexpr int32_t VIEW_BOTTOM_LEFT = 4; // storage row 0 is the bottom row
inline constexpr int32_t ORDER_RGB = 0;
inline constexpr int32_t ORDER_BGR = 1;

struct BitmapFlags {
    bool Allocated = false;
};

// A kernel bitmap with its pixel storage. Rows are BytesPerLine apart (a multiple of 4), in the
// storage order that ViewPerspective gives. Codecs read Width, Height, BitsPerPixel, uStructSize
// and Flags.Allocated, and read and set Order, ViewPerspective and nColors; the rest is the
// kernel's (KernelMethods).
class PXM_API BitmapHandle : public KernelRecord {
public:
    BitmapHandle();
    ~BitmapHandle() override;
    BitmapHandle(const BitmapHandle&) = delete;
    BitmapHandle& operator=(const BitmapHandle&) = delete;

    uint32_t uStructSize;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    int32_t Order = ORDER_RGB;
    int32_t ViewPerspective = VIEW_TOP_LEFT;
    int32_t nColors = 0;
    BitmapFlags Flags;

    int64_t BytesPerLine = 0;
    std::vector<RgbQuad> Palette; // nColors entries once a palette was set
    std::vector<uint8_t> Data;    // BytesPerLine * Height bytes once allocated

    uint8_t* Row(int32_t storageRow) { return Data.data() + storageRow * BytesPerLine; }
    const uint8_t* Row(int32_t storageRow) const { return Data.data() + storageRow * BytesPerLine; }
    // The storage row that holds the image row `topRow`, counted from the top.
    int32_t StorageRow(int32_t topRow) const {
        return ViewPerspective == VIEW_BOTTOM_LEFT ? Height - 1 - topRow : topRow;
    }
};

} // namespace Pixmora::Kernel
