#pragma once

#include "codec/Codec.h"
#include "host/Bitmap.h"
#include "host/Records.h"
#include "host/SaveOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixmoraBench {

// What the pictures hold: random samples, which defeat any shortcut of a decoder or renderer, or
// smooth gradients, the other end of what images look like.
enum class Pattern { Noise, Gradient };

const char* PatternName(Pattern pattern);

// The bytes of one row of a `side` pixels wide picture at 1, 8 or 24 bits.
int64_t RowBytes(int32_t side, int32_t bits);

// The rows of a square picture, top row first, each RowBytes long (1 bit: high bit first).
std::vector<uint8_t> PictureRows(int32_t side, int32_t bits, Pattern pattern);

// An 8-bit grey bitmap with a grey palette, as the command's PNM reader makes one.
void MakeGreyBitmap(Pixmora::Kernel::BitmapHandle& bitmap, int32_t side, Pattern pattern);

// A 24-bit colour bitmap of the picture.
void MakeColourBitmap(Pixmora::Kernel::BitmapHandle& bitmap, int32_t side, Pattern pattern);

// The codec's writer on `bitmap` at 8 bits a sample with `options`, to `path` through
// `redirects` (with the kernel's save conversion): fltSave's result.
int32_t SaveBitmap(Pixmora::Kernel::Codecs::Codec& codec,
                   Pixmora::Kernel::Codecs::KernelCodecsRedirects& redirects,
                   const std::string& path, const Pixmora::Kernel::BitmapHandle& bitmap,
                   const Pixmora::Kernel::Codecs::SaveOptions& options = {});

// A raster EPS of the picture. At 8 bits it is the codec's own output (written by its writer);
// at 1 and 24 bits the same layout with an image of 1 bit or a colorimage of three components.
std::vector<uint8_t> RasterEps(int32_t side, int32_t bits, Pattern pattern);

// RasterEps, kept for the next benchmark that asks for the same one. Only the last one asked for
// is kept, so that the large pictures do not pile up.
std::shared_ptr<std::vector<uint8_t>> CachedRasterEps(int32_t side, int32_t bits, Pattern pattern);

} // namespace PixmoraBench
