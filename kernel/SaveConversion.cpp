#include "kernel/SaveConversion.h"

#include "host/Results.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace Pixmora::Kernel {

namespace {

constexpr size_t kRowBufferSlack = 16;

// Luma weights per channel value, so that a pixel costs three look-ups and one division.
struct LumaTables {
    std::array<uint32_t, 256> red{}, green{}, blue{};
    constexpr LumaTables() {
        for (uint32_t v = 0; v < 256; ++v) {
            red[v] = 299 * v;
            green[v] = 587 * v;
            blue[v] = 114 * v + 500; // the rounding term rides on one table
        }
    }
};
constexpr LumaTables kLuma;

constexpr uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((kLuma.red[r] + kLuma.green[g] + kLuma.blue[b]) / 1000);
}

// A source whose storage holds Height rows of its depth.
bool SourceIsUsable(const BitmapHandle* source) {
    return source != nullptr && source->Flags.Allocated && IsBitmapDepth(source->BitsPerPixel) &&
           source->HoldsItsRows();
}

} // namespace

// What SaveFileInit prepares for the rows to come.
struct SAVEFILESTRUCT {
    std::array<uint8_t, 256> grey{};    // index -> grey level, for 1, 4 and 8 bits
    std::array<uint8_t, 3 * 256> rgb{}; // index -> R, G, B, for 1, 4 and 8 bits
    int32_t bits = 0;
    int32_t outBits = 8; // what the rows hold: 1, 8 or 24
    size_t outRowBytes = 0;
    std::unique_ptr<uint8_t[]> greyRow; // 1-bit output: the row's grey levels before the cut
    int32_t width = 0;
    int32_t height = 0;
    int32_t order = ORDER_RGB;
    bool identity = false; // 8 bits whose grey levels are the indexes: rows are copied
    uint32_t rowsPerCall = 1;
    int32_t rowsDone = 0;
};

