#pragma once

#include "host/Bitmap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace PixmoraCli {

// "white", "black", "#RRGGBB" or "RRGGBB"; nothing for anything else.
std::optional<std::array<uint8_t, 3>> ParseColour(const std::string& text);

// Turns a 32-bit RGBA bitmap into the 24-bit RGB picture it shows over `background`: each
// channel (alpha x colour + (255 - alpha) x background) / 255, rounded. Throws CliError when
// the new rows cannot be had.
void FlattenAlpha(Pixmora::Kernel::BitmapHandle& bitmap, const std::array<uint8_t, 3>& background,
                  const std::string& path);

} // namespace PixmoraCli
