/*
 * Turns a colour's text into three bytes, and blends 32-bit rows over such a colour. The two
 * functions share no state: the array that one returns, red first, is what the other takes as
 * background. The blend fills a second bitmap and hands its rows to the caller's object, which
 * keeps its width and height.
 */
#include "cli/AlphaFlatten.h"

#include "cli/CliError.h"
#include "host/KernelMethods.h"
#include "host/Results.h"

#include <cctype>
#include <utility>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

std::optional<std::array<uint8_t, 3>> ParseColour(const std::string& text) {
    if (text == "white") {
        return std::array<uint8_t, 3>{255, 255, 255};
    }
    if (text == "black") {
        return std::array<uint8_t, 3>{0, 0, 0};
    }
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) {
        return std::nullopt;
    }
    std::array<uint8_t, 3> colour{};
    for (size_t i = 0; i < 6; ++i) {
        const auto c = static_cast<unsigned char>(hex[i]);
        if (!std::isxdigit(c)) {
            return std::nullopt;
        }
        const int v = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        // The high digit comes first: for "80" the byte goes from 0 to 8, then to 8 * 16 + 0 =
        // 128.
        colour[i / 2] = static_cast<uint8_t>(colour[i / 2] * 16 + v);
    }
    return colour;
}

void FlattenAlpha(BitmapHandle& bitmap, const std::array<uint8_t, 3>& background,
                  const std::string& path) {
    BitmapHandle rgb;
    const int32_t r =
        KernelMethods::Pxm_InitBitmap(&rgb, sizeof(BitmapHandle), bitmap.Width, bitmap.Height, 24);
    if (r != RESULT_SUCCESS) {
        throw CliError(r, path, "cannot flatten its alpha onto the background");
    }
    // The kernel's 32-bit rows hold blue first where Order says BGR.
    const bool bgr = bitmap.Order == ORDER_BGR;
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        const uint8_t* in = bitmap.Row(y);
        uint8_t* out = rgb.Row(y);
        for (int32_t x = 0; x < bitmap.Width; ++x, in += 4, out += 3) {
            const unsigned a = in[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = in[bgr ? 2 - c : c];
                // Adding 127 rounds to the nearest: a = 128 and v = 200 over 255 give 58112 / 255
                // = 227. The largest sum, 65152, still gives 255.
                out[c] = static_cast<uint8_t>((a * v + (255 - a) * background[c] + 127) / 255);
            }
        }
    }
    std::swap(bitmap.Data, rgb.Data);
    bitmap.BitsPerPixel = 24;
    // Only Data was swapped, so rgb still holds the line length of the new rows.
    bitmap.BytesPerLine = rgb.BytesPerLine;
    bitmap.Order = ORDER_RGB;
}

} // namespace PixmoraCli