namespace {

// The palette index of pixel x of a 1-, 4- or 8-bit row.
inline uint32_t IndexAt(int32_t bits, const uint8_t* in, int32_t x) {
    switch (bits) {
    case 1:
        return (in[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (in[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F;
    default:
        return in[x];
    }
}

void ConvertRowToRgb(const SAVEFILESTRUCT& state, const uint8_t* in, uint8_t* out) {
    const int32_t width = state.width;
    if (state.bits <= 8) {
        for (int32_t x = 0; x < width; ++x, out += 3) {
            std::memcpy(out, &state.rgb[3 * IndexAt(state.bits, in, x)], 3);
        }
        return;
    }
    if (state.bits == 24 && state.order != ORDER_BGR) {
        std::memcpy(out, in, static_cast<size_t>(width) * 3);
        return;
    }
    const int step = state.bits / 8;
    const int r = state.order == ORDER_BGR ? 2 : 0;
    const int b = 2 - r;
    for (int32_t x = 0; x < width; ++x, in += step, out += 3) {
        out[0] = in[r];
        out[1] = in[1];
        out[2] = in[b];
    }
}

// Grey levels of at least 128 are white.
void ConvertRowToBits(const SAVEFILESTRUCT& state, const uint8_t* grey, uint8_t* out) {
    std::memset(out, 0, state.outRowBytes);
    for (int32_t x = 0; x < state.width; ++x) {
        if (grey[x] >= 128) {
            out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
}

void ConvertRow(const SAVEFILESTRUCT& state, const uint8_t* in, uint8_t* out) {
    const int32_t width = state.width;
    switch (state.bits) {
    case 1:
        for (int32_t x = 0; x < width; ++x) {
            out[x] = state.grey[(in[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
    case 4:
        for (int32_t x = 0; x < width; ++x) {
            out[x] = state.grey[(in[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F];
        }
        break;
    case 8:
        if (state.identity) {
            std::memcpy(out, in, static_cast<size_t>(width));
            break;
        }
        for (int32_t x = 0; x < width; ++x) {
            out[x] = state.grey[in[x]];
        }
        break;
    default: {
        const int step = state.bits / 8;
        // Order 1 keeps blue first; anything else is taken as red first.
        const int r = state.order == ORDER_BGR ? 2 : 0;
        const int b = 2 - r;
        for (int32_t x = 0; x < width; ++x, in += step) {
            out[x] = Luma(in[r], in[1], in[b]);
        }
        break;
    }
    }
}

// The depth that keeps the source's colour: see SAVE_FLAG_KEEP_COLOR.
int32_t NaturalBits(const SAVEFILESTRUCT& state) {
    if (state.bits > 8) {
        return 24;
    }
    const uint32_t entries = 1u << state.bits;
    bool grey = true, blackAndWhite = true;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* c = &state.rgb[3 * i];
        grey = grey && c[0] == c[1] && c[1] == c[2];
        blackAndWhite = blackAndWhite && (c[0] == 0 || c[0] == 255);
    }
    if (!grey) {
        return 24;
    }
    return state.bits == 1 && blackAndWhite ? 1 : 8;
}

} // namespace

int32_t SaveFileInit(BitmapHandle* source, BitmapHandle*& saveBitmap, int32_t bits, uint32_t& flags,
                     uint8_t*& rowBuffer, uint32_t rowsPerCall,
                     const Codecs::Interfaces::FILESAVECALLBACK&, void*, SAVEFILESTRUCT*& state) {
    if (source == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    if (bits != 8) {
        return RESULT_BITS_PER_PIXEL;
    }
    if (!SourceIsUsable(source)) {
        return RESULT_INVALID_PARAMETER;
    }
    // More rows per call than the image has would only size the buffer by the caller's number.
    const uint32_t rows =
        std::clamp<uint32_t>(rowsPerCall, 1, static_cast<uint32_t>(std::max(source->Height, 1)));
    std::unique_ptr<SAVEFILESTRUCT> made(new (std::nothrow) SAVEFILESTRUCT);
    if (made == nullptr) {
        return RESULT_NO_MEMORY;
    }
    made->bits = source->BitsPerPixel;
    made->width = source->Width;
    made->height = source->Height;
    made->order = source->Order;
    made->rowsPerCall = rows;
    if (made->bits <= 8) {
        const uint32_t entries = 1u << made->bits;
        // Default entries are grey, whose luma is their level.
        const std::array<RgbQuad, 256> palette = ResolvedPalette(*source);
        for (uint32_t i = 0; i < entries; ++i) {
            const RgbQuad& c = palette[i];
            made->grey[i] = Luma(c.rgbRed, c.rgbGreen, c.rgbBlue);
            made->rgb[3 * i] = c.rgbRed;
            made->rgb[3 * i + 1] = c.rgbGreen;
            made->rgb[3 * i + 2] = c.rgbBlue;
        }
        if (made->bits == 8) {
            made->identity = true;
            for (uint32_t i = 0; i < entries; ++i) {
                made->identity = made->identity && made->grey[i] == i;
            }
        }
    }

    made->outBits =
        (flags & Codecs::Interfaces::SAVE_FLAG_KEEP_COLOR) != 0 ? NaturalBits(*made) : 8;
    made->outRowBytes = static_cast<size_t>(PackedRowBytes(source->Width, made->outBits));

    const uint64_t bufferBytes = static_cast<uint64_t>(rows) * made->outRowBytes + kRowBufferSlack;
    if (bufferBytes > std::numeric_limits<size_t>::max() / 2) {
        return RESULT_NO_MEMORY;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferBytes]());
    std::unique_ptr<BitmapHandle> bitmap(new (std::nothrow) BitmapHandle);
    if (buffer == nullptr || bitmap == nullptr) {
        return RESULT_NO_MEMORY;
    }
    if (made->outBits == 1) {
        made->greyRow.reset(new (std::nothrow) uint8_t[static_cast<size_t>(source->Width) + 1]);
        if (made->greyRow == nullptr) {
            return RESULT_NO_MEMORY;
        }
    }

    // The save bitmap only describes the rows handed out; it holds no pixels of its own.
    const uint32_t levels = made->outBits == 24 ? 0 : 1u << made->outBits;
    try {
        bitmap->Palette.resize(levels);
    } catch (const std::bad_alloc&) {
        return RESULT_NO_MEMORY;
    }
    for (uint32_t i = 0; i < levels; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
        bitmap->Palette[i] = RgbQuad{v, v, v, 255};
    }
    bitmap->nColors = static_cast<int32_t>(levels);
    bitmap->Width = source->Width;
    bitmap->Height = source->Height;
    bitmap->BitsPerPixel = made->outBits;
    bitmap->BytesPerLine = static_cast<int64_t>(PaddedRowBytes(source->Width, made->outBits));
    bitmap->Order = ORDER_RGB;
    bitmap->ViewPerspective = source->ViewPerspective;
    bitmap->Flags.Allocated = false;

    saveBitmap = bitmap.release();
    rowBuffer = buffer.release();
    state = made.release();
    return RESULT_SUCCESS;
}

int32_t SaveFileGetRows(BitmapHandle* source, BitmapHandle* saveBitmap, uint8_t* rowBuffer,
                        uint32_t row, uint32_t lines, uint32_t,
                        const Codecs::Interfaces::FILESAVECALLBACK& callback, void* userData,
                        SAVEFILESTRUCT* state) {
    if (state == nullptr || rowBuffer == nullptr || saveBitmap == nullptr ||
        !SourceIsUsable(source)) {
        return RESULT_INVALID_PARAMETER;
    }
    // The source must still be the image the state was made for.
    if (source->BitsPerPixel != state->bits || source->Width != state->width ||
        source->Height != state->height) {
        return RESULT_INVALID_PARAMETER;
    }
    if (lines == 0 || lines > state->rowsPerCall ||
        static_cast<uint64_t>(row) + lines > static_cast<uint64_t>(state->height)) {
        return RESULT_INVALID_PARAMETER;
    }
    const size_t stride = state->outRowBytes;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* in = source->Row(static_cast<int32_t>(row + i));
        uint8_t* out = rowBuffer + i * stride;
        if (state->outBits == 24) {
            ConvertRowToRgb(*state, in, out);
        } else if (state->outBits == 1) {
            ConvertRow(*state, in, state->greyRow.get());
            ConvertRowToBits(*state, state->greyRow.get(), out);
        } else {
            ConvertRow(*state, in, out);
        }
    }
    state->rowsDone =
        static_cast<int32_t>(std::min<int64_t>(int64_t{state->rowsDone} + lines, state->height));
    if (callback) {
        const int32_t answer = callback(source, state->rowsDone, state->height, userData);
        if (answer != RESULT_SUCCESS) {
            return answer;
        }
    }
    return RESULT_SUCCESS;
}

void SaveFileClean(BitmapHandle*, BitmapHandle*& saveBitmap, uint32_t&, uint8_t*& rowBuffer,
                   SAVEFILESTRUCT*& state) {
    // Each slot on its own: after a failed Init some or all of them are still empty.
    delete saveBitmap;
    saveBitmap = nullptr;
    delete[] rowBuffer;
    rowBuffer = nullptr;
    delete state;
    state = nullptr;
}

void InstallSaveConversion(Codecs::SAVEDISPATCH& record) {
    record.SaveFileInit = &SaveFileInit;
    record.SaveFileGetRows = &SaveFileGetRows;
    record.SaveFileClean = &SaveFileClean;
}

} // namespace Pixmora::Kernel
